#pragma once

#include "core/models/session.hpp"
#include "python/classes.hpp"

namespace drev::py {

Ref wrap_session(Session session);
// The record of a Session object (the caller has checked the type).
const Session& session_of(PyObject* object);

}  // namespace drev::py

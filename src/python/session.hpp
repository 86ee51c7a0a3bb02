#pragma once

#include "core/models/session.hpp"
#include "python/classes.hpp"

namespace drev::py {

Ref wrap_session(Session session);
// The record of a Session object (the caller has checked the type).
const Session& session_of(PyObject* object);
// The field map of a dict's items (the caller has checked that it is a dict);
// values of kinds a session ignores are dropped.
FieldMap field_map_of(PyObject* dict);

}  // namespace drev::py

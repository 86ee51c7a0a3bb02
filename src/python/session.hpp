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
// The sessions of a sequence of Session objects (TypeError naming `param` otherwise).
std::vector<Session> to_session_list(PyObject* object, const char* param);
// A new list of Session objects.
Ref session_list(const std::vector<Session>& sessions);

}  // namespace drev::py

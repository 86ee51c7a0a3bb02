#pragma once

#include "core/models/log.hpp"
#include "python/classes.hpp"

namespace drev::py {

Ref wrap_log(Log log);
// The record of a Log object (the caller has checked the type).
const Log& log_of(PyObject* object);
// A tracker-name map from a dict of str to str.
TrackerNames tracker_names_of(PyObject* dict, const char* param);

}  // namespace drev::py

#pragma once

// Pickling and copying of the value records. A record's __reduce__ gives
// (drev_core._restore, (kind, state)) with the state of record_state.hpp;
// pickle, copy.copy and copy.deepcopy all go through it.

#include "python/record_state.hpp"

namespace drev::py {

inline constexpr const char* kReduceDoc = "__reduce__($self)\n--\n\n";

Ref reduce_session(PyObject* self);
Ref reduce_log(PyObject* self);
Ref reduce_plan(PyObject* self);
Ref reduce_timesheet_meta(PyObject* self);
Ref reduce_timesheet(PyObject* self);
Ref reduce_config(PyObject* self);
Ref reduce_role(PyObject* self);
Ref reduce_filter(PyObject* self);

// A new record object from a state; the reduce function of the same record
// wrote it, or someone tampered with it.
Ref restore_session(const StateReader& state);
Ref restore_log(const StateReader& state);
Ref restore_plan(const StateReader& state);
Ref restore_timesheet_meta(const StateReader& state);
Ref restore_timesheet(const StateReader& state);
Ref restore_config(const StateReader& state);
Ref restore_role(const StateReader& state);
Ref restore_filter(const StateReader& state);

}  // namespace drev::py

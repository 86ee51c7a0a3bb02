#pragma once

#include "python/py.hpp"

// The type objects of the module's classes. Each is created on first use and
// shared for the life of the process.
namespace drev::py {

PyTypeObject* config_type();
PyTypeObject* role_type();
PyTypeObject* session_type();
PyTypeObject* log_type();
PyTypeObject* plan_type();
PyTypeObject* timesheet_meta_type();
PyTypeObject* timesheet_type();
PyTypeObject* submittable_timesheet_type();
PyTypeObject* toy_type();
PyTypeObject* file_system_storage_type();
PyTypeObject* storage_type();
PyTypeObject* workspace_type();
PyTypeObject* filter_type();
PyTypeObject* identity_manager_type();
PyTypeObject* log_manager_type();
PyTypeObject* plan_manager_type();
PyTypeObject* plugin_manager_type();
PyTypeObject* timesheet_manager_type();
PyTypeObject* drev_event_type();
PyTypeObject* event_stream_type();

}  // namespace drev::py

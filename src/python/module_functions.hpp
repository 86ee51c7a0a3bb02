#pragma once

#include "python/py.hpp"

namespace drev::py {

// Adds a module-level function described by `def` (which must outlive the module).
void add_function(PyObject* module, PyMethodDef* def);

void add_hello_world(PyObject* module);
void add_version(PyObject* module);
void add_query_sessions(PyObject* module);
void add_start_watching(PyObject* module);
// A private function for tests: both log file readers of one text.
void add_log_file_readers(PyObject* module);
// _restore, which pickles of the records name to rebuild them.
void add_restore(PyObject* module);

}  // namespace drev::py

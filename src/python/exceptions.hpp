#pragma once

#include "python/py.hpp"

namespace drev::py {

// drev_core.UninitializedLedgerError, created on first use and shared.
PyObject* uninitialized_ledger_error();

// The type of fatal internal errors (a runtime that cannot be created, ...):
// derived from BaseException so ordinary `except Exception` does not swallow it.
PyObject* fatal_error();

}  // namespace drev::py

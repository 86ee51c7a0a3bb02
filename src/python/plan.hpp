#pragma once

#include "core/models/plan.hpp"
#include "python/classes.hpp"

namespace drev::py {

Ref wrap_plan(Plan plan);
// The record of a Plan object (the caller has checked the type).
const Plan& plan_of(PyObject* object);

// Hints from a sequence of mappings (ValueError naming the fault of an item).
std::vector<SessionHint> hints_of(PyObject* sequence);
// The `hints` property form: every key present, in the order title, role,
// subject, impact, mode, trackers.
Ref hint_view(const SessionHint& hint);
// The `as_dict` form: the keys of the file, absent ones left out.
Ref plan_dict(const Plan& plan);

}  // namespace drev::py

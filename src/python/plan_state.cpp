// The pickled state of a plan: every field, dates as (y, m, d) or None, the
// hints in the form of the `hints` property (every key present).

#include "python/pickling.hpp"
#include "python/plan.hpp"

namespace drev::py {

Ref reduce_plan(PyObject* self) {
  const Plan& plan = plan_of(self);
  Ref state = check(PyDict_New());
  PyObject* d = state.get();
  set_item(d, "source", str(plan.source));
  set_item(d, "valid_from", date_state(plan.valid_from));
  set_item(d, "valid_until", optional_state(plan.valid_until, date_state));
  set_item(d, "roles", str_list(plan.roles));
  set_item(d, "modes", str_list(plan.modes));
  set_item(d, "impacts", str_list(plan.impacts));
  set_item(d, "subjects", str_list(plan.subjects));
  set_item(d, "trackers", str_dict(plan.trackers));
  set_item(d, "hints", list_of(plan.hints, hint_view));
  return reduce_to("Plan", std::move(state));
}

Ref restore_plan(const StateReader& state) {
  return wrap_plan(Plan{
      .source = state.text("source"),
      .valid_from = state.calendar_date("valid_from"),
      .valid_until = state.optional_calendar_date("valid_until"),
      .roles = state.text_list("roles"),
      .modes = state.text_list("modes"),
      .impacts = state.text_list("impacts"),
      .subjects = state.text_list("subjects"),
      .trackers = state.text_map("trackers"),
      .hints = hints_of(state.item("hints").get()),
  });
}

}  // namespace drev::py

// The pickled state of a plan: every field, dates as (y, m, d) or None, the
// hints in the form of the `hints` property (every key present).

#include "python/pickling.hpp"
#include "python/plan.hpp"

namespace drev::py {

Ref reduce_plan(PyObject* self) {
  const Plan& plan = plan_of(self);
  return reduce_to("Plan", {
      {"source", str(plan.source)},
      {"valid_from", date_state(plan.valid_from)},
      {"valid_until", optional_state(plan.valid_until, date_state)},
      {"roles", str_list(plan.roles)},
      {"modes", str_list(plan.modes)},
      {"impacts", str_list(plan.impacts)},
      {"subjects", str_list(plan.subjects)},
      {"trackers", str_dict(plan.trackers)},
      {"hints", list_of(plan.hints, hint_view)},
  });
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

// The pickled state of sessions and logs.
//
// Session: a dict of every field, "id" included (None when the identifier is
// computed, not stored), date-times as (zone name, nanoseconds).
// Log: {"date": (y, m, d), "timezone": name, "timeline": [Session, ...]}.

#include "python/log.hpp"
#include "python/pickling.hpp"
#include "python/session.hpp"

namespace drev::py {

namespace {

// Reflection scores are pickled as plain Python ints. This gives optional_state a function over
// the score's own type to apply when a score is present.
Ref score_state(std::int32_t score) { return integer(score); }

}  // namespace

// The keys written here are the ones restore_session reads back, so renaming one on either side
// breaks unpickling. Each optional field becomes None when absent.
Ref reduce_session(PyObject* self) {
  const Session& s = session_of(self);
  return reduce_to("Session", {
      {"id", from_optional_text(s.id)},
      {"title", from_optional_text(s.title)},
      {"role", from_optional_text(s.role)},
      {"impact", from_optional_text(s.impact)},
      {"mode", from_optional_text(s.mode)},
      {"subject", from_optional_text(s.subject)},
      {"trackers", str_list(s.trackers)},
      {"start", zoned_state(s.start)},
      {"end", optional_state(s.end, zoned_state)},
      {"note", from_optional_text(s.note)},
      {"reflection_score", optional_state(s.reflection_score, score_state)},
      {"reflection", from_optional_text(s.reflection)},
  });
}

// This reverses reduce_session field by field. "start" is read as required, while "end" and the
// texts may be None.
Ref restore_session(const StateReader& state) {
  return wrap_session(Session{
      .id = state.optional_text("id"),
      .title = state.optional_text("title"),
      .role = state.optional_text("role"),
      .impact = state.optional_text("impact"),
      .mode = state.optional_text("mode"),
      .subject = state.optional_text("subject"),
      .trackers = state.text_list("trackers"),
      .start = state.zoned("start"),
      .end = state.optional_zoned("end"),
      .note = state.optional_text("note"),
      .reflection_score = state.optional_i32("reflection_score"),
      .reflection = state.optional_text("reflection"),
  });
}

// The zone is stored by name and the timeline as a list of Session objects, so each session is
// pickled in turn through reduce_session.
Ref reduce_log(PyObject* self) {
  const Log& log = log_of(self);
  return reduce_to("Log", {
      {"date", date_state(log.date)},
      {"timezone", str(log.timezone.name())},
      {"timeline", session_list(log.timeline)},
  });
}

// The timeline must hold Session objects only; anything else raises a TypeError naming "timeline".
Ref restore_log(const StateReader& state) {
  return wrap_log(Log{
      .timeline = to_session_list(state.item("timeline").get(), "timeline"),
      .date = state.calendar_date("date"),
      .timezone = state.zone("timezone"),
  });
}

}  // namespace drev::py

// The exact text of a daily log file.

#include <algorithm>
#include <cstdlib>

#include "core/base/text.hpp"
#include "core/models/log.hpp"
#include "core/models/log_file_text.hpp"

namespace drev {

namespace {

constexpr std::string_view kProjectAddress = "https://drev.example/log-format";
// format_datetime_for_log compares against kOffsetDateFormat by value; any other format gives the
// plain form.
constexpr std::string_view kOffsetDateFormat = "HH:mmZ";
constexpr std::string_view kPlainDateFormat = "HH:mm";

using Lines = std::vector<std::string>;

std::string quoted_line(std::string_view key, std::string_view value) {
  return cat(key, " = ", log_file::quoted(value));
}

// Empty when the tracker has no display name; otherwise a trailing comment, escaped so it stays on
// the line.
std::string name_comment(const TrackerNames& names, const std::string& tracker) {
  const auto found = names.find(tracker);
  return found == names.end() ? "" : cat(" # ", log_file::comment_text(found->second));
}

std::string_view weekday_name(Date date) {
  static constexpr std::string_view kNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};
  // c_encoding numbers Sunday as 0, the order of kNames.
  return kNames[date::weekday{date::sys_days{date}}.c_encoding()];
}

// A day on which the zone's offset changes carries the offset on every time,
// so times in a repeated or skipped hour stay unambiguous.
std::string_view date_format_of(Date date, Zone zone) {
  // Compares offset, saving and abbreviation at local 00:00 and 23:59. If either wall time does
  // not resolve to a single instant, the plain format is used, and log_time adds offsets time by
  // time.
  const auto first = resolve_unique(local_time_of(date, 0, 0, 0), zone);
  const auto last = resolve_unique(local_time_of(date, 23, 59, 0), zone);
  if (!first || !last) return kPlainDateFormat;
  const auto at_first = zone.tz()->get_info(std::chrono::floor<std::chrono::seconds>(*first));
  const auto at_last = zone.tz()->get_info(std::chrono::floor<std::chrono::seconds>(*last));
  const bool changes = at_first.offset != at_last.offset || at_first.save != at_last.save ||
                       at_first.abbrev != at_last.abbrev;
  return changes ? kOffsetDateFormat : kPlainDateFormat;
}

void append_trackers(Lines& lines, const std::vector<std::string>& trackers,
                     const TrackerNames& names) {
  // No trackers writes no line, and one tracker writes a single quoted line. Several trackers give
  // a multi-line array, with one element and its name comment per line. A trailing comma follows
  // every element, which TOML accepts.
  if (trackers.empty()) return;
  if (trackers.size() == 1) {
    lines.push_back(quoted_line("trackers", trackers.front()) + name_comment(names, trackers.front()));
    return;
  }
  lines.push_back("trackers = [");
  for (const std::string& tracker : trackers) {
    lines.push_back(cat("   ", log_file::quoted(tracker), ",", name_comment(names, tracker)));
  }
  lines.push_back("]");
}

void append_optional(Lines& lines, std::string_view key, const OptionalText& text,
                     bool skip_empty) {
  // skip_empty treats an empty text as absent.
  if (text && !(skip_empty && text->empty())) lines.push_back(quoted_line(key, *text));
}

// A time as the reader will read it back: in the log's zone, and with its
// offset wherever the wall-clock reading alone names two instants (a repeated
// hour on a day that the day's format leaves without offsets).
std::string log_time(const ZonedDateTime& value, Zone zone, std::string_view date_format) {
  // Floored to the minute because only HH:MM is shown. If that minute maps to two instants, or to
  // none, the offset is added even on a plain-format day.
  const ZonedDateTime shown{value.instant, zone};
  const LocalTime minute = std::chrono::floor<std::chrono::minutes>(shown.local());
  const bool ambiguous = !resolve_unique(minute, zone).has_value();
  return format_datetime_for_log(shown, ambiguous ? kOffsetDateFormat : date_format);
}

void append_session(Lines& lines, const Session& s, Zone zone, std::string_view date_format,
                    const TrackerNames& names) {
  // A blank line before each [[session]] header.
  lines.emplace_back();
  lines.emplace_back("[[session]]");
  lines.push_back(quoted_line("id", s.effective_id()));
  append_optional(lines, "title", s.title, false);
  append_optional(lines, "role", s.role, false);
  append_optional(lines, "impact", s.impact, false);
  append_optional(lines, "mode", s.mode, false);
  append_optional(lines, "subject", s.subject, false);
  append_trackers(lines, s.trackers, names);
  // The duration is written only for closed sessions, under the "--" prefix that
  // comment_out_derived_lines turns into a comment, so reading ignores it.
  lines.push_back(quoted_line("start", log_time(s.start, zone, date_format)));
  if (s.end) {
    lines.push_back(quoted_line("end", log_time(*s.end, zone, date_format)));
    // duration_cast truncates, so 1 h 2 min 5.7 s is written as "1 hour, 2 minutes and 5 seconds".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        span_between(s.start.instant, s.end->instant));
    lines.push_back(quoted_line("--duration", log_file::duration_text(seconds.count())));
  }
  append_optional(lines, "note", s.note, true);
  if (s.reflection_score) lines.push_back(cat("reflection_score = ", *s.reflection_score));
  append_optional(lines, "reflection", s.reflection, true);
}

// Joined by '\n', with no trailing newline.
std::string joined(const Lines& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace

// Hours and minutes of the local time of day, each zero-padded to two digits, with seconds
// dropped. In the offset format the offset, taken as seconds, follows as a sign, hours and
// minutes. For example, -16200 gives -0430, so 09:05 becomes "09:05-0430".
std::string format_datetime_for_log(const ZonedDateTime& value, std::string_view date_format) {
  const LocalTime local = value.local();
  const date::hh_mm_ss<Nanos> time{local - std::chrono::floor<date::days>(local)};
  std::string text =
      cat(zero_padded(time.hours().count(), 2), ":", zero_padded(time.minutes().count(), 2));
  if (date_format != kOffsetDateFormat) return text;
  const long long offset = value.offset().count();
  const long long magnitude = std::llabs(offset);
  return cat(text, offset < 0 ? "-" : "+", zero_padded(magnitude / 3600, 2),
             zero_padded(magnitude % 3600 / 60, 2));
}

// Start, then end, of each session in timeline order is converted to a date in the log's zone, and
// an open session's end is skipped. The message shows the first eight characters of the id and the
// title if present.
Result<void> Log::check_sessions_on_date() const {
  for (const Session& session : timeline) {
    const std::pair<const char*, const std::optional<ZonedDateTime>> ends[] = {
        {"starts", session.start}, {"ends", session.end}};
    for (const auto& [which, time] : ends) {
      if (!time) continue;
      const Date on = ZonedDateTime{time->instant, timezone}.local_date();
      if (on == date) continue;
      const std::string title = session.title ? cat(" (", debug_quoted(*session.title), ")") : "";
      return fail(cat("Session ", session.effective_id().substr(0, 8), title, " ", which, " on ",
                      format_date(on), ", not on the log's date ", format_date(date)));
    }
  }
  return {};
}

Result<std::string> Log::to_log_file(const TrackerNames& names) const {
  // Fails before any text is built.
  DREV_CHECK(check_sessions_on_date());
  const std::string_view date_format = date_format_of(date, timezone);
  Lines lines = {
      cat("# This is a Drev-format log file - see ", kProjectAddress, " for details."),
      "# It has been generated but can be edited manually.",
      "# Changes to rows starting with '#' will not be saved.",
      quoted_line("version", "1.2"),
      cat(quoted_line("date", format_date(date)), " # ", weekday_name(date)),
      quoted_line("timezone", timezone.name()),
      quoted_line("--date_format", date_format),
  };
  if (timeline.empty()) {
    lines.emplace_back();
    lines.emplace_back("# Timeline is empty.");
  }
  std::vector<const Session*> by_start;
  for (const Session& s : timeline) by_start.push_back(&s);
  // Written in order of start instant, and stable_sort keeps equal starts in timeline order.
  // Pointers are sorted, so the timeline itself is unchanged.
  std::ranges::stable_sort(by_start, {}, [](const Session* s) { return s->start.instant; });
  for (const Session* s : by_start) append_session(lines, *s, timezone, date_format, names);
  // Derived lines become "# key = ..." comments before alignment. They are then no longer key
  // lines, so they are neither padded nor counted in the key width.
  return log_file::align_keys(log_file::comment_out_derived_lines(joined(lines)));
}

}  // namespace drev

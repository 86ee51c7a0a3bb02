/*
 * Builds session records and derives their identifiers and their start and end instants.
 * Session::make and session_from_field_map both store an identifier that compute_id derives from
 * the start second and five text fields, so every field those feed must be set before the
 * identifier is taken. parse_time_from_toml and combine_date_time turn a time of day on a given
 * date into an instant in a zone; the first also accepts an explicit offset, while the second
 * rejects any sign. The field-map reader picks each value by key and alias, keeps the last
 * duplicate key, and skips values of the wrong kind.
 */
#include "core/models/session.hpp"

#include <algorithm>

#include "core/base/crypto.hpp"
#include "core/base/text.hpp"
#include "core/base/time_parse.hpp"

namespace drev {

Session Session::make(OptionalText title, OptionalText role, OptionalText impact,
                      OptionalText mode, OptionalText subject, std::vector<std::string> trackers,
                      ZonedDateTime start, std::optional<ZonedDateTime> end, OptionalText note) {
  Session s{.id = std::nullopt,
            .title = std::move(title),
            .role = std::move(role),
            .impact = std::move(impact),
            .mode = std::move(mode),
            .subject = std::move(subject),
            .trackers = std::move(trackers),
            .start = start,
            .end = end,
            .note = std::move(note),
            .reflection_score = std::nullopt,
            .reflection = std::nullopt};
  // Taken after every field is in place: id is still empty here, so effective_id computes it from
  // the start and text fields just stored.
  s.id = s.effective_id();
  return s;
}

std::string Session::effective_id() const {
  // A stored identifier is returned as is, even when the fields it was computed from have changed
  // since.
  return id ? *id : compute_id(start, title, role, impact, mode, subject);
}

std::string compute_id(const ZonedDateTime& start, const OptionalText& title,
                       const OptionalText& role, const OptionalText& impact,
                       const OptionalText& mode, const OptionalText& subject) {
  // Only whole seconds count, so two starts within the same second give the same identifier;
  // trackers, end, note and reflection never enter it.
  std::string text = std::to_string(unix_seconds(start.instant));
  for (const OptionalText* part : {&title, &role, &impact, &mode, &subject}) {
    text += '\n';
    // An absent field and an empty one add the same text. With start at Unix second 60 and only
    // title "Plan", the hashed text is "60\nPlan\n\n\n\n".
    if (*part) text += **part;
  }
  return sha256_hex(text);
}

Result<ZonedDateTime> parse_time_from_toml(std::string_view raw, Date date, Zone zone) {
  const std::string_view text = trim(raw);
  // A '+' anywhere, or a '-' in text of six or more characters, selects the offset form:
  // "09:30+02:00" goes here and "9:30" does not. The instant comes from the offset, and the log's
  // zone is only attached to it.
  const bool explicit_offset = text.find('+') != std::string_view::npos ||
                               (text.find('-') != std::string_view::npos && text.size() >= 6);
  if (explicit_offset) {
    const std::string full = cat(format_date(date), "T", text);
    const Instant instant = DREV_TRY(parse_instant_with_offset(full, "%Y-%m-%dT%H:%M%z"));
    return ZonedDateTime{instant, zone};
  }
  const auto colon = text.find(':');
  // Exactly one colon is required, so "09:30:00" fails here.
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
    return fail(cat("Invalid time format: ", text));
  }
  const std::uint32_t hour = DREV_TRY(parse_u32(trim(text.substr(0, colon))));
  const std::uint32_t minute = DREV_TRY(parse_u32(trim(text.substr(colon + 1))));
  // An hour of 24 or more or a minute over 59 skips resolution and ends in the same failure as a
  // time the zone cannot map to one instant.
  if (hour < 24 && minute <= 59) {
    const auto instant =
        resolve_unique_on(date, static_cast<int>(hour), static_cast<int>(minute), 0, zone);
    if (instant) return ZonedDateTime{*instant, zone};
  }
  return fail(cat("Invalid datetime: ", format_date(date), " ", hour, ":", minute));
}

Result<ZonedDateTime> combine_date_time(Date date, Zone zone, std::string_view text) {
  // Any sign rejects the text, so field maps cannot carry offsets.
  if (text.find_first_of("+-") != std::string_view::npos) {
    return fail(cat("Fixed-offset time strings like '", text,
                    "' are not allowed. Use HH:MM format."));
  }
  const auto time = parse_hour_minute(text);
  if (!time) return fail(cat("Invalid time format: ", text));
  if (const auto instant = resolve_unique_on(date, time->hour, time->minute, 0, zone)) {
    return ZonedDateTime{*instant, zone};
  }
  // Written from the fields: a day outside the clock's range has no usable local time.
  return fail(cat("Ambiguous or nonexistent time for ", format_date(date), " ",
                  zero_padded(time->hour, 2), ":", zero_padded(time->minute, 2), ":00 in ",
                  zone.name()));
}

namespace {

// The value of the first key present among `keys` (later aliases are only
// consulted when the earlier key is missing altogether).
const FieldValue* first_present(const FieldMap& fields, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    // The last occurrence of a key wins, as in a dict.
    auto found = std::find_if(fields.rbegin(), fields.rend(),
                              [&](const auto& entry) { return entry.first == key; });
    if (found != fields.rend()) return &found->second;
  }
  return nullptr;
}

OptionalText text_field(const FieldMap& fields, std::initializer_list<std::string_view> keys) {
  const FieldValue* value = first_present(fields, keys);
  if (value == nullptr) return std::nullopt;
  // A key present with a non-text value yields nothing and does not fall back to a later alias: a
  // title of 5 with an alias of "x" leaves the title empty.
  if (const auto* text = std::get_if<std::string>(value)) return *text;
  return std::nullopt;
}

}  // namespace

Result<Session> session_from_field_map(const FieldMap& fields, Date date, Zone zone) {
  // The start here is a placeholder: it is overwritten below, or the function fails first.
  Session s{.start = ZonedDateTime{Instant{}, zone}};
  s.title = text_field(fields, {"title", "alias"});
  s.role = text_field(fields, {"role"});
  s.impact = text_field(fields, {"impact", "objective"});
  s.mode = text_field(fields, {"mode", "action"});
  s.subject = text_field(fields, {"subject"});
  s.note = text_field(fields, {"note"});
  s.reflection = text_field(fields, {"reflection"});
  if (const FieldValue* trackers = first_present(fields, {"trackers"})) {
    if (const auto* list = std::get_if<std::vector<std::string>>(trackers)) s.trackers = *list;
    // A single text becomes a one-element list; an integer leaves the list empty.
    if (const auto* text = std::get_if<std::string>(trackers)) s.trackers = {*text};
  }
  const OptionalText start = text_field(fields, {"start"});
  if (!start) return fail("Missing 'start' field in session dict");
  s.start = DREV_TRY(combine_date_time(date, zone, *start));
  if (const OptionalText end = text_field(fields, {"end"})) {
    s.end = DREV_TRY(combine_date_time(date, zone, *end));
  }
  if (const FieldValue* score = first_present(fields, {"reflection_score"})) {
    // A score that is not an integer is dropped rather than failing.
    if (const auto* number = std::get_if<std::int32_t>(score)) s.reflection_score = *number;
  }
  s.id = text_field(fields, {"id"});
  // Computed last, after the start and every text field it hashes are set; a supplied text id is
  // kept as given.
  if (!s.id) s.id = s.effective_id();
  return s;
}

}  // namespace drev

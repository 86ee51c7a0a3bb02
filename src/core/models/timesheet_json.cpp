/*
 * Converts timesheet records to and from JSON objects. On the write side,
 * unsigned_timesheet_to_json builds the object one member at a time. submittable_timesheet_to_json
 * reuses it and adds a signatures object only when there are signatures, and canonical_form passes
 * that object through canonical_json. On the read side, read_timesheet parses the text and hands
 * it to timesheet_from_json. That function passes the document and its allowed key list to
 * known_members, checks that each required member exists, then reads each value through the field
 * helpers; timeline_field hands every entry to session_from_json. Each step returns early through
 * DREV_TRY, so the first failure ends the read.
 */
#include "core/models/timesheet_json.hpp"

#include "core/base/canonical_json.hpp"
#include "core/base/json_fields.hpp"
#include "core/base/time_parse.hpp"
#include "core/models/session_json.hpp"

namespace drev {

namespace {

// Copies each key/value pair of the map into a JSON object; an empty map gives an empty object,
// which is why the writers test empty() before calling it.
Json text_map_json(const TextMap& map) {
  Json object = Json::object();
  for (const auto& [key, value] : map) object[key] = value;
  return object;
}

// A non-array fails with a type error, and the first session that fails to parse fails the whole
// timeline, so no partial list is returned.
Result<std::vector<Session>> timeline_field(const Json& value) {
  if (!value.is_array()) return fail(invalid_field_type("timeline", "an array", value));
  std::vector<Session> timeline;
  timeline.reserve(value.size());
  for (const Json& session : value) timeline.push_back(DREV_TRY(session_from_json(session)));
  return timeline;
}

// The contains check refuses an id met twice among the object's items; each id's entries are read
// by text_map_field under a path such as "signatures.<id>" so messages name the signer.
Result<SignatureMap> signatures_field(const Json& value) {
  if (!value.is_object()) return fail(invalid_field_type("signatures", "an object", value));
  SignatureMap signatures;
  for (const auto& [id, entries] : value.items()) {
    if (signatures.contains(id)) return fail(duplicate_field("signatures." + id));
    signatures.emplace(id, DREV_TRY(text_map_field("signatures." + id, entries)));
  }
  return signatures;
}

}  // namespace

Json unsigned_timesheet_to_json(const UnsignedTimesheet& t) {
  Json out = Json::object();
  if (!t.actor.empty()) out["actor"] = text_map_json(t.actor);
  out["version"] = t.version;
  out["date"] = format_date(t.date);
  out["compiled"] = serialize_datetime(t.compiled);
  // The zone is written by name; timesheet_from_json turns that name back into a zone with
  // Zone::find.
  out["timezone"] = t.timezone.name();
  Json timeline = Json::array();
  for (const Session& session : t.timeline) timeline.push_back(session_to_json(session));
  out["timeline"] = std::move(timeline);
  return out;
}

Json submittable_timesheet_to_json(const SubmittableTimesheet& t) {
  // Passing the shared fields through an UnsignedTimesheet makes both forms write the same leading
  // members; signatures are then added on top.
  Json out = unsigned_timesheet_to_json({t.actor, t.version, t.date, t.compiled, t.timezone,
                                         t.timeline});
  if (!t.signatures.empty()) {
    Json signatures = Json::object();
    for (const auto& [id, entries] : t.signatures) signatures[id] = text_map_json(entries);
    out["signatures"] = std::move(signatures);
  }
  return out;
}

Result<std::string> SubmittableTimesheet::canonical_form() const {
  return canonical_json(submittable_timesheet_to_json(*this));
}

Result<Timesheet> timesheet_from_json(const Json& document) {
  const JsonMembers members = DREV_TRY(known_members(
      document, "a timesheet object",
      {"actor", "version", "date", "compiled", "timezone", "timeline", "signatures"}));
  // Required keys are looked up first, in field order, so a missing one is
  // named before any value is judged.
  const Json& version = *DREV_TRY(required_member(members, "version"));
  // Each lookup only checks presence; the values are judged further down.
  const Json& date = *DREV_TRY(required_member(members, "date"));
  const Json& compiled = *DREV_TRY(required_member(members, "compiled"));
  const Json& timezone = *DREV_TRY(required_member(members, "timezone"));
  const Json& timeline = *DREV_TRY(required_member(members, "timeline"));
  TextMap actor;
  // An absent actor leaves an empty map, matching the writer, which emits none for an empty one.
  if (const auto found = members.find("actor"); found != members.end()) {
    actor = DREV_TRY(text_map_field("actor", *found->second));
  }
  SignatureMap signatures;
  if (const auto found = members.find("signatures"); found != members.end()) {
    signatures = DREV_TRY(signatures_field(*found->second));
  }
  // Values are read into locals first: leaving a half-built aggregate from
  // inside its initializer would not destroy the members already made.
  std::string version_text = DREV_TRY(text_field("version", version));
  // The nested DREV_TRY checks the member is a string first, so a non-string date gives a type
  // error before any date parse is tried.
  const Date day = DREV_TRY(parse_date(DREV_TRY(text_field("date", date))));
  const ZonedDateTime compiled_at = DREV_TRY(deserialize_datetime(compiled));
  const Zone zone = DREV_TRY(Zone::find(DREV_TRY(text_field("timezone", timezone))));
  std::vector<Session> sessions = DREV_TRY(timeline_field(timeline));
  // The trailing {} leaves the last field default-built.
  return Timesheet{std::move(actor),    std::move(version_text), day, compiled_at, zone,
                   std::move(sessions), std::move(signatures),   {}};
}

// Uses the parser that allows raw control characters, unlike read_timesheet_meta, which calls
// parse_json.
Result<Timesheet> read_timesheet(std::string_view text) {
  return timesheet_from_json(DREV_TRY(parse_json_allowing_raw_controls(text)));
}

}  // namespace drev

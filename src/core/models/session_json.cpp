/*
 * Converts sessions to and from JSON objects. session_from_json walks the object's keys against
 * the kKeys table, which maps each JSON key, aliases included, onto one record field. It fills
 * text fields through a member pointer and the other fields by field name. A list of seen fields
 * rejects a second key for the same field and confirms that start and end were given.
 * session_to_json writes the reverse, leaving out the identifier, score and reflection when they
 * are absent.
 */
#include "core/models/session_json.hpp"

#include <array>
#include <limits>

#include "core/base/text.hpp"
#include "core/base/time_parse.hpp"

namespace drev {

namespace {

Json optional_text_json(const OptionalText& text) { return text ? Json(*text) : Json(nullptr); }

Result<OptionalText> optional_text(std::string_view field, const Json& value) {
  if (value.is_null()) return std::nullopt;
  // Any other kind, such as a number or an array, fails with a message naming the field and the
  // expected kinds.
  if (!value.is_string()) return fail(invalid_field_type(field, "a string or null", value));
  return value.get<std::string>();
}

// JSON keys and the record field each one fills; `text` points at the
// field when it is an optional text.
struct KeyField {
  std::string_view key;
  std::string_view field;
  // Null for trackers, start, end and reflection_score, which session_from_json handles by field
  // name instead.
  OptionalText Session::*text = nullptr;
};
// Aliases share a field name with their main key, so an object holding both "title" and "alias"
// fails as a duplicate.
constexpr std::array kKeys{
    KeyField{"id", "id", &Session::id},
    KeyField{"title", "title", &Session::title},
    KeyField{"alias", "title", &Session::title},
    KeyField{"role", "role", &Session::role},
    KeyField{"impact", "impact", &Session::impact},
    KeyField{"objective", "impact", &Session::impact},
    KeyField{"mode", "mode", &Session::mode},
    KeyField{"action", "mode", &Session::mode},
    KeyField{"subject", "subject", &Session::subject},
    KeyField{"trackers", "trackers"},
    KeyField{"start", "start"},
    KeyField{"end", "end"},
    KeyField{"note", "note", &Session::note},
    KeyField{"reflection_score", "reflection_score"},
    KeyField{"reflection", "reflection", &Session::reflection},
};

Result<std::optional<std::int32_t>> optional_score(std::string_view field, const Json& value) {
  if (value.is_null()) return std::nullopt;
  // Unsigned values are checked only against the upper bound and signed ones against both bounds:
  // 3000000000 fails, -5 fits, and 2.0 fails because it is not an integer.
  const bool fits =
      value.is_number_unsigned()
          ? value.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()
          : value.is_number_integer() &&
                value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
  if (!fits) return fail(invalid_field_type(field, "a 32-bit integer", value));
  return value.get<std::int32_t>();
}

}  // namespace

Json session_to_json(const Session& s) {
  Json out = Json::object();
  // The identifier, score and reflection are written only when present, while the other absent
  // texts are written as null.
  if (s.id) out["id"] = *s.id;
  out["title"] = optional_text_json(s.title);
  out["role"] = optional_text_json(s.role);
  out["impact"] = optional_text_json(s.impact);
  out["mode"] = optional_text_json(s.mode);
  out["subject"] = optional_text_json(s.subject);
  out["trackers"] = s.trackers;
  out["start"] = serialize_datetime(s.start);
  // An open session writes null, which session_from_json accepts back as no end.
  out["end"] = s.end ? Json(serialize_datetime(*s.end)) : Json(nullptr);
  out["note"] = optional_text_json(s.note);
  if (s.reflection_score) out["reflection_score"] = *s.reflection_score;
  if (s.reflection) out["reflection"] = *s.reflection;
  return out;
}

Result<ZonedDateTime> deserialize_datetime(const Json& value) {
  if (!value.is_string()) return fail(cat("invalid type: expected a date-time string, found ",
                                          json_kind(value)));
  return parse_rfc3339(value.get_ref<const std::string&>());
}

Result<std::optional<ZonedDateTime>> deserialize_optional_datetime(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return DREV_TRY(deserialize_datetime(value));
}

Result<std::vector<std::string>> deserialize_trackers(const Json& value) {
  // A lone string is taken as a list of one tracker.
  if (value.is_string()) return std::vector<std::string>{value.get<std::string>()};
  if (!value.is_array()) return fail(invalid_field_type("trackers", "a string or an array", value));
  std::vector<std::string> trackers;
  for (const Json& element : value) {
    // One non-string element fails the whole list.
    if (!element.is_string()) return fail(invalid_field_type("trackers", "strings", element));
    trackers.push_back(element.get<std::string>());
  }
  return trackers;
}

Result<Session> session_from_json(const Json& object) {
  if (!object.is_object()) return fail(cat("invalid type: expected a session object, found ",
                                           json_kind(object)));
  // The UTC start is a placeholder; a missing start fails below, so it never reaches the caller.
  Session s{.start = ZonedDateTime{Instant{}, Zone::utc()}};
  std::vector<std::string_view> seen;
  for (const auto& [key, value] : object.items()) {
    const auto known = std::find_if(kKeys.begin(), kKeys.end(),
                                    [&](const KeyField& k) { return k.key == key; });
    // Keys outside the table are ignored.
    if (known == kKeys.end()) continue;
    const std::string_view field = known->field;
    // Duplicates are counted by record field, not by key.
    if (std::find(seen.begin(), seen.end(), field) != seen.end()) {
      return fail(duplicate_field(field));
    }
    seen.push_back(field);
    if (known->text != nullptr) {
      s.*(known->text) = DREV_TRY(optional_text(field, value));
    } else if (field == "trackers") {
      s.trackers = DREV_TRY(deserialize_trackers(value));
    } else if (field == "start") {
      s.start = DREV_TRY(deserialize_datetime(value));
    } else if (field == "end") {
      s.end = DREV_TRY(deserialize_optional_datetime(value));
    } else if (field == "reflection_score") {
      s.reflection_score = DREV_TRY(optional_score(field, value));
    }
  }
  // Both keys must appear, though end may be null; an absent id is left empty here rather than
  // computed.
  for (std::string_view required : {"start", "end"}) {
    if (std::find(seen.begin(), seen.end(), required) == seen.end()) {
      return fail(missing_field(required));
    }
  }
  return s;
}

}  // namespace drev

/*
 * Reads and writes the compact side-car JSON kept beside a timesheet: an audience id plus an
 * optional submission time, log hash, submission status and error. Writing adds each optional
 * member only when it holds a value, and an exception from dump() becomes a failed Result. Reading
 * treats a JSON null like a missing member through present, which optional_text_member builds on;
 * only audience_id is required.
 */
#include "core/base/json_fields.hpp"
#include "core/models/session_json.hpp"
#include "core/models/timesheet_json.hpp"

namespace drev {

namespace {

// A member that may be missing or null: absent either way.
const Json* present(const JsonMembers& members, std::string_view key) {
  const auto found = members.find(key);
  // Gives null both for a missing key and for an explicit null, so a writer that emits null reads
  // back as absent.
  return found == members.end() || found->second->is_null() ? nullptr : found->second;
}

Result<OptionalText> optional_text_member(const JsonMembers& members, std::string_view key) {
  const Json* value = present(members, key);
  if (value == nullptr) return std::nullopt;
  return DREV_TRY(text_field(key, *value));
}

}  // namespace

Result<std::string> write_timesheet_meta(const TimesheetMeta& meta) {
  Json out = Json::object();
  out["audience_id"] = meta.audience_id;
  if (meta.submitted_at) out["submitted_at"] = serialize_datetime(*meta.submitted_at);
  if (meta.log_hash) out["log_hash"] = *meta.log_hash;
  if (meta.submission_status) {
    out["submission_status"] = submission_status_name(*meta.submission_status);
  }
  if (meta.submission_error) out["submission_error"] = *meta.submission_error;
  try {
    return out.dump();
  } catch (const Json::exception& e) {  // text that is not UTF-8
    return fail(e.what());
  }
}

Result<TimesheetMeta> timesheet_meta_from_json(const Json& document) {
  const JsonMembers members = DREV_TRY(known_members(
      document, "a timesheet metadata object",
      {"audience_id", "submitted_at", "log_hash", "submission_status", "submission_error"}));
  TimesheetMeta meta;
  // The inner DREV_TRY fails first when the member is missing; the outer one fails when it is not
  // text.
  meta.audience_id =
      DREV_TRY(text_field("audience_id", *DREV_TRY(required_member(members, "audience_id"))));
  meta.log_hash = DREV_TRY(optional_text_member(members, "log_hash"));
  meta.submission_error = DREV_TRY(optional_text_member(members, "submission_error"));
  if (const Json* submitted_at = present(members, "submitted_at")) {
    meta.submitted_at = DREV_TRY(deserialize_datetime(*submitted_at));
  }
  // The status is first read as text; a name submission_status_of does not recognise fails with
  // the three accepted spellings instead of leaving the status empty.
  if (const auto status = DREV_TRY(optional_text_member(members, "submission_status"))) {
    meta.submission_status = submission_status_of(*status);
    if (!meta.submission_status) {
      return fail("unknown variant `" + *status +
                  "`, expected one of `success`, `failed`, `partial`");
    }
  }
  return meta;
}

Result<TimesheetMeta> read_timesheet_meta(std::string_view text) {
  return timesheet_meta_from_json(DREV_TRY(parse_json(text)));
}

}  // namespace drev

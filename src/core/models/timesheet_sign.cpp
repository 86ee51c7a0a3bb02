#include "core/base/crypto.hpp"
#include "core/models/timesheet.hpp"
#include "core/models/timesheet_json.hpp"

namespace drev {

Result<std::string> UnsignedTimesheet::signed_bytes() const {
  try {
    return unsigned_timesheet_to_json(*this).dump();
  } catch (const Json::exception& e) {  // text that is not UTF-8
    return fail(e.what());
  }
}

namespace {

ZonedDateTime in_utc(const ZonedDateTime& value) { return {value.instant, Zone::utc()}; }

// The same timesheet with its date-times in UTC. Reading a stored timesheet
// gives its date-times back in UTC, so a signature over any other offsets
// would no longer match once the timesheet is read and written again.
Timesheet with_utc_times(Timesheet timesheet) {
  timesheet.compiled = in_utc(timesheet.compiled);
  for (Session& session : timesheet.timeline) {
    session.start = in_utc(session.start);
    if (session.end) session.end = in_utc(*session.end);
  }
  return timesheet;
}

}  // namespace

Result<Timesheet> Timesheet::sign(std::string_view id, std::string_view signing_key) const {
  if (signing_key.size() != kEd25519SeedBytes) {
    return fail("Signing key must be exactly 32 bytes");
  }
  Timesheet copy = with_utc_times(*this);
  const std::string message = DREV_TRY(copy.unsigned_timesheet().signed_bytes());
  const Ed25519Signature signed_by = ed25519_sign(signing_key, message);
  copy.signatures[std::string(id)] =
      TextMap{{"ed25519:" + sha256_hex(signed_by.public_key), to_hex(signed_by.signature)}};
  return copy;
}

}  // namespace drev

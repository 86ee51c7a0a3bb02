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

Result<Timesheet> Timesheet::sign(std::string_view id, std::string_view signing_key) const {
  if (signing_key.size() != kEd25519SeedBytes) {
    return fail("Signing key must be exactly 32 bytes");
  }
  const std::string message = DREV_TRY(unsigned_timesheet().signed_bytes());
  const Ed25519Signature signed_by = ed25519_sign(signing_key, message);
  Timesheet copy = *this;
  copy.signatures[std::string(id)] =
      TextMap{{"ed25519:" + sha256_hex(signed_by.public_key), to_hex(signed_by.signature)}};
  return copy;
}

}  // namespace drev

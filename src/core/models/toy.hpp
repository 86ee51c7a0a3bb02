#pragma once

#include <cstdint>
#include <string>

#include "core/base/error.hpp"
#include "core/base/time.hpp"

namespace drev {

// A demonstration record holding one word.
struct Toy {
  std::string word;

  // SipHash-1-3 (keys 0, 0) of the word's bytes and a 0xFF byte, read as a
  // signed value; -1 is reserved by the interpreter, so it becomes -2.
  std::int64_t hash() const;

  friend bool operator==(const Toy&, const Toy&) = default;
};

// The local date and time with the zone's abbreviation: "YYYY-MM-DD HH:MM:SS[.f] ABBR".
std::string describe_local(const ZonedDateTime& value);

// The instant `days` × 86400 s later (elapsed time, not calendar days), in the
// same zone; fails when the result leaves the representable range.
Result<ZonedDateTime> add_elapsed_days(const ZonedDateTime& value, long long days);

}  // namespace drev

#pragma once

#include <cstdint>
#include <string_view>

namespace drev {

// SipHash with `c` compression and `d` finalisation rounds (SipHash-c-d),
// 64-bit output, keys k0/k1 read as little-endian words.
std::uint64_t siphash(int c, int d, std::uint64_t k0, std::uint64_t k1, std::string_view data);

inline std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view data) {
  return siphash(1, 3, k0, k1, data);
}

}  // namespace drev

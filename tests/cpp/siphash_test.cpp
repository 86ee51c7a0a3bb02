/*
 * Checks drev::siphash with 2 and 4 rounds against fixed vectors, using the two 64-bit key halves
 * below and messages of counting bytes.
 */
#include <doctest/doctest.h>

#include <string>

#include "core/base/siphash.hpp"

namespace {

// The reference key 00 01 .. 0f and messages 00 01 .. (n-1) of the SipHash paper.
const std::uint64_t kKey0 = 0x0706050403020100ULL;
const std::uint64_t kKey1 = 0x0f0e0d0c0b0a0908ULL;

// Byte i of the message is i, so length 3 gives bytes 0, 1, 2; length 15 covers one full 8-byte
// word plus a partial one.
std::string counting_message(int length) {
  std::string message;
  for (int i = 0; i < length; ++i) message += static_cast<char>(i);
  return message;
}

}  // namespace

TEST_CASE("SipHash-2-4 matches the published reference vectors") {
  struct Vector {
    int length;
    std::uint64_t hash;
  };
  const Vector vectors[] = {
      {0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL}, {2, 0x0d6c8009d9a94f5aULL},
      {3, 0x85676696d7fb7e2dULL}, {15, 0xa129ca6149be45e5ULL},
  };
  for (const auto& v : vectors) {
    CAPTURE(v.length);
    CHECK(drev::siphash(2, 4, kKey0, kKey1, counting_message(v.length)) == v.hash);
  }
}

/*
 * Computes SipHash-c-d over a byte string. The two key words are mixed into four 64-bit state
 * words, each full 8-byte block is read little-endian and passed through compress with c rounds,
 * and a final block carries the leftover bytes and the length. After v2 is altered, d more rounds
 * run and the four words are folded into the 64-bit result.
 */
#include "core/base/siphash.hpp"

#include <bit>

namespace drev {

namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t m, int rounds) {
    v3 ^= m;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= m;
  }
};

std::uint64_t load_le(const unsigned char* p, size_t n) {
  std::uint64_t word = 0;
  // Byte i fills bits 8i to 8i+7, so a short tail leaves its upper bytes zero and n of 0 gives 0.
  for (size_t i = 0; i < n; ++i) word |= std::uint64_t{p[i]} << (8 * i);
  return word;
}

}  // namespace

std::uint64_t siphash(int c, int d, std::uint64_t k0, std::uint64_t k1, std::string_view data) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
             k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const size_t size = data.size();
  // For 13 bytes, whole is 8: one full block, then a last block with 5 bytes and 13 in its top
  // byte.
  const size_t whole = size - size % 8;
  for (size_t i = 0; i < whole; i += 8) s.compress(load_le(bytes + i, 8), c);
  // Last block: the remaining bytes with the length's low byte on top.
  s.compress(load_le(bytes + whole, size - whole) | (std::uint64_t{size & 0xFF} << 56), c);
  // Flipping v2's low byte marks the start of finalisation.
  s.v2 ^= 0xFF;
  for (int i = 0; i < d; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace drev

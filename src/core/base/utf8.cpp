/*
 * Checks, repairs and decodes UTF-8 bytes. step_at measures the sequence at one position using
 * rule_for's lead-byte rules, and the three public walks advance by its length. is_valid_utf8
 * stops at the first bad step, lossy_utf8 puts one replacement in for each bad step, and
 * code_points_of decodes good steps and maps each byte of a bad step to its own value.
 */
#include "core/base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace drev {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

struct Step {
  // Never zero, so every walk moves forward.
  size_t length;  // bytes consumed; for an ill-formed sequence its maximal valid prefix (>= 1)
  bool valid;
};

// The allowed range of the second byte for a lead byte; the later bytes are
// always 80..BF. Follows the table of well-formed UTF-8 byte sequences.
struct LeadRule {
  size_t length;
  std::uint8_t second_low;
  std::uint8_t second_high;
};

// The narrowed second-byte ranges keep out overlong forms (after E0 and F0), surrogates (after ED)
// and values past U+10FFFF (after F4). C0, C1, F5 to FF and lone continuation bytes get length 0.
LeadRule rule_for(std::uint8_t lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

Step step_at(std::string_view bytes, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const LeadRule rule = rule_for(byte(pos));
  // A byte that cannot start a sequence is a bad step of one byte.
  if (rule.length == 0) return {1, false};
  for (size_t i = 1; i < rule.length; ++i) {
    // A sequence cut short by the end of input is bad, and covers the i bytes it had.
    if (pos + i >= bytes.size()) return {i, false};
    const std::uint8_t low = i == 1 ? rule.second_low : 0x80;
    const std::uint8_t high = i == 1 ? rule.second_high : 0xBF;
    if (byte(pos + i) < low || byte(pos + i) > high) return {i, false};
  }
  return {rule.length, true};
}

// The code point of a well-formed sequence of `length` bytes.
char32_t decode(std::string_view sequence) {
  const auto byte = [&](size_t i) {
    return static_cast<char32_t>(static_cast<std::uint8_t>(sequence[i]));
  };
  // Indexed by the sequence length. "\xC3\xA9" gives (0xC3 & 0x1F) = 3, then (3 << 6) | 0x29 =
  // 0xE9.
  static constexpr char32_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = byte(0) & kLeadMask[sequence.size()];
  for (size_t i = 1; i < sequence.size(); ++i) value = (value << 6) | (byte(i) & 0x3F);
  return value;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t pos = 0; pos < bytes.size();) {
    // Runs of ASCII, the bulk of most texts, eight bytes at a time.
    std::uint64_t word = 0;
    // Only when eight bytes remain. memcpy reads them without any alignment requirement, and the
    // mask tests the top bit of each byte.
    if (pos + sizeof word <= bytes.size()) {
      std::memcpy(&word, bytes.data() + pos, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        pos += sizeof word;
        continue;
      }
    }
    const Step step = step_at(bytes, pos);
    if (!step.valid) return false;
    pos += step.length;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  // One bad byte grows to three output bytes, so this is only a starting size.
  text.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    const Step step = step_at(bytes, pos);
    if (step.valid) {
      text.append(bytes.substr(pos, step.length));
    } else {
      text.append(kReplacementCharacter);
    }
    pos += step.length;
  }
  return text;
}

std::u32string code_points_of(std::string_view bytes) {
  constexpr char32_t kFirstBeyondUnicode = 0x110000;
  std::u32string points;
  points.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    const Step step = step_at(bytes, pos);
    if (step.valid) {
      points.push_back(decode(bytes.substr(pos, step.length)));
    } else {
      for (size_t i = 0; i < step.length; ++i) {
        // Gives 0x110000 plus the byte, so equal bad bytes stay equal and differ from every real
        // character.
        points.push_back(kFirstBeyondUnicode + static_cast<std::uint8_t>(bytes[pos + i]));
      }
    }
    pos += step.length;
  }
  return points;
}

}  // namespace drev

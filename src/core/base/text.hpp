#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace drev {

namespace detail {
inline void append_piece(std::string& out, std::string_view piece) { out += piece; }
inline void append_piece(std::string& out, char c) { out += c; }
template <std::integral T>
  requires(!std::same_as<T, char> && !std::same_as<T, bool>)
void append_piece(std::string& out, T value) {
  out += std::to_string(value);
}
}  // namespace detail

// Concatenates text pieces and integers into one string.
template <class... Pieces>
std::string cat(const Pieces&... pieces) {
  std::string out;
  (detail::append_piece(out, pieces), ...);
  return out;
}

// The text written the way a debugging print shows a string: in double
// quotes, with quotes, backslashes and control characters escaped and bytes
// that are not UTF-8 written as \xNN.
std::string debug_quoted(std::string_view text);

// The text without leading and trailing ASCII white space.
std::string_view trim(std::string_view text);

// The UTF-8 text without leading and trailing Unicode White_Space characters
// (a no-break space or an ideographic space as well as ASCII white space).
std::string_view trim_unicode_space(std::string_view text);

// Writes `value` as decimal, zero-padded to at least `width` digits (a minus
// sign is not counted as a digit).
std::string zero_padded(long long value, int width);

}  // namespace drev

/*
 * Converts between raw bytes and standard padded base64 through libsodium's original variant, and
 * decodes only text that libsodium reads through to its last character.
 */
#include "core/base/base64.hpp"

#include <sodium.h>

namespace drev {

std::string base64_encode(std::string_view bytes) {
  constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), kVariant);
  // sodium_base64_ENCODED_LEN counts the NUL that sodium_bin2base64 writes after the text, so the
  // last character is dropped; for example 3 bytes get 5 characters of room and keep 4.
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

Result<std::string> base64_decode(std::string_view text) {
  // An upper bound on the decoded size: 8 characters get room for 9 bytes though they decode to at
  // most 6; the resize below trims to the real length.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  const int status = sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                                       text.data(), text.size(), nullptr, &length, &end,
                                       sodium_base64_VARIANT_ORIGINAL);
  // libsodium reports where it stopped reading, and no characters are ignored here, so anything
  // left over after valid base64 fails the whole decode.
  if (status != 0 || end != text.data() + text.size()) return fail("Invalid base64 text");
  bytes.resize(length);
  return bytes;
}

}  // namespace drev

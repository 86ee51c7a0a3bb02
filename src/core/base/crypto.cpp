/*
 * Wraps libsodium for hex text, SHA-256 digests, Ed25519 signing from a 32-byte seed and secure
 * random bytes. The signing, key and random functions call ensure_sodium first, which runs
 * sodium_init once per process. Signing and public key derivation rebuild the key pair from the
 * seed on every call and wipe the secret half before returning, so no secret key outlives the
 * call.
 */
#include "core/base/crypto.hpp"

#include <sodium.h>

#include <cassert>
#include <cstdlib>

namespace drev {

namespace {

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// libsodium picks its implementations in sodium_init; calling it more than
// once is harmless, and a failure leaves no secure primitive to use.
void ensure_sodium() {
  // A function-local static is initialised once even when threads race, so sodium_init runs a
  // single time and the process stops if it fails.
  [[maybe_unused]] static const int ready = [] {
    if (sodium_init() < 0) std::abort();
    return 0;
  }();
}

}  // namespace

std::string to_hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // High nibble first, then low: byte 0xA7 gives "a7".
    hex += kHex[b >> 4];
    hex += kHex[b & 0xF];
  }
  return hex;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes_of(bytes), bytes.size());
  return to_hex({reinterpret_cast<const char*>(digest), sizeof digest});
}

Ed25519Signature ed25519_sign(std::string_view seed, std::string_view message) {
  assert(seed.size() == crypto_sign_SEEDBYTES);
  static_assert(kEd25519SeedBytes == crypto_sign_SEEDBYTES);
  ensure_sodium();
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  // The key pair depends only on the seed, so the same seed always yields the same public key.
  crypto_sign_seed_keypair(public_key, secret_key, bytes_of(seed));
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, bytes_of(message), message.size(), secret_key);
  // Clears the stack copy of the secret key before it goes out of scope, so it does not linger in
  // memory.
  sodium_memzero(secret_key, sizeof secret_key);
  return {std::string(reinterpret_cast<const char*>(public_key), sizeof public_key),
          std::string(reinterpret_cast<const char*>(signature), sizeof signature)};
}

std::string ed25519_public_key(std::string_view seed) {
  assert(seed.size() == crypto_sign_SEEDBYTES);
  ensure_sodium();
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(public_key, secret_key, bytes_of(seed));
  sodium_memzero(secret_key, sizeof secret_key);
  return std::string(reinterpret_cast<const char*>(public_key), sizeof public_key);
}

std::string secure_random_bytes(std::size_t count) {
  ensure_sodium();
  std::string bytes(count, '\0');
  // The buffer is filled in place, so a count of zero returns an empty string.
  randombytes_buf(bytes.data(), count);
  return bytes;
}

}  // namespace drev

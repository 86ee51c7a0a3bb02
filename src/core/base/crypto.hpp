#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace drev {

// The bytes as lowercase hexadecimal, two characters each.
std::string to_hex(std::string_view bytes);

// SHA-256 of the bytes, as 64 lowercase hexadecimal characters.
std::string sha256_hex(std::string_view bytes);

inline constexpr std::size_t kEd25519SeedBytes = 32;

// A pure Ed25519 signature (RFC 8032) and the public key that checks it.
struct Ed25519Signature {
  std::string public_key;  // 32 bytes
  std::string signature;   // 64 bytes
};

// Signs with the key pair derived from a secret seed of kEd25519SeedBytes
// bytes (the caller checks the length).
Ed25519Signature ed25519_sign(std::string_view seed, std::string_view message);

// The public key (32 bytes) of the key pair derived from a secret seed of
// kEd25519SeedBytes bytes.
std::string ed25519_public_key(std::string_view seed);

// `count` bytes from the operating system's secure random source.
std::string secure_random_bytes(std::size_t count);

}  // namespace drev

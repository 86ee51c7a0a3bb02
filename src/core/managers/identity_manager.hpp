#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/runtime/task.hpp"
#include "core/storage/storage.hpp"

namespace drev {

// An Ed25519 key pair as the ledger keeps it: the secret seed and the public
// key derived from it (32 bytes each).
struct SigningKey {
  std::string seed;
  std::string public_key;

  static SigningKey from_seed(std::string seed);
  bool operator==(const SigningKey&) const = default;
};

// The named key pairs in the ledger's identity directory, one private and one
// public key file each. Holds nothing but the storage: every call reads the
// directory afresh.
class IdentityManager {
 public:
  explicit IdentityManager(std::shared_ptr<Storage> storage) : storage_(std::move(storage)) {}

  Path get_key_path(const std::string& name) const;
  Path get_pub_path(const std::string& name) const;
  // Only the private key file counts.
  bool identity_exists(const std::string& name) const;

  // A new key pair from the secure random source; `overwrite` skips the
  // check for an identity of that name.
  Task<SigningKey> create_identity(std::string name, bool overwrite) const;
  // Every identity; one unreadable key file fails the whole listing.
  Task<std::map<std::string, SigningKey>> list_identities() const;
  Task<std::optional<SigningKey>> get_identity(std::string name) const;
  Task<void> delete_identity(std::string name) const;

 private:
  Task<SigningKey> read_identity(Path path, std::string name) const;

  std::shared_ptr<Storage> storage_;
};

}  // namespace drev

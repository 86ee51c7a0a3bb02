/*
 * Manages Ed25519 signing identities kept as file pairs in the storage's identity directory. An
 * identity named N has a private file "id_N" holding the base64 seed and a public file "id_N.pub"
 * holding the base64 public key. Both names come from get_key_path and get_pub_path. Listing reads
 * every private file through read_identity, and get_identity looks up a name in that listing, so
 * one bad file makes it fail too.
 */
#include "core/managers/identity_manager.hpp"

#include "core/base/base64.hpp"
#include "core/base/crypto.hpp"
#include "core/base/text.hpp"
#include "core/base/utf8.hpp"
#include "core/base/warning_line.hpp"
#include "core/storage/file_name_part.hpp"

namespace drev {

namespace {

// Shared by the path builders and identity_name_of, and it matches the "id_*" listing pattern.
constexpr std::string_view kKeyPrefix = "id_";

std::string in_quotes(const std::string& name) { return cat("'", name, "'"); }

// "<action> for identity '<name>'", the form of most messages here.
std::string for_identity(std::string_view action, const std::string& name) {
  return cat(action, " for identity ", in_quotes(name));
}

// The identity name of a private key file name, or nothing for another file.
std::optional<std::string> identity_name_of(const std::string& file_name) {
  // "id_work" gives "work", and "id_" gives the empty name, which the name checks here allow.
  if (!file_name.starts_with(kKeyPrefix)) return std::nullopt;
  return file_name.substr(kKeyPrefix.size());
}

}  // namespace

SigningKey SigningKey::from_seed(std::string seed) {
  // The seed is expected to be kEd25519SeedBytes long: create draws that many bytes, and
  // read_identity checks the length before calling this.
  std::string public_key = ed25519_public_key(seed);
  return {std::move(seed), std::move(public_key)};
}

Path IdentityManager::get_key_path(const std::string& name) const {
  return storage_->identity_dir() / cat(kKeyPrefix, name);
}

Path IdentityManager::get_pub_path(const std::string& name) const {
  return storage_->identity_dir() / cat(kKeyPrefix, name, ".pub");
}

bool IdentityManager::identity_exists(const std::string& name) const {
  return storage_->exists(get_key_path(name));
}

Task<SigningKey> IdentityManager::create_identity(std::string name, bool overwrite) const {
  // The name becomes a file name: it must stay inside the identity directory.
  DREV_CO_CHECK(check_file_name_part("identity name", name, EmptyName::Allowed));
  const Path key_path = get_key_path(name);
  const Path pub_path = get_pub_path(name);
  // Only the private file is checked, as in identity_exists.
  if (!overwrite && storage_->exists(key_path)) {
    co_return fail(cat("Identity ", in_quotes(name), " already exists"));
  }
  // The directory is created before any key file is written into it.
  auto created = co_await storage_->create_private_dir_all(storage_->identity_dir());
  if (!created) {
    co_return failed_with(created, "Failed to create identity directory");
  }
  SigningKey key = SigningKey::from_seed(secure_random_bytes(kEd25519SeedBytes));
  // The private file is written first. If the public write then fails, the private file stays, and
  // identity_exists reports the identity.
  auto wrote_key = co_await storage_->write_private_string(key_path, base64_encode(key.seed));
  if (!wrote_key) {
    co_return failed_with(wrote_key, for_identity("Failed to write private key", name));
  }
  auto wrote_pub = co_await storage_->write_string(pub_path, base64_encode(key.public_key));
  if (!wrote_pub) {
    co_return failed_with(wrote_pub, for_identity("Failed to write public key", name));
  }
  co_return key;
}

Task<SigningKey> IdentityManager::read_identity(Path path, std::string name) const {
  auto text = co_await storage_->read_string(path);
  if (!text) {
    co_return failed_with(text, cat("Failed to read identity file ", in_quotes(name)));
  }
  // Surrounding white space, such as a final line break, is dropped before decoding.
  auto seed = base64_decode(trim_unicode_space(*text));
  if (!seed) {
    co_return failed_with(seed, for_identity("Failed to decode base64 key", name));
  }
  if (seed->size() != kEd25519SeedBytes) {
    co_return fail(cat(for_identity("Invalid key length", name), ": expected ", kEd25519SeedBytes,
                       " bytes, got ", seed->size()));
  }
  // Still used, but the owner should know that the secret is not private.
  if (storage_->readable_by_others(path)) {
    write_warning_line(cat("Warning: private key file ", debug_quoted(path.native()),
                           " can be read by other users"));
  }
  co_return SigningKey::from_seed(std::move(*seed));
}

Task<std::map<std::string, SigningKey>> IdentityManager::list_identities() const {
  auto listed = co_await storage_->list_files(storage_->identity_dir(), "id_*");
  if (!listed) co_return failed_with(listed, "Failed to list identity files");
  std::map<std::string, SigningKey> identities;
  for (Path& path : *listed) {
    // The pattern also matches the public files, so these are skipped here.
    if (path.extension() == ".pub") continue;
    const std::string file_name = path.filename().native();
    // One empty or non-UTF-8 name fails the whole listing rather than being skipped.
    if (file_name.empty() || !is_valid_utf8(file_name)) {
      co_return fail(
          cat("Invalid filename in identity directory: ", debug_quoted(path.native())));
    }
    std::optional<std::string> name = identity_name_of(file_name);
    if (!name) continue;
    auto key = co_await read_identity(std::move(path), *name);
    if (!key) co_return fail(std::move(key).error());
    // The map keeps identities sorted by name.
    identities.insert_or_assign(std::move(*name), std::move(*key));
  }
  co_return identities;
}

Task<std::optional<SigningKey>> IdentityManager::get_identity(std::string name) const {
  auto identities = co_await list_identities();
  if (!identities) co_return fail(std::move(identities).error());
  const auto found = identities->find(name);
  // An unknown name is an empty optional, not a failure.
  if (found == identities->end()) co_return std::optional<SigningKey>{};
  co_return std::optional<SigningKey>{found->second};
}

Task<void> IdentityManager::delete_identity(std::string name) const {
  // The same name check as create, so the paths stay inside the identity directory.
  DREV_CO_CHECK(check_file_name_part("identity name", name, EmptyName::Allowed));
  const Path key_path = get_key_path(name);
  const Path pub_path = get_pub_path(name);
  // Without the private file the identity does not exist, even if a public file is left.
  if (!storage_->exists(key_path)) {
    co_return fail(cat("Identity ", in_quotes(name), " does not exist"));
  }
  auto deleted_key = co_await storage_->delete_file(key_path);
  if (!deleted_key) {
    co_return failed_with(deleted_key, for_identity("Failed to delete private key", name));
  }
  // A missing public file still counts as success.
  if (!storage_->exists(pub_path)) co_return Result<void>{};
  auto deleted_pub = co_await storage_->delete_file(pub_path);
  if (!deleted_pub) {
    co_return failed_with(deleted_pub, for_identity("Failed to delete public key", name));
  }
  co_return Result<void>{};
}

}  // namespace drev

/*
 * Tests IdentityManager, which keeps Ed25519 signing identities as key files in the ledger's
 * identity directory. Each test builds a KeyLedger over a fresh temporary ledger, then either lets
 * the manager create keys or writes key files by hand. The private file id_<name> holds the seed
 * in base64, beside a separate public-key file. Listing, lookup, existence checks and deletion are
 * compared against exact failure messages and file modes.
 */
#include "core/managers/identity_manager.hpp"

#include <doctest/doctest.h>
#include <sys/stat.h>

#include "core/base/base64.hpp"
#include "core/base/crypto.hpp"
#include "core/storage/file_system_storage.hpp"
#include "run_task.hpp"
#include "temp_dir.hpp"

namespace drev {

namespace {

using test::run;

// A ledger whose identity directory is filled by hand or by the manager.
class KeyLedger {
 public:
  // Members are built in declaration order, so dir_ exists before storage_ is placed at its path,
  // and manager_ receives the finished storage_.
  KeyLedger()
      : storage_(std::make_shared<FileSystemStorage>(FileSystemStorage::at_path(dir_.path()))),
        manager_(storage_) {}

  Path keys() const { return storage_->identity_dir(); }
  void key_file(const std::string& file_name, const std::string& text) const {
    std::filesystem::create_directories(keys());
    test::write_text(keys() / file_name, text);
  }
  const IdentityManager& manager() const { return manager_; }

 private:
  test::TempDir dir_;
  std::shared_ptr<FileSystemStorage> storage_;
  IdentityManager manager_;
};

template <class T>
T ok(Result<T> result) {
  // FAIL ends the test and shows the whole error chain; for void there is nothing to return.
  if (!result) FAIL(result.error().chain());
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

template <class T>
std::string failure(Result<T> result) {
  REQUIRE_FALSE(result.has_value());
  return result.error().message();
}

unsigned mode_of(const Path& path) {
  struct stat info {};
  REQUIRE(::stat(path.c_str(), &info) == 0);
  return info.st_mode & 0777;
}

const std::string kSeed(32, '\x07');

}  // namespace

TEST_CASE("the public key is the one RFC 8032 derives from the seed") {
  // Test 1 of RFC 8032, section 7.1.
  const auto seed = ok(base64_decode("nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A="));
  // from_seed derives the public key from the seed alone, so a fixed seed must give this exact
  // key.
  CHECK(to_hex(SigningKey::from_seed(seed).public_key) ==
        "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
}

TEST_CASE("a created identity is written as base64 key files and read back") {
  KeyLedger ledger;
  const IdentityManager& ids = ledger.manager();
  const SigningKey key = ok(run(ids.create_identity("work", false)));
  CHECK(key.seed.size() == 32);
  CHECK(key.public_key == ed25519_public_key(key.seed));
  CHECK(test::read_text(ids.get_key_path("work")) == base64_encode(key.seed));
  CHECK(test::read_text(ids.get_pub_path("work")) == base64_encode(key.public_key));
  // 32 bytes encode as 11 four-character base64 groups: 44 characters with padding and no trailing
  // newline.
  CHECK(test::read_text(ids.get_key_path("work")).size() == 44);
  // The secret is the owner's alone, and so is the directory that holds it.
  CHECK(mode_of(ids.get_key_path("work")) == 0600);
  CHECK(mode_of(ledger.keys()) == 0700);
  CHECK(ids.identity_exists("work"));
  CHECK(ok(run(ids.get_identity("work"))) == key);

  CHECK(failure(run(ids.create_identity("work", false))) == "Identity 'work' already exists");
  // With the overwrite flag set, the name is reused and a fresh seed replaces the old one.
  const SigningKey replaced = ok(run(ids.create_identity("work", true)));
  CHECK(replaced.seed != key.seed);
  CHECK(ok(run(ids.get_identity("work"))) == replaced);
}

TEST_CASE("an identity directory that cannot be made is reported") {
  KeyLedger ledger;
  test::write_text(ledger.keys(), "a file where the directory should be");
  CHECK(failure(run(ledger.manager().create_identity("work", false))) ==
        "Failed to create identity directory");
}

TEST_CASE("names that would leave the identity directory are refused") {
  KeyLedger ledger;
  const IdentityManager& ids = ledger.manager();
  // Creating and deleting both refuse separators of either kind, dot names and a tab; afterwards
  // nothing named escape exists beside the identity directory.
  for (const char* name : {"../escape", "a/b", "a\\b", "..", ".", "tab\there"}) {
    CAPTURE(name);
    CHECK(failure(run(ids.create_identity(name, false))).starts_with("Invalid identity name"));
    CHECK(failure(run(ids.delete_identity(name))).starts_with("Invalid identity name"));
  }
  CHECK_FALSE(std::filesystem::exists(ledger.keys().parent_path() / "escape"));
}

TEST_CASE("the listing takes private key files only, named after their prefix") {
  KeyLedger ledger;
  const std::string text = base64_encode(kSeed);
  for (const char* file : {"id_", "id_x.txt", "id_work.pub", "notes.txt"}) {
    ledger.key_file(file, text);
  }
  ledger.key_file("id_home", text + "\n");  // a hand edit's line break
  const auto identities = ok(run(ledger.manager().list_identities()));
  std::vector<std::string> names;
  for (const auto& [name, key] : identities) names.push_back(name);
  // id_ gives the empty name and id_x.txt gives x.txt, while id_work.pub and notes.txt are
  // skipped; the trailing newline in id_home is accepted.
  CHECK(names == std::vector<std::string>{"", "home", "x.txt"});
  CHECK(identities.at("home") == SigningKey::from_seed(kSeed));
  // Created as work.pub, its private file looks like a public one.
  CHECK(ledger.manager().identity_exists("work.pub"));
  // identity_exists sees the file, but the lookup returns an empty value because the listing skips
  // .pub names.
  CHECK_FALSE(ok(run(ledger.manager().get_identity("work.pub"))).has_value());
}

TEST_CASE("one bad key file fails every listing") {
  const std::string good = base64_encode(kSeed);
  struct Case {
    std::string text;
    std::string message;
  };
  // Missing padding, stray bits and extra padding all fail decoding; 31 or 33 decoded bytes fail
  // the 32-byte length check instead.
  const Case cases[] = {
      {good.substr(0, 43), "Failed to decode base64 key for identity 'bad'"},  // no padding
      {good.substr(0, 42) + "B=", "Failed to decode base64 key for identity 'bad'"},  // stray bits
      {good + "=", "Failed to decode base64 key for identity 'bad'"},
      {base64_encode(std::string(31, 'a')),
       "Invalid key length for identity 'bad': expected 32 bytes, got 31"},
      {base64_encode(std::string(33, 'a')),
       "Invalid key length for identity 'bad': expected 32 bytes, got 33"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    KeyLedger ledger;
    ledger.key_file("id_good", good);
    ledger.key_file("id_bad", c.text);
    CHECK(failure(run(ledger.manager().list_identities())) == c.message);
    // Looking up the good identity fails with the bad file's message too, while identity_exists
    // still reports the bad file as present.
    CHECK(failure(run(ledger.manager().get_identity("good"))) == c.message);
    CHECK(ledger.manager().identity_exists("bad"));
  }
}

TEST_CASE("deleting removes both files and does not need the public one") {
  KeyLedger ledger;
  const IdentityManager& ids = ledger.manager();
  (void)ok(run(ids.create_identity("work", false)));
  (void)ok(run(ids.create_identity("home", false)));
  // home's public file is removed by hand, so its deletion runs without it.
  std::filesystem::remove(ids.get_pub_path("home"));
  ok(run(ids.delete_identity("work")));
  ok(run(ids.delete_identity("home")));
  CHECK_FALSE(std::filesystem::exists(ids.get_key_path("work")));
  CHECK_FALSE(std::filesystem::exists(ids.get_pub_path("work")));
  // Deleting again is an error, not a silent success.
  CHECK(failure(run(ids.delete_identity("work"))) == "Identity 'work' does not exist");
}

}  // namespace drev

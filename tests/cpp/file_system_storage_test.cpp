/*
 * Tests FileSystemStorage against a real temporary directory: how it replaces files, which
 * permissions and links it keeps, how it finds the ledger from the environment, and how init lays
 * the ledger out. Storage operations return tasks, and test::run drives each one to its Result.
 * Failures are checked by their exact messages, and side effects by reading or listing the
 * directory afterwards.
 */
#include "core/storage/file_system_storage.hpp"

#include <doctest/doctest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/runtime/runtime.hpp"
#include "run_task.hpp"
#include "temp_dir.hpp"

namespace drev {

namespace fs = std::filesystem;

namespace {

using test::run;

unsigned permissions_of(const fs::path& path) {
  struct stat info {};
  REQUIRE(::stat(path.c_str(), &info) == 0);
  // Keeps only the permission bits, so a regular file with mode 0640 compares as 0640.
  return info.st_mode & 0777;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  // directory_iterator gives no order, so the names are sorted before comparison.
  std::sort(names.begin(), names.end());
  return names;
}

// Lets writes in this process fail beyond `limit` bytes, with EFBIG rather
// than the default signal, for as long as it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Without ignoring SIGXFSZ, a write past the limit would kill the process instead of failing
    // with EFBIG.
    previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    // Only the soft limit is lowered, which lets the destructor raise it back to the saved value.
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Restores both the size limit and the previous SIGXFSZ handler, so later tests write normally.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_handler_;
};

}  // namespace

TEST_CASE("a write that fails part-way leaves the previous content and no stray file") {
  test::TempDir dir;
  const fs::path log = dir / "2025-03-01.toml";
  test::write_text(log, "previous content\n");
  const auto storage = FileSystemStorage::at_path(dir.path());
  Result<void> written;
  {
    // The limit lives only for this one write: 64 bytes against a limit of 8 makes it fail
    // part-way.
    FileSizeLimit limit(8);
    written = run(storage.write_string(log, std::string(64, 'x')));
  }
  REQUIRE_FALSE(written);
  CHECK(written.error().message() == "Failed to write file: " + log.string());
  CHECK(test::read_text(log) == "previous content\n");
  // Only the original file remains, so nothing the failed write created was left behind.
  CHECK(names_in(dir.path()) == std::vector<std::string>{"2025-03-01.toml"});
}

TEST_CASE("writing through a symbolic link replaces the file it points to") {
  test::TempDir dir;
  fs::create_directory(dir / "real");
  test::write_text(dir / "real/config.toml", "old");
  fs::create_symlink("real/config.toml", dir / "link.toml");
  const auto storage = FileSystemStorage::at_path(dir.path());
  // The link stays a link, and the new content lands in the file it names.
  REQUIRE(run(storage.write_string(dir / "link.toml", "new")));
  CHECK(fs::is_symlink(dir / "link.toml"));
  CHECK(test::read_text(dir / "real/config.toml") == "new");
}

TEST_CASE("replacing a file keeps its permissions; a private file is the owner's only") {
  test::TempDir dir;
  const auto storage = FileSystemStorage::at_path(dir.path());
  test::write_text(dir / "shared.toml", "v1");
  fs::permissions(dir / "shared.toml", static_cast<fs::perms>(0640));
  REQUIRE(run(storage.write_string(dir / "shared.toml", "v2")));
  // Replacing the 0640 file keeps 0640.
  CHECK(permissions_of(dir / "shared.toml") == 0640);

  test::write_text(dir / "id_work", "readable by all");
  fs::permissions(dir / "id_work", static_cast<fs::perms>(0644));
  // A private write creates the missing keys directory, and over an existing 0644 file it still
  // ends with 0600.
  REQUIRE(run(storage.write_private_string(dir / "keys/id_work", "secret")));
  REQUIRE(run(storage.write_private_string(dir / "id_work", "secret")));
  CHECK(permissions_of(dir / "keys/id_work") == 0600);
  CHECK(permissions_of(dir / "id_work") == 0600);
  CHECK(test::read_text(dir / "id_work") == "secret");
}

TEST_CASE("the ledger location comes from DREV_DIR, else the home directory") {
  const char* saved_drev = std::getenv("DREV_DIR");
  const char* saved_home = std::getenv("HOME");
  const std::string drev_backup = saved_drev ? saved_drev : "";
  const std::string home_backup = saved_home ? saved_home : "";

  ::setenv("DREV_DIR", "relative/ledger", 1);
  // A relative DREV_DIR is returned as given, not made absolute.
  CHECK(FileSystemStorage::get_drev_dir() == Path("relative/ledger"));
  ::setenv("DREV_DIR", "\xff\xfe", 1);  // not Unicode: ignored
  ::setenv("HOME", "/home/u", 1);
  // With DREV_DIR ignored, the location falls back to .drev under HOME.
  CHECK(FileSystemStorage::get_drev_dir() == Path("/home/u/.drev"));
  // new_ needs the directory to exist; here it does not, and the message suggests drev init.
  const auto missing = FileSystemStorage::new_();
  REQUIRE_FALSE(missing);
  CHECK(missing.error().message() ==
        "No drev directory found at /home/u/.drev. Run 'drev init' to create one.");

  // Restores each variable, or unsets it when it was absent before.
  saved_drev ? ::setenv("DREV_DIR", drev_backup.c_str(), 1) : ::unsetenv("DREV_DIR");
  saved_home ? ::setenv("HOME", home_backup.c_str(), 1) : ::unsetenv("HOME");
}

TEST_CASE("reading text that is not UTF-8 is a read failure") {
  test::TempDir dir;
  test::write_text(dir / "bad.toml", "ok \xC3\x28");
  const auto storage = FileSystemStorage::at_path(dir.path());
  const auto text = run(storage.read_string(dir / "bad.toml"));
  REQUIRE_FALSE(text);
  CHECK(text.error().message() == "Failed to read file: " + (dir / "bad.toml").string());
  // The same file read as raw bytes succeeds: 3 bytes for 'ok ' plus the 2 that follow make 5.
  CHECK(run(storage.read_bytes(dir / "bad.toml"))->size() == 5);
}

TEST_CASE("init over an initialised ledger keeps its files and writes the default config") {
  test::TempDir dir;
  const auto storage = FileSystemStorage::at_path(dir.path());
  REQUIRE(run(storage.init()));
  const std::string default_config = test::read_text(storage.config_file());
  test::write_text(storage.config_file(), "timezone = \"Asia/Tokyo\"\n");
  test::write_text(storage.log_file_path(date::year{2025} / 3 / 5), "kept");
  // A second init rewrites config.toml to the default, dropping the hand-written zone, while files
  // under logs are kept.
  REQUIRE(run(storage.init()));
  CHECK(test::read_text(storage.config_file()) == default_config);
  CHECK(test::read_text(dir / "logs/2025-03-05.toml") == "kept");
}

TEST_CASE("init stops at the first directory it cannot create, before the config") {
  test::TempDir dir;
  // A plain file named timesheets stands where that directory would go.
  test::write_text(dir / "timesheets", "a file in the way");
  const auto storage = FileSystemStorage::at_path(dir.path());
  const auto initialised = run(storage.init());
  REQUIRE_FALSE(initialised);
  CHECK(initialised.error().message() ==
        "Failed to create directory: " + (dir / "timesheets").string());
  // logs and plans were made before timesheets failed, and nothing was created after it, no config
  // file either.
  CHECK(names_in(dir.path()) == std::vector<std::string>{"logs", "plans", "timesheets"});
}

}  // namespace drev

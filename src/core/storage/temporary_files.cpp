/*
 * Names temporary files written beside a target and cleans them up. temporary_name_beside builds
 * ".<name>.<10 random characters>.tmp" in the target's directory, and is_temporary_name recognizes
 * exactly that shape. remove_stale_temporaries deletes such regular files older than a given age,
 * going down a given number of directory levels. Directories that cannot be opened and entries
 * that cannot be inspected are skipped without an error.
 */
#include "core/storage/temporary_files.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>
#include <string>

#include "core/base/text.hpp"

namespace drev {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 10;
constexpr std::string_view kExtension = ".tmp";

std::string random_suffix() {
  thread_local std::random_device source;
  std::string suffix;
  // Each character is a random_device value modulo the 36 letters and digits.
  for (std::size_t i = 0; i < kSuffixLength; ++i) suffix += kAlphabet[source() % kAlphabet.size()];
  return suffix;
}

using Directory = std::unique_ptr<DIR, int (*)(DIR*)>;

// Calls `visit(name, is_directory)` for each entry of `dir` but "." and "..".
template <class Visit>
void for_each_entry(const fs::path& dir, Visit visit) {
  const Directory stream(::opendir(dir.c_str()), ::closedir);
  if (!stream) return;
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // DT_UNKNOWN counts as a possible directory, since some file systems leave d_type unset. A
    // non-directory then fails opendir and is skipped.
    visit(name, entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN);
  }
}

void remove_stale_in(const fs::path& dir, std::time_t before) {
  for_each_entry(dir, [&](std::string_view name, bool) {
    if (!is_temporary_name(name)) return;
    const fs::path path = dir / name;
    struct stat info {};
    // lstat, so links and other non-regular entries are never unlinked, even when they have a
    // temporary's name.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    // Only files strictly older than the cutoff are removed; a failed unlink is ignored.
    if (info.st_mtime < before) ::unlink(path.c_str());
  });
}

}  // namespace

fs::path temporary_name_beside(const fs::path& target) {
  return target.parent_path() /
         cat(".", target.filename().native(), ".", random_suffix(), kExtension);
}

bool is_temporary_name(std::string_view name) {
  // "." + at least one character + "." + suffix + ".tmp"
  constexpr std::size_t kTail = 1 + kSuffixLength + kExtension.size();
  // The shortest name accepted is 17 characters, such as ".a.abcdefghij.tmp".
  if (name.size() < 2 + kTail || !name.starts_with('.') || !name.ends_with(kExtension)) {
    return false;
  }
  // The tail is the '.' and the 10 suffix characters just before ".tmp".
  const std::string_view tail = name.substr(name.size() - kTail, 1 + kSuffixLength);
  return tail.front() == '.' && std::all_of(tail.begin() + 1, tail.end(), [](char c) {
           return kAlphabet.find(c) != std::string_view::npos;
         });
}

void remove_stale_temporaries(const fs::path& dir, std::chrono::seconds age, int depth) {
  // The cutoff is in seconds since the epoch, and each recursive call computes it again from the
  // current time.
  const std::time_t before = std::time(nullptr) - static_cast<std::time_t>(age.count());
  remove_stale_in(dir, before);
  // A depth of 0 cleans only `dir`, and a depth of 1 cleans its sub-directories as well.
  if (depth <= 0) return;
  for_each_entry(dir, [&](std::string_view name, bool maybe_directory) {
    if (maybe_directory) remove_stale_temporaries(dir / name, age, depth - 1);
  });
}

}  // namespace drev

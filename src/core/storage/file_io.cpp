#include "core/storage/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "core/base/text.hpp"
#include "core/base/utf8.hpp"
#include "core/storage/file_size_limit.hpp"
#include "core/storage/temporary_files.hpp"

namespace drev {

namespace fs = std::filesystem;

namespace {

Error last_os_error() {
  return os_error(errno);
}

// The system calls end a path at its first NUL byte, so such a path would
// reach another file than the one it names; it names none.
bool has_nul(const fs::path& path) {
  return path.native().find('\0') != std::string::npos;
}

Result<void> refuse_nul(const fs::path& path) {
  if (has_nul(path)) return fail("the path contains a NUL byte");
  return {};
}

// Closes a descriptor on scope exit unless it was closed explicitly.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  Result<void> close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(last_os_error());
    return {};
  }

 private:
  int fd_;
};

Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

// The file a chain of symbolic links ends at (which need not exist yet).
Result<fs::path> follow_links(fs::path path) {
  constexpr int kMaxLinks = 40;  // the kernel's own limit
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return fail(Error(error.message()));
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return fail(os_error(ELOOP));
}

// A new temporary beside `target`, named as temporary_name_beside makes them.
struct TemporaryFile {
  fs::path path;
  int fd;
};

Result<TemporaryFile> create_temporary_beside(const fs::path& target, mode_t mode) {
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const fs::path candidate = temporary_name_beside(target);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return TemporaryFile{candidate, fd};
    if (errno != EEXIST) return fail(last_os_error());
  }
  return fail(os_error(EEXIST));
}

// A replaced file keeps the permissions and owner of the one it replaces,
// as it would when overwritten in place. Best effort: failing to copy them
// does not lose data.
void keep_attributes(int fd, const fs::path& target) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return;
  [[maybe_unused]] const int owner = ::fchown(fd, existing.st_uid, existing.st_gid);
  [[maybe_unused]] const int mode = ::fchmod(fd, existing.st_mode & 0777);
}

Result<void> fill(FileDescriptor& file, std::string_view data) {
  DREV_CHECK(write_all(file.get(), data));
  if (::fsync(file.get()) != 0) return fail(last_os_error());
  return {};
}

Result<void> fill_and_rename(FileDescriptor& file, const fs::path& temporary,
                             const fs::path& target, std::string_view data) {
  DREV_CHECK(fill(file, data));
  DREV_CHECK(file.close());
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(last_os_error());
  return {};
}

// The complete file behind `file` given a temporary name beside `target`;
// nothing when it cannot be linked (no /proc, say).
std::optional<fs::path> link_beside(const FileDescriptor& file, const fs::path& target) {
  const std::string self = cat("/proc/self/fd/", file.get());
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    fs::path candidate = temporary_name_beside(target);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return candidate;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Replaces the target through an unnamed file (O_TMPFILE) that gets a name
// only once its data is complete, so a writer killed meanwhile leaves
// nothing behind. Nothing when the file system has no unnamed files or the
// file cannot be named; the caller then writes a named temporary.
std::optional<Result<void>> replace_through_unnamed(const fs::path& target, std::string_view data,
                                                    mode_t mode, FileAccess access) {
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  FileDescriptor file(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (file.get() < 0) return std::nullopt;
  if (access == FileAccess::kept) keep_attributes(file.get(), target);
  if (auto filled = fill(file, data); !filled) return filled;
  const std::optional<fs::path> named = link_beside(file, target);
  if (!named) return std::nullopt;
  // Renamed at once: the name is visible only between these two calls.
  if (::rename(named->c_str(), target.c_str()) != 0) {
    const Error error = last_os_error();
    ::unlink(named->c_str());
    return fail(error);
  }
  return file.close();
}

}  // namespace

Error os_error(int number) {
  return Error(std::error_code(number, std::system_category()).message());
}

std::string display_path(const fs::path& path) {
  return lossy_utf8(path.native());
}

Result<std::string> read_whole_file(const fs::path& path) {
  DREV_CHECK(refuse_nul(path));
  // Without blocking: a pipe or a device in place of a file would wait for a
  // writer for ever. Only a regular file (or a directory, whose read fails
  // with its own reason) is read.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return fail(last_os_error());
  std::string content;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(last_os_error());
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return fail("not a regular file");
  const auto size = static_cast<size_t>(std::max<off_t>(info.st_size, 0));
  DREV_CHECK(check_ledger_file_size(size));
  content.reserve(size);
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    if (got == 0) return content;
    content.append(buffer, static_cast<size_t>(got));
    // Files that report no size, or grow while read, are held to it as well.
    DREV_CHECK(check_ledger_file_size(content.size()));
  }
}

Result<void> replace_file(const fs::path& path, std::string_view data, FileAccess access) {
  DREV_CHECK(refuse_nul(path));
  DREV_CHECK(check_ledger_data_size(data.size()));
  const fs::path target = DREV_TRY(follow_links(path));
  const mode_t mode = access == FileAccess::owner_only ? 0600 : 0666;
  if (auto replaced = replace_through_unnamed(target, data, mode, access)) return *replaced;
  TemporaryFile temporary = DREV_TRY(create_temporary_beside(target, mode));
  FileDescriptor file(temporary.fd);
  if (access == FileAccess::kept) keep_attributes(file.get(), target);
  auto replaced = fill_and_rename(file, temporary.path, target, data);
  if (!replaced) ::unlink(temporary.path.c_str());
  return replaced;
}

Result<void> remove_file(const fs::path& path) {
  DREV_CHECK(refuse_nul(path));
  if (::unlink(path.c_str()) != 0) return fail(last_os_error());
  return {};
}

Result<void> make_directories(const fs::path& path) {
  DREV_CHECK(refuse_nul(path));
  std::error_code error;
  fs::create_directories(path, error);
  if (error) return fail(Error(error.message()));
  return {};
}

Result<void> make_private_directories(const fs::path& path) {
  DREV_CHECK(make_directories(path));
  if (::chmod(path.c_str(), 0700) != 0) return fail(last_os_error());
  return {};
}

bool file_readable_by_others(const fs::path& path) {
  struct stat info {};
  if (has_nul(path) || ::stat(path.c_str(), &info) != 0) return false;
  return (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

bool path_exists(const fs::path& path) {
  struct stat info {};
  return !has_nul(path) && ::stat(path.c_str(), &info) == 0;
}

bool same_file(const fs::path& a, const fs::path& b) {
  struct stat first {};
  struct stat second {};
  if (has_nul(a) || has_nul(b)) return false;
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace drev

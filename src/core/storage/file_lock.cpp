#include "core/storage/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/storage/file_io.hpp"

namespace drev {

Result<FileLock> FileLock::acquire(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) {
    return fail("the path contains a NUL byte");
  }
  int fd = -1;
  do {
    // Read access is enough to lock, so a read-only lock file still works.
    // Without blocking: a FIFO put in its place would wait for a writer.
    fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(os_error(errno));
  FileLock lock(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(os_error(errno));
  if (!S_ISREG(info.st_mode)) return fail("the lock file is not a regular file");
  // A signal may interrupt the wait; the lock is still wanted.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return fail(os_error(errno));
  }
  return lock;
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  // Unlocking explicitly frees the lock even if a forked child still shares
  // the descriptor; closing alone would not.
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

}  // namespace drev

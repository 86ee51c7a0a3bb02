#pragma once

#include <filesystem>

#include "core/base/error.hpp"

namespace drev {

// An exclusive advisory lock (flock) on a file, held until the object goes.
// Such locks exclude each other across processes and across separate opens
// within one process.
class FileLock {
 public:
  // Opens `path`, creating it readable by its owner alone when missing, and
  // waits until the lock is granted. Blocks: call it on the blocking pool.
  static Result<FileLock> acquire(const std::filesystem::path& path);

  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}

  int fd_;
};

}  // namespace drev

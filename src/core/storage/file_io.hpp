#pragma once

// Blocking file-system primitives. Failures carry the operating system's
// message; callers add what they were doing.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace drev {

// The operating system's message for the error number `number`.
Error os_error(int number);

// The path as text, invalid UTF-8 replaced.
std::string display_path(const std::filesystem::path& path);

// The content of a regular file; larger files than a ledger file may be are
// refused (file_size_limit.hpp).
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Who may read a replaced file.
enum class FileAccess {
  kept,        // as the replaced file allowed, or the usual default for a new one
  owner_only,  // the owner alone, from the first byte written
};

// Replaces the file at `path` (or, for a symbolic link, the file it leads to)
// so that readers see the old content or the new one, never a mix: the data
// goes to a temporary file in the same directory that is then renamed over
// the target. On failure the target is untouched and the temporary removed.
Result<void> replace_file(const std::filesystem::path& path, std::string_view data,
                          FileAccess access);

Result<void> remove_file(const std::filesystem::path& path);

Result<void> make_directories(const std::filesystem::path& path);
// make_directories, then the last directory limited to its owner (0700), also
// when it was already there.
Result<void> make_private_directories(const std::filesystem::path& path);

// Whether the file's group or other users may read it, following links.
bool file_readable_by_others(const std::filesystem::path& path);

// Whether the path's metadata can be read, following links.
bool path_exists(const std::filesystem::path& path);

// Whether both paths lead to the same existing file, however they are
// written; false when either cannot be inspected.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace drev

#pragma once

// The hidden temporary files that replacing a file writes beside it, and the
// removal of those that writers killed mid-write left behind.

#include <chrono>
#include <filesystem>
#include <string_view>

namespace drev {

// ".<name of target>.<10 random letters or digits>.tmp" beside `target`:
// hidden and ending in ".tmp", so neither the ledger's listings nor the change
// watcher take it for a ledger file.
std::filesystem::path temporary_name_beside(const std::filesystem::path& target);

// Whether `name` is a file name that temporary_name_beside makes.
bool is_temporary_name(std::string_view name);

// Removes the regular files named like temporaries whose last change is
// older than `age`, in `dir` and in the directories up to `depth` levels
// below it. Best effort: what cannot be read or removed stays.
void remove_stale_temporaries(const std::filesystem::path& dir, std::chrono::seconds age,
                              int depth);

}  // namespace drev

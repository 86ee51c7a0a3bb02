#pragma once

#include <filesystem>
#include <memory>

#include "core/base/error.hpp"
#include "core/storage/event_channel.hpp"

namespace drev {

// Events a watched ledger's channel keeps for a receiver that falls behind.
inline constexpr std::size_t kEventChannelCapacity = 100;

// Watches the `logs` and `plans` directories of the ledger at `root` (those
// that exist now) and returns the handle of a new channel of their change
// events. The first call starts the process-wide watcher and its thread;
// watches and channels then stay for the life of the process.
Result<std::shared_ptr<EventStreamHandle>> spawn_filesystem_watcher(
    const std::filesystem::path& root);

}  // namespace drev

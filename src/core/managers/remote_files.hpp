#pragma once

// The remote files of a ledger, read one by one.

#include <vector>

#include "core/models/remote.hpp"
#include "core/runtime/task.hpp"
#include "core/storage/storage.hpp"

namespace drev {

// The remote files, in listing order.
Task<std::vector<Path>> list_remote_files(const Storage& storage);
// One remote file read and parsed; the messages name the file.
Task<Remote> read_remote_file(const Storage& storage, Path path);
// Every remote file, in listing order; one bad file fails the whole call.
Task<std::vector<Remote>> read_remote_configs(const Storage& storage);

}  // namespace drev

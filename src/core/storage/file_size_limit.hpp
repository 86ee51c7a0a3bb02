#pragma once

// The most a ledger file may hold. Readers build several times a file's size
// in memory, so a huge or endless file planted in the ledger is refused
// before it is read rather than exhausting memory; real logs, plans and
// timesheets are thousands of times smaller. Writers are held to the same
// limit, so that nothing is written that could not be read back.

#include <cstddef>

#include "core/base/error.hpp"

namespace drev {

inline constexpr std::size_t kMaxLedgerFileSize = std::size_t{16} << 20;

// Fails with "the file is larger than 16 MiB, ..." when `size` is over the limit.
Result<void> check_ledger_file_size(std::size_t size);
// Fails with "the data to write is larger than 16 MiB, ..." when `size` is over the limit.
Result<void> check_ledger_data_size(std::size_t size);

}  // namespace drev

#include "core/storage/file_size_limit.hpp"

#include <string>

namespace drev {

Result<void> check_ledger_file_size(std::size_t size) {
  if (size <= kMaxLedgerFileSize) return {};
  return fail(Error("the file is larger than " + std::to_string(kMaxLedgerFileSize >> 20) +
                    " MiB, the most a ledger file may hold"));
}

}  // namespace drev

/*
 * Both checks share check_size, which accepts sizes up to and including the limit and builds the
 * failure from the caller's subject. The limit is shown in MiB by shifting right 20 bits, which
 * gives 16.
 */
#include "core/storage/file_size_limit.hpp"

#include <string>
#include <string_view>

namespace drev {

namespace {

Result<void> check_size(std::string_view what, std::size_t size) {
  if (size <= kMaxLedgerFileSize) return {};
  return fail(Error(std::string(what) + " larger than " +
                    std::to_string(kMaxLedgerFileSize >> 20) +
                    " MiB, the most a ledger file may hold"));
}

}  // namespace

Result<void> check_ledger_file_size(std::size_t size) { return check_size("the file is", size); }

Result<void> check_ledger_data_size(std::size_t size) {
  return check_size("the data to write is", size);
}

}  // namespace drev

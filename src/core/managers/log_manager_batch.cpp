// Reading many days' logs side by side.

#include <algorithm>
#include <span>
#include <thread>

#include "core/managers/log_day_file.hpp"
#include "core/managers/log_manager.hpp"
#include "core/runtime/gather.hpp"
#include "core/runtime/run_blocking.hpp"

namespace drev {

namespace {

using StoredLogs = std::vector<Result<std::optional<Log>>>;

// The stored logs of `dates`, read and parsed one after another on this thread.
StoredLogs read_in_place(const Storage& storage, std::span<const Date> dates) {
  StoredLogs logs;
  logs.reserve(dates.size());
  for (const Date date : dates) logs.push_back(read_day_in_place(storage, date, true));
  return logs;
}

// One blocking job per run of dates: the reads of a year of logs cost less
// than handing each file to a thread of its own.
Task<StoredLogs> read_run_in_place(std::shared_ptr<Storage> storage, std::vector<Date> dates) {
  auto job = [storage = std::move(storage), dates = std::move(dates)] {
    return read_in_place(*storage, dates);
  };
  co_return co_await run_blocking(std::move(job));
}

std::size_t run_count(std::size_t dates) {
  const std::size_t threads = std::max(1U, std::thread::hardware_concurrency());
  return std::min(dates, threads);
}

}  // namespace

asio::awaitable<StoredLogs> LogManager::read_stored_logs(std::vector<Date> dates) const {
  if (!storage_->reads_in_place()) {
    std::vector<Task<std::optional<Log>>> reads;
    reads.reserve(dates.size());
    for (Date date : dates) reads.push_back(read_stored_log(date, true));
    co_return co_await gather(std::move(reads));
  }
  const std::size_t runs = run_count(dates.size());
  std::vector<Task<StoredLogs>> jobs;
  jobs.reserve(runs);
  for (std::size_t run = 0; run < runs; ++run) {
    const auto first = dates.begin() + static_cast<std::ptrdiff_t>(dates.size() * run / runs);
    const auto last = dates.begin() + static_cast<std::ptrdiff_t>(dates.size() * (run + 1) / runs);
    jobs.push_back(read_run_in_place(storage_, std::vector<Date>(first, last)));
  }
  std::vector<Result<StoredLogs>> outcomes = co_await gather(std::move(jobs));
  StoredLogs logs;
  logs.reserve(dates.size());
  for (std::size_t run = 0; run < runs; ++run) {
    const std::size_t size = dates.size() * (run + 1) / runs - dates.size() * run / runs;
    if (!outcomes[run]) {
      // The job never ran: every date of its run fails with its reason.
      for (std::size_t i = 0; i < size; ++i) logs.emplace_back(fail(outcomes[run].error()));
      continue;
    }
    std::move(outcomes[run]->begin(), outcomes[run]->end(), std::back_inserter(logs));
  }
  co_return logs;
}

}  // namespace drev

/*
 * Checks LogManager through a Workspace on a temporary directory: empty logs for days without
 * files, carrying an open session of yesterday over midnight (including days with clock changes
 * and files in other zones), what a failed write leaves on disk, starting and stopping sessions,
 * date checks before writing, listing, deleting, raw text, field statistics and replacement,
 * reading many days in parallel, and a manager that outlives its workspace. WatchedStorage passes
 * every call to a FileSystemStorage, counts write_string calls and can refuse one chosen call.
 * LogLedger owns the directory, that storage and a workspace with a given zone and clock, and
 * offers helpers that write log and plan files directly.
 */
#include "core/managers/log_manager.hpp"

#include <doctest/doctest.h>

#include <filesystem>

#include "core/base/text.hpp"
#include "core/base/time_parse.hpp"
#include "core/storage/file_system_storage.hpp"
#include "core/workspace/workspace.hpp"
#include "run_task.hpp"
#include "temp_dir.hpp"

namespace drev {

namespace {

using test::run;

// A directory storage that counts its writes and can refuse one of them.
class WatchedStorage final : public Storage {
 public:
  explicit WatchedStorage(Path base) : inner_(FileSystemStorage::at_path(std::move(base))) {}

  int writes = 0;
  // Compared after the count is raised, so 2 refuses the second write_string and lets every other
  // one through.
  int failing_write = 0;  // 1 for the first write, ...; 0 for none

  Path base_dir() const override { return inner_.base_dir(); }
  Task<Bytes> read_bytes(Path path) const override { return inner_.read_bytes(path); }
  Task<std::string> read_string(Path path) const override { return inner_.read_string(path); }
  Task<void> write_bytes(Path path, Bytes data) const override {
    return inner_.write_bytes(path, data);
  }
  Task<void> write_string(Path path, std::string text) const override {
    // The overrides are const, but counting has to change the object, hence the cast. Only
    // write_string is counted; write_bytes passes straight through.
    auto* self = const_cast<WatchedStorage*>(this);
    if (++self->writes == failing_write) return refused(path);
    return inner_.write_string(std::move(path), std::move(text));
  }
  Task<void> delete_file(Path path) const override { return inner_.delete_file(path); }
  bool exists(const Path& path) const override { return inner_.exists(path); }
  Task<void> create_dir_all(Path path) const override { return inner_.create_dir_all(path); }
  Task<std::vector<Path>> list_files(Path dir, std::string pattern) const override {
    return inner_.list_files(std::move(dir), std::move(pattern));
  }

 private:
  // Fails with a message naming the path and touches no file.
  static Task<void> refused(Path path) { co_return fail(cat("disk full: ", path.string())); }

  FileSystemStorage inner_;
};

// A ledger in `zone` with its workspace and log manager.
class LogLedger {
 public:
  // The clock defaults to the real time; the tests that need a particular day pass a fixed one.
  explicit LogLedger(const char* zone = "Europe/London", Clock clock = now_instant)
      : storage_(std::make_shared<WatchedStorage>(dir_.path())),
        workspace_(Workspace::create(Config{*Zone::find(zone), {}}, storage_, {}, clock)) {
    // The log and plan directories are created up front so the tests can write files into them
    // directly.
    std::filesystem::create_directories(storage_->log_dir());
    std::filesystem::create_directories(storage_->plan_dir());
  }

  const LogManager& logs() const { return *workspace_->logs(); }
  WatchedStorage& storage() { return *storage_; }
  Date today() const { return workspace_->today(); }
  // Subtracting whole days from sys_days also handles month and year boundaries.
  Date yesterday() const { return Date{date::sys_days{today()} - date::days{1}}; }
  ZonedDateTime now() const { return workspace_->now(); }

  // The zone written into the header can differ from the ledger's own zone.
  void write(Date date, const std::string& sessions, const char* zone = "Europe/London") const {
    test::write_text(storage_->log_file_path(date),
                     cat("date = \"", format_date(date), "\"\ntimezone = \"", zone, "\"\n",
                         sessions));
  }
  std::string text(Date date) const { return test::read_text(storage_->log_file_path(date)); }
  bool has(Date date) const { return std::filesystem::exists(storage_->log_file_path(date)); }
  // The plan file has source "work", so its tracker keys are seen as "work:<key>", as in work:a
  // below.
  void plan(const std::string& body) const {
    test::write_text(storage_->plan_dir() / "work.20000101.toml",
                     "source = \"work\"\nvalid_from = \"2000-01-01\"\n" + body);
  }

 private:
  // Declared before storage_, so the directory exists before the storage initializer reads its
  // path; reordering these members would break that.
  test::TempDir dir_;
  std::shared_ptr<WatchedStorage> storage_;
  std::shared_ptr<Workspace> workspace_;
};

template <class T>
T ok(Result<T> result) {
  if (!result) FAIL(result.error().chain());
  // For Result<void> there is nothing to return, so only the error check runs.
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

std::string error_of(auto result) {
  REQUIRE_FALSE(result.has_value());
  return result.error().message();
}

// An open session, with no end, starting at 17:00 with a title, a tracker and a note, so the test
// can check that all of them carry over.
const std::string kOpenAtFive =
    "[[session]]\nstart = \"17:00\"\ntitle = \"Deploy\"\ntrackers = [\"work:1\"]\nnote = \"n\"\n";

}  // namespace

TEST_CASE("a day without a file has an empty log, and nothing is written") {
  LogLedger ledger;
  const Date past{date::year{2020}, date::month{2}, date::day{29}};
  const Log log = ok(run(ledger.logs().get_log(past)));
  CHECK(log.timeline.empty());
  CHECK(log.date == past);
  CHECK(log.timezone.name() == "Europe/London");
  // Reading a day that has no file must not create one.
  CHECK(ledger.storage().writes == 0);
}

TEST_CASE("an open session of yesterday is closed at 23:59 and continued at midnight") {
  LogLedger ledger;
  ledger.write(ledger.yesterday(), kOpenAtFive);
  const Log today = ok(run(ledger.logs().get_log(ledger.today())));
  REQUIRE(today.timeline.size() == 1);
  const Session& continued = today.timeline[0];
  CHECK(continued.title == "Deploy");
  CHECK(continued.trackers == std::vector<std::string>{"work:1"});
  CHECK(continued.note == "n");
  CHECK(continued.is_open());
  CHECK(continued.start.local() == LocalTime{date::local_days{ledger.today()}});
  // Two writes: today's continuation and yesterday's closed session. The test on a failed second
  // write shows that yesterday's is the second.
  CHECK(ledger.storage().writes == 2);
  const Log closed = *Log::from_log_file(ledger.text(ledger.yesterday()));
  REQUIRE(closed.timeline.size() == 1);
  // The closed session ends at 23:59 and the continuation starts at midnight, leaving a one-minute
  // gap.
  CHECK(format_local(closed.timeline[0].end->local(), ' ').ends_with(" 23:59:00"));
  // The second read only reads.
  CHECK(ok(run(ledger.logs().get_log(ledger.today()))).timeline == today.timeline);
  // Yesterday is now closed, so the second read finds nothing to carry over and writes nothing.
  CHECK(ledger.storage().writes == 2);
}

TEST_CASE("continuation over clock changes: the day's own midnight, or where the day begins") {
  struct Case {
    const char* zone;
    const char* today;  // the workspace's date; yesterday or today has a clock change
    const char* first_instant;  // of today, in UTC
  };
  const Case cases[] = {
      {"Europe/London", "2025-03-31", "2025-03-30T23:00:00Z"},  // yesterday lost an hour
      {"Europe/London", "2025-10-27", "2025-10-27T00:00:00Z"},  // yesterday had one twice
      {"America/Santiago", "2024-09-08", "2024-09-08T04:00:00Z"},  // no midnight today
  };
  for (const Case& c : cases) {
    CAPTURE(c.zone);
    const Instant first = parse_rfc3339(c.first_instant)->instant;
    // The clock is fixed nine hours after today's first instant, so today lies on the far side of
    // the clock change.
    LogLedger ledger(c.zone, [first] { return first + std::chrono::hours{9}; });
    ledger.write(ledger.yesterday(), kOpenAtFive, c.zone);
    const Log today = ok(run(ledger.logs().get_log(ledger.today())));
    CHECK(format_date(ledger.today()) == c.today);
    // The continuation starts at today's first instant: midnight where it exists, otherwise the
    // moment the day actually begins.
    CHECK(today.timeline.at(0).start.instant == first);
    const Log closed = *Log::from_log_file(ledger.text(ledger.yesterday()));
    // The closing time is always 23:59 local on yesterday, even when yesterday lost or repeated an
    // hour.
    CHECK(format_local(closed.timeline.at(0).end->local(), ' ') ==
          format_date(ledger.yesterday()) + " 23:59:00");
  }
}

TEST_CASE("nothing is carried over from a closed or missing yesterday") {
  for (const bool closed : {true, false}) {
    CAPTURE(closed);
    LogLedger ledger;
    // A closed session, from 17:00 to 18:00, leaves nothing open to carry over, just as a missing
    // file does.
    if (closed) ledger.write(ledger.yesterday(), kOpenAtFive + "end = \"18:00\"\n");
    CHECK(ok(run(ledger.logs().get_log(ledger.today()))).timeline.empty());
    CHECK(ledger.storage().writes == 0);
    CHECK_FALSE(ledger.has(ledger.today()));
  }
}

TEST_CASE("a failed second write of the continuation loses no running session") {
  LogLedger ledger;
  ledger.write(ledger.yesterday(), kOpenAtFive);
  // Refuses the second write, the one that would close yesterday's session.
  ledger.storage().failing_write = 2;
  CHECK(error_of(run(ledger.logs().get_log(ledger.today())))
            .starts_with("Failed to write log for " + format_date(ledger.yesterday())));
  // Today's continued session is on disk; yesterday's is still open there.
  CHECK(Log::from_log_file(ledger.text(ledger.today()))->timeline.at(0).is_open());
  CHECK(Log::from_log_file(ledger.text(ledger.yesterday()))->timeline.at(0).is_open());
}

TEST_CASE("starting a session checks the clock and the day's trackers") {
  LogLedger ledger;
  ledger.plan("[trackers]\na = \"A\"\n");
  const ZonedDateTime now = ledger.now();
  // Five minutes ahead of the workspace clock, which counts as the future.
  const ZonedDateTime later{now.instant + std::chrono::minutes{5}, now.zone};
  CHECK(error_of(run(ledger.logs().start_session({.title = "x"}, later)))
            .starts_with("Cannot start session in the future: "));
  // work:a is in the plan and work:b is not; the error names work:b only once, even though it was
  // given twice.
  CHECK(error_of(run(ledger.logs().start_session({.trackers = {"work:a", "work:b", "work:b"}},
                                                  now))) ==
        "Tracker work:b not found in today's plan");
  ok(run(ledger.logs().start_session({.title = "one", .trackers = {"work:a"}}, now)));
  ok(run(ledger.logs().start_session({.title = "two"}, now)));
  const Log log = ok(run(ledger.logs().get_log(now.local_date())));
  REQUIRE(log.timeline.size() == 2);
  CHECK(log.active_sessions().size() == 2);
  // The tracker's name from the plan is written next to it as a comment.
  CHECK(ledger.text(now.local_date()).find("# A") != std::string::npos);
  ok(run(ledger.logs().stop_all_active_sessions()));
  // Once every session is stopped, a second stop has nothing left to stop and fails.
  CHECK(error_of(run(ledger.logs().stop_all_active_sessions())) == "No active session to stop");
  // Sessions are found by a prefix of their id; a prefix that matches no open session fails.
  CHECK(error_of(run(ledger.logs().stop_session("zz"))) ==
        "Session not found: no open session with id starting 'zz'");
}

TEST_CASE("a start given in another zone is filed under its date in the ledger's zone") {
  LogLedger ledger("UTC");
  const ZonedDateTime now = ledger.now();
  // An hour before now, given in Tokyo: the start is filed under the date it falls on in the
  // ledger's UTC zone, which may differ from its date in Tokyo.
  const ZonedDateTime in_tokyo{now.instant - std::chrono::hours{1}, *Zone::find("Asia/Tokyo")};
  ok(run(ledger.logs().start_session({.title = "far"}, in_tokyo)));
  const Date filed = ZonedDateTime{in_tokyo.instant, now.zone}.local_date();
  // The file keeps whole minutes.
  const Instant read_back = ok(run(ledger.logs().get_log(filed))).timeline.at(0).start.instant;
  // The start is stored to the minute, so it reads back floored to the minute.
  CHECK(read_back == std::chrono::floor<std::chrono::minutes>(in_tokyo.instant));
}

TEST_CASE("a log with a session on another date is refused and not written") {
  LogLedger ledger("UTC");
  const Date day{date::year{2025}, date::month{6}, date::day{2}};
  // Starts at 23:00 and ends two hours later, so the session ends on the next day.
  const ZonedDateTime start{date::sys_days{day} + std::chrono::hours{23}, Zone::utc()};
  Log log{.timeline = {Session::make("late", {}, {}, {}, {}, {}, start,
                                     ZonedDateTime{start.instant + std::chrono::hours{2},
                                                   Zone::utc()},
                                     {})},
          .date = day,
          .timezone = Zone::utc()};
  CHECK(error_of(run(ledger.logs().write_log(log, {}))).ends_with(
      "(\"late\") ends on 2025-06-03, not on the log's date 2025-06-02"));
  CHECK_FALSE(ledger.has(day));
}

TEST_CASE("log files: listing, deleting, raw text and statistics") {
  LogLedger ledger;
  const Date first{date::year{2025}, date::month{1}, date::day{5}};
  const Date second{date::year{2025}, date::month{1}, date::day{6}};
  ledger.write(second, "[[session]]\nstart = \"09:00\"\nend = \"10:00\"\nmode = \"deep\"\n"
                       "[[session]]\nstart = \"11:00\"\nend = \"12:00\"\nmode = \"deep\"\n");
  ledger.write(first, "[[session]]\nstart = \"09:00\"\nend = \"10:00\"\nmode = \"deep\"\n");
  // A log-directory file whose name is not a date must be ignored by the listing.
  test::write_text(ledger.storage().log_dir() / "notes.toml", "x");
  // Listed in date order, even though the later day was written first.
  CHECK(ok(run(ledger.logs().list_logs())) == std::vector<Date>{first, second});
  const FieldUsage usage = ok(run(ledger.logs().get_field_usage_stats("mode")));
  // Three sessions across two files use "deep".
  CHECK(usage.counts.at("deep") == 3);
  CHECK(usage.dates.at("deep") == std::set<Date>{first, second});
  // Only some fields have statistics; title is refused with a fixed message.
  CHECK(error_of(run(ledger.logs().get_field_usage_stats("title"))) == "Unsupported field: title");
  CHECK(ok(run(ledger.logs().replace_field_in_all_logs("mode", "deep", "flow", {}))) ==
        std::pair<std::size_t, std::size_t>{2, 3});
  ok(run(ledger.logs().delete_log(first)));
  // Deleting the same day a second time fails because the file is already gone.
  CHECK(error_of(run(ledger.logs().delete_log(first))) == "Log for 2025-01-05 does not exist");
  // The raw text is stored without any check, so the next get_log fails to parse it.
  ok(run(ledger.logs().write_log_raw(first, "not a log")));
  CHECK(ok(run(ledger.logs().read_log_raw(first))) == "not a log");
  CHECK(error_of(run(ledger.logs().get_log(first))) == "Failed to parse log file for 2025-01-05");
}

}  // namespace drev

namespace drev {

TEST_CASE("logs read side by side fail with the earliest bad day, as one by one would") {
  LogLedger ledger;
  std::vector<Date> days;
  for (unsigned day = 1; day <= 31; ++day) {
    const Date date{date::year{2025}, date::month{1}, date::day{day}};
    days.push_back(date);
    // Days 3, 10, 17, 24 and 31 (day % 7 == 3) get a numeric start, which does not parse.
    ledger.write(date, day % 7 == 3 ? "[[session]]\nstart = 9\n"
                                    : "[[session]]\nstart = \"09:00\"\nend = \"10:00\"\n");
  }
  // With several bad days, the error names the earliest one, the 3rd, whatever order the parallel
  // reads finish in.
  CHECK(error_of(run(ledger.logs().get_logs(days))) == "Failed to parse log file for 2025-01-03");
  days.erase(std::remove_if(days.begin(), days.end(),
                            [](Date d) { return unsigned(d.day()) % 7 == 3; }),
             days.end());
  const std::vector<Log> logs = ok(run(ledger.logs().get_logs(days)));
  REQUIRE(logs.size() == days.size());
  // Results come back in the order of the days asked for.
  for (size_t i = 0; i < logs.size(); ++i) CHECK(logs[i].date == days[i]);
}

}  // namespace drev

namespace drev {

namespace {

// The workspace clock at `local` (YYYY-MM-DD HH:MM:SS) in `zone`.
Clock clock_at(const char* zone, const char* local) {
  // The fields are dereferenced without checks, so the text must match the format exactly.
  const auto fields = parse_fields(local, "%Y-%m-%d %H:%M:%S");
  const Date day{date::year{int(*fields->year)}, date::month{unsigned(*fields->month)},
                 date::day{unsigned(*fields->day)}};
  // The local time has to occur exactly once on that day in the zone; the clock it yields always
  // returns this one instant.
  const Instant at = *resolve_unique_on(day, int(*fields->hour), int(*fields->minute),
                                        int(*fields->second), *Zone::find(zone));
  return [at] { return at; };
}

}  // namespace

TEST_CASE("a day's file that holds another day's log is refused, not written elsewhere") {
  LogLedger ledger("UTC", clock_at("UTC", "2025-06-03 09:00:00"));
  const Date other{date::year{2025}, date::month{5}, date::day{1}};
  ledger.write(other, "[[session]]\nstart = \"09:00\"\nend = \"17:00\"\ntitle = \"keep\"\n", "UTC");
  const std::string kept = ledger.text(other);
  test::write_text(ledger.storage().log_file_path(ledger.yesterday()),
                   "date = \"2025-05-01\"\ntimezone = \"UTC\"\n[[session]]\nstart = \"20:00\"\n");
  CHECK(error_of(run(ledger.logs().get_log(ledger.today()))) ==
        "Log file for 2025-06-02 holds the log of 2025-05-01");
  // The other day's file is left untouched: the mismatched log is not written back, neither to its
  // own day nor anywhere else.
  CHECK(ledger.text(other) == kept);
  CHECK_FALSE(ledger.has(ledger.today()));
}

TEST_CASE("continuation splits at the ledger's midnight, whatever zone yesterday's file has") {
  struct Case {
    const char* ledger_zone;
    const char* file_zone;
    // The closing end is yesterday 23:59 in the ledger's zone, converted into the file's zone;
    // when that instant lands on a different date there, the write is refused.
    bool fits;  // whether the ledger's 23:59 still lies on yesterday in the file's zone
  };
  const Case cases[] = {
      {"Asia/Tokyo", "America/Los_Angeles", true},
      {"UTC", "Asia/Tokyo", false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.file_zone);
    LogLedger ledger(c.ledger_zone, clock_at(c.ledger_zone, "2025-06-03 09:00:00"));
    ledger.write(ledger.yesterday(), "[[session]]\nstart = \"01:00\"\ntitle = \"run\"\n",
                 c.file_zone);
    const std::string before = ledger.text(ledger.yesterday());
    const auto today = run(ledger.logs().get_log(ledger.today()));
    if (!c.fits) {
      CHECK(error_of(today).find("not on the log's date 2025-06-02") != std::string::npos);
      // Nothing is written on refusal: yesterday's text is unchanged and no file exists for today.
      CHECK(ledger.text(ledger.yesterday()) == before);
      CHECK_FALSE(ledger.has(ledger.today()));
      continue;
    }
    const Instant start = today->timeline.at(0).start.instant;
    const Instant end =
        ok(run(ledger.logs().get_log(ledger.yesterday()))).timeline.at(0).end->instant;
    // Counted in instants, the continuation starts exactly one minute after the closed session
    // ends.
    CHECK(start - end == std::chrono::minutes{1});
  }
}

TEST_CASE("a session begun yesterday is split at midnight at once and can be stopped today") {
  LogLedger ledger("UTC", clock_at("UTC", "2025-06-03 02:00:00"));
  ok(run(ledger.logs().start_session({.title = "morning"},
                                     ZonedDateTime{ledger.now().instant - std::chrono::hours{1},
                                                   Zone::utc()})));
  ok(run(ledger.logs().stop_all_active_sessions()));
  const ZonedDateTime late{ledger.now().instant - std::chrono::hours{4}, Zone::utc()};
  // Four hours before the clock lands on yesterday at 22:00, so this session is split at once:
  // closed at yesterday's 23:59 and continued open from today's midnight.
  ok(run(ledger.logs().start_session({.title = "retro"}, late)));
  const Log yesterday = ok(run(ledger.logs().get_log(ledger.yesterday())));
  CHECK(format_local(yesterday.timeline.at(0).end->local(), ' ') == "2025-06-02 23:59:00");
  const Log today = ok(run(ledger.logs().get_log(ledger.today())));
  REQUIRE(today.timeline.size() == 2);
  // The continuation starts at midnight, before "morning" at 01:00, so it comes first.
  CHECK(today.timeline[0].title == "retro");  // the file keeps sessions by start
  CHECK(today.timeline[0].is_open());
  CHECK(format_local(today.timeline[0].start.local(), ' ') == "2025-06-03 00:00:00");
  // The continued session can be stopped today like any other.
  ok(run(ledger.logs().stop_all_active_sessions()));
}

TEST_CASE("only the log names the manager writes are listed") {
  LogLedger ledger;
  for (const char* name : {"2026-1-2", "0000-01-01", "+2026-01-03", " 2026-01-06", "2026-01-07"}) {
    // Only the zero-padded name with a valid year is kept: an unpadded month, year zero, a sign or
    // a leading space all exclude a name.
    test::write_text(ledger.storage().log_dir() / (std::string(name) + ".toml"), "x");
  }
  CHECK(ok(run(ledger.logs().list_logs())) ==
        std::vector<Date>{Date{date::year{2026}, date::month{1}, date::day{7}}});
}

}  // namespace drev

namespace drev {

TEST_CASE("a log manager outliving its workspace fails cleanly where it needs it") {
  // Built with no storage; the only thing kept from it is its log manager.
  auto workspace = Workspace::create(Config{Zone::utc(), {}}, nullptr);
  const std::shared_ptr<LogManager> logs = workspace->logs();
  workspace.reset();
  // Once the workspace is gone, calls that need it fail with a fixed message instead of crashing.
  CHECK(error_of(run(logs->start_session({}, ZonedDateTime{now_instant(), Zone::utc()}))) ==
        "Workspace no longer available");
  CHECK(error_of(run(logs->stop_all_active_sessions())) == "Workspace no longer available");
}

}  // namespace drev

/*
 * Checks Log::from_log_file, which reads a TOML log file: the exact messages for missing or
 * malformed fields, the line reported with a syntax error, which array the sessions are taken
 * from, which keys and lines are ignored, the limits on dotted keys and nesting, and that every
 * prefix of a valid file either parses or fails with a message. The helper error_of requires a
 * failure and returns only its top message, while read fails the test with the whole error chain.
 */
#include <doctest/doctest.h>

#include <string>

#include "core/models/log.hpp"

namespace {

using drev::Log;

const std::string kHead = "date = \"2025-03-04\"\ntimezone = \"Europe/London\"\n";

std::string error_of(const std::string& text) {
  const auto log = Log::from_log_file(text);
  REQUIRE_FALSE(log.has_value());
  return log.error().message();
}

Log read(const std::string& text) {
  auto log = Log::from_log_file(text);
  // The whole chain goes into the failure, not just the top message, so the underlying cause can
  // be seen.
  if (!log) FAIL(log.error().chain());
  return *log;
}

std::string repeated(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

}  // namespace

TEST_CASE("log file reader errors carry their fixed messages") {
  struct Case {
    std::string text;
    std::string message;
  };
  // An unquoted date and a numeric timezone are both reported as missing rather than as the wrong
  // type. "24:00" gets past the time syntax and fails only when the datetime is formed, and that
  // message prints the hour and minute without padding. Seconds are refused. An empty start in a
  // later session fails just as one in the first would. An offset start on the clock's earliest
  // day falls out of range.
  const Case cases[] = {
      {"", "Missing 'date' field"},
      {"date = 2025-03-04\ntimezone = \"UTC\"", "Missing 'date' field"},
      {"date = \"2025/03/04\"\ntimezone = \"UTC\"", "input contains invalid characters"},
      {"date = \"2025-03-04\"", "Missing 'timezone' field"},
      {"date = \"2025-03-04\"\ntimezone = 1", "Missing 'timezone' field"},
      {"date = \"2025-03-04\"\ntimezone = \"Mars/Base\"",
       "Invalid timezone 'Mars/Base': 'Mars/Base' is not a valid timezone"},
      {kHead + "[[session]]\ntitle = \"x\"", "Missing 'start' field in session"},
      {kHead + "[[session]]\nstart = 900", "Missing 'start' field in session"},
      {kHead + "[[session]]\nstart = \"24:00\"", "Invalid datetime: 2025-03-04 24:0"},
      {kHead + "[[session]]\nstart = \"09:30:00\"", "Invalid time format: 09:30:00"},
      {kHead + "[[session]]\nstart = \"09:00\"\nend = \"x:1\"", "invalid digit found in string"},
      {kHead + "[[session]]\nstart = \"09:00\"\n[[session]]\nstart = \"\"",
       "Invalid time format: "},
      // A day beyond the clock's range (1678 to 2261) has no instants to read.
      {"date = \"9999-12-31\"\ntimezone = \"UTC\"\n[[session]]\nstart = \"09:00\"",
       "Invalid datetime: 9999-12-31 9:0"},
      {"date = \"0001-01-01\"\ntimezone = \"UTC\"\n[[session]]\nstart = \"09:00+0100\"",
       "input is out of range"},
  };
  for (const auto& c : cases) {
    CAPTURE(c.text);
    CHECK(error_of(c.text) == c.message);
  }
}

TEST_CASE("a syntax error is reported with its position") {
  const std::string message = error_of(kHead + "[[session]\nstart = \"09:00\"");
  CHECK(message.find("line 3") != std::string::npos);
}

TEST_CASE("sessions come from 'session', else from 'timeline'") {
  const std::string session = "[[session]]\nstart = \"09:00\"\n";
  const std::string timeline = "[[timeline]]\nstart = \"10:00\"\n[[timeline]]\nstart = \"11:00\"\n";
  // timeline is read only when there is no session key: with both present, the session entries
  // win.
  CHECK(read(kHead + timeline).timeline.size() == 2);
  CHECK(read(kHead + session + timeline).timeline.size() == 1);
  // A session key that is not an array of tables gives an empty timeline; it does not fall back to
  // timeline.
  CHECK(read(kHead + "session = \"none\"\n" + timeline).timeline.empty());
  // Entries of session that are not tables are skipped, so only the inline table becomes a
  // session.
  CHECK(read(kHead + "session = [1, {start = \"09:00\"}, \"x\"]").timeline.size() == 1);
}

TEST_CASE("comments, derived lines restored by hand and unknown keys are ignored") {
  // The version and extra keys are unknown, lines starting with "--" are derived lines, and the
  // line starting with "#" is a comment, so the note inside it must not be read.
  const Log log = read(kHead +
                       "version = \"9\"\n--date_format = \"HH:mm\"\n# note = \"x\"\n"
                       "[[session]]\nstart = \"09:00\"\n--duration = \"1 hour\"\nextra = 1\n");
  REQUIRE(log.timeline.size() == 1);
  CHECK_FALSE(log.timeline[0].note.has_value());
  CHECK(log.timezone.name() == "Europe/London");
}

TEST_CASE("a key of very many dotted parts fails instead of exhausting the stack") {
  const std::string deep = kHead + "a" + repeated(".a", 200000) + " = 1";
  CHECK(error_of(deep) ==
        "Too many dotted keys: more than 1000 dots between key parts (line 3, column 1)");
  // 100,000 unclosed brackets, and the same number of nested inline tables, must also fail with a
  // message about nesting rather than overflow the stack.
  CHECK(error_of("a = " + repeated("[", 100000)).find("nested") != std::string::npos);
  CHECK(error_of("a = " + repeated("{b = ", 100000)).find("nested") != std::string::npos);
}

TEST_CASE("dots inside strings and comments are not key parts") {
  const std::string dots = repeated(".", 5000);
  // The same 5,000 dots appear in a comment, a basic string, a literal string, a multi-line string
  // and a string behind an escaped quote. The newline right after the opening triple quote is
  // trimmed, as TOML requires, so role equals the dots exactly.
  const Log log = read(kHead + "# " + dots + "\n[[session]]\nstart = \"09:00\"\nnote = \"" + dots +
                       "\"\ntitle = '" + dots + "'\nrole = \"\"\"\n" + dots + "\"\"\"\n" +
                       "mode = \"\\\"" + dots + "\"\n");
  REQUIRE(log.timeline.size() == 1);
  CHECK(log.timeline[0].note == dots);
  CHECK(log.timeline[0].role == dots);
  CHECK(log.timeline[0].mode == "\"" + dots);
}

TEST_CASE("every truncation of a log file reads or fails cleanly") {
  // The text comes from a round trip through to_log_file with a name for tracker x:1, so it holds
  // what the writer really emits, including escaped quotes and tracker comments.
  const std::string text =
      read(kHead + "[[session]]\nstart = \"09:00\"\nend = \"10:00\"\ntitle = \"a \\\"b\\\"\"\n"
                   "trackers = [\n   \"x:1\", # one\n   \"y\",\n]\nreflection_score = 3\n")
          .to_log_file({{"x:1", "One"}})
          .value();
  // Every prefix is tried, from the empty text to the whole file, so a cut can land inside a
  // string, a comment, an array or a table header.
  for (size_t length = 0; length <= text.size(); ++length) {
    CAPTURE(length);
    const auto result = Log::from_log_file(std::string_view(text).substr(0, length));
    // A prefix may parse or fail, but a failure must carry a non-empty message.
    CHECK((result.has_value() || !result.error().message().empty()));
  }
}

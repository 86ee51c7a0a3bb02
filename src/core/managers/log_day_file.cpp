/*
 * Reads and checks the log file of one day. read_day_in_place gets the day's path from Storage,
 * treats a missing file as no log, and passes the text to parse_day_file. parse_day_file parses
 * the text and requires it to hold the log of the requested date. with_context decides whether
 * read and parse failures carry a prefix naming the date.
 */
#include "core/managers/log_day_file.hpp"

#include "core/base/text.hpp"

namespace drev {

Error with_date(Error error, std::string_view what, Date date) {
  return std::move(error).context(cat(what, format_date(date)));
}

Result<Log> parse_day_file(Date date, std::string_view text, bool with_context) {
  auto log = Log::from_log_file(text);
  if (!log) {
    if (!with_context) return fail(std::move(log).error());
    return fail(with_date(std::move(log).error(), "Failed to parse log file for ", date));
  }
  // A file holding another day's log fails even when it parses, whatever with_context says.
  if (log->date != date) {
    return fail(cat("Log file for ", format_date(date), " holds the log of ",
                    format_date(log->date)));
  }
  return log;
}

Result<std::optional<Log>> read_day_in_place(const Storage& storage, Date date,
                                             bool with_context) {
  const Path path = storage.log_file_path(date);
  if (!storage.exists(path)) return std::optional<Log>{};
  auto text = storage.read_string_in_place(path);
  if (!text) {
    if (!with_context) return fail(std::move(text).error());
    return fail(with_date(std::move(text).error(), "Failed to read log file for ", date));
  }
  return parse_day_file(date, *text, with_context);
}

}  // namespace drev

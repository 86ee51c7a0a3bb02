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
  if (log->date != date) {
    return fail(cat("Log file for ", format_date(date), " holds the log of ",
                    format_date(log->date)));
  }
  return log;
}

}  // namespace drev

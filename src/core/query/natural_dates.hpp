#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/time.hpp"

// Date and date-time input typed by users, relative to the ledger's today and now.
namespace drev {

class DateParseError {
 public:
  enum class Kind {
    invalid_date,  // the text was read but gives no usable date
    parse_error,   // the parser could not read the text
  };

  static DateParseError invalid_date(std::string text) {
    return DateParseError(Kind::invalid_date, std::move(text));
  }
  static DateParseError parse_error(std::string parser_message) {
    return DateParseError(Kind::parse_error, std::move(parser_message));
  }

  Kind kind() const { return kind_; }
  // The text of an invalid date, or the parser's own message.
  const std::string& detail() const { return detail_; }
  // The text users see.
  std::string message() const;

 private:
  DateParseError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  std::string detail_;
};

template <class T>
using DateParseResult = std::expected<T, DateParseError>;

// A calendar date: absent or blank text and "today" (any case) are `today`;
// anything else is read relative to the local midnight of `today` in `zone`.
DateParseResult<Date> parse_natural_date(std::optional<std::string_view> date_str, Date today,
                                         Zone zone);

// A date-time that must fall on `today`: absent or blank text and "now" (any
// case) are `now`; anything else is read relative to `now`.
DateParseResult<ZonedDateTime> parse_natural_datetime(std::optional<std::string_view> datetime_str,
                                                      Date today, const ZonedDateTime& now);

}  // namespace drev

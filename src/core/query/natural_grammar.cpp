/*
 * A recursive-descent parser that turns the token vector into a NaturalExpression. A Cursor walks
 * the tokens, and each rule either declines without consuming (a Maybe holding nullopt), succeeds,
 * or fails with an "expected ..." message built from the next token. Because rules can decline,
 * expression can try "now", then an elapsed span, then a day and time. The rules use lookahead and
 * each token's glued flag to tell "14:30" or "03/04" from loosely spaced text, and text_since
 * quotes the user's own spelling in errors. parse_expression succeeds only when every token has
 * been consumed.
 */
#include "core/query/natural_grammar.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/base/text.hpp"

namespace drev {

namespace {

// Result of a rule that may not apply: nothing taken when it holds no value.
template <class T>
using Maybe = Result<std::optional<T>>;

// Holds a reference to the token vector, which must outlive the cursor.
class Cursor {
 public:
  explicit Cursor(const std::vector<Token>& tokens) : tokens_(tokens) {}

  bool at_end() const { return index_ == tokens_.size(); }
  std::size_t position() const { return index_; }

  const Token* peek(std::size_t ahead = 0) const {
    return index_ + ahead < tokens_.size() ? &tokens_[index_ + ahead] : nullptr;
  }
  bool next_is(WordKind kind, std::size_t ahead = 0) const {
    const Token* token = peek(ahead);
    return token && token->is_word(kind);
  }

  // No bounds check, so callers confirm with peek or next_is before taking.
  const Token& take() { return tokens_[index_++]; }
  bool take_word(WordKind kind) { return take_if(next_is(kind)); }
  bool take_symbol(char symbol) {
    const Token* token = peek();
    return take_if(token && token->kind == TokenKind::symbol && token->symbol == symbol);
  }
  bool take_glued_symbol(char symbol) {
    const Token* token = peek();
    return take_if(token && token->is_glued_symbol(symbol));
  }

  // The text as typed from the token at `from` to the last token taken.
  std::string_view text_since(std::size_t from) const {
    const std::string_view first = tokens_[from].text;
    const std::string_view last = tokens_[index_ - 1].text;
    // Assumes the tokens are views into one source string, in order, and that at least one token
    // has been taken since `from`. The span runs from the first token's start to the last token's
    // end, with spacing kept.
    return {first.data(), static_cast<std::size_t>(last.data() + last.size() - first.data())};
  }

  Error expected(std::string_view what) const {
    if (at_end()) return Error(cat("expected ", what, " at end of input"));
    // The message quotes the next token as typed, e.g. "expected 'ago' but found 'later'".
    return Error(cat("expected ", what, " but found '", peek()->text, "'"));
  }

 private:
  bool take_if(bool condition) {
    if (condition) ++index_;
    return condition;
  }

  const std::vector<Token>& tokens_;
  std::size_t index_ = 0;
};

bool is_number(const Token* token, std::size_t max_digits) {
  return token && token->kind == TokenKind::number && token->digits() <= max_digits;
}

bool is_date_separator(const Token* token) {
  // Only a symbol glued to its neighbour counts, so "3 / 4" typed with spaces is never read as a
  // date.
  return token && token->kind == TokenKind::symbol && token->glued &&
         std::string_view("/-.").find(token->symbol) != std::string_view::npos;
}

// The unit of a count ("2", "a") and unit coming next, if that is what comes next.
std::optional<TimeUnit> upcoming_counted_unit(const Cursor& in) {
  const Token* count = in.peek();
  // Both the count and the unit must be present, and only a number or "a"/"an" counts, so "a week
  // ago" counts one week.
  if (!count || !in.next_is(WordKind::unit, 1)) return std::nullopt;
  if (count->kind != TokenKind::number && !count->is_word(WordKind::article)) return std::nullopt;
  return unit_of(in.peek(1)->word);
}

// Depends on the enumerator order second < minute < hour < day < week.
bool shorter_than_a_day(TimeUnit unit) { return unit < TimeUnit::day; }

// "<count> <unit> ago", once upcoming_counted_unit has seen the count and unit.
Result<long long> counted_span(Cursor& in) {
  const Token& count = in.take();
  // The unit was already identified by upcoming_counted_unit, so it is skipped here; an article
  // count yields 1.
  in.take();
  if (!in.take_word(WordKind::ago)) return fail(in.expected("'ago'"));
  return count.kind == TokenKind::number ? count.number : 1;
}

Maybe<ElapsedSpan> elapsed_span(Cursor& in) {
  const auto unit = upcoming_counted_unit(in);
  // Day and week spans are declined here and read by day_part as a DayOffset that keeps the base's
  // clock time.
  if (!unit || !shorter_than_a_day(*unit)) return std::nullopt;
  return ElapsedSpan{DREV_TRY(counted_span(in)), *unit};
}

Result<int> two_digit_field(Cursor& in, std::string_view what) {
  const Token* token = in.peek();
  // The field must be glued and exactly two digits, so "14:5" and "14: 30" both fail.
  if (!token || token->kind != TokenKind::number || !token->glued || token->digits() != 2) {
    return fail(in.expected(what));
  }
  return static_cast<int>(in.take().number);
}

bool valid_time(const TimeOfDay& time, int lowest_hour, int highest_hour) {
  return time.hour >= lowest_hour && time.hour <= highest_hour && time.minute <= 59 &&
         time.second <= 59;
}

// "14:30", "14:30:15", "3pm", "3 pm", "3:15pm"; 12am is midnight, 12pm noon.
Maybe<TimeOfDay> clock_time(Cursor& in) {
  const Token* hour = in.peek();
  const bool has_minutes = in.peek(1) && in.peek(1)->is_glued_symbol(':');
  const bool has_meridiem = in.next_is(WordKind::am, 1) || in.next_is(WordKind::pm, 1);
  // A bare number is not a time, so "3" alone declines; a glued ':' or an am/pm word must follow.
  if (!is_number(hour, 2) || !(has_minutes || has_meridiem)) return std::nullopt;
  const std::size_t start = in.position();
  TimeOfDay time{static_cast<int>(in.take().number), 0, 0};
  if (in.take_glued_symbol(':')) {
    time.minute = DREV_TRY(two_digit_field(in, "two-digit minutes"));
    if (in.take_glued_symbol(':')) time.second = DREV_TRY(two_digit_field(in, "two-digit seconds"));
  }
  const bool pm = in.take_word(WordKind::pm);
  const bool am = !pm && in.take_word(WordKind::am);
  // With am or pm the hour must be 1 to 12, otherwise 0 to 23, so "13pm", "0am" and "24:00" all
  // fail.
  const bool valid = (am || pm) ? valid_time(time, 1, 12) : valid_time(time, 0, 23);
  if (!valid) return fail(cat("'", in.text_since(start), "' is not a valid time of day"));
  // 12am gives 0, 12pm gives 12 and 3pm gives 15.
  if (am || pm) time.hour = time.hour % 12 + (pm ? 12 : 0);
  return time;
}

Maybe<TimeOfDay> time_of_day(Cursor& in) {
  if (in.take_word(WordKind::noon)) return TimeOfDay{12, 0, 0};
  if (in.take_word(WordKind::midnight)) return TimeOfDay{0, 0, 0};
  return clock_time(in);
}

Result<DaySpec> weekday_step(Cursor& in) {
  // The caller has already seen "last" or "next"; any other word here would count as +1.
  const int direction = in.take().is_word(WordKind::last) ? -1 : 1;
  if (!in.next_is(WordKind::weekday)) return fail(in.expected("a weekday"));
  // The lexicon's Sunday-based index matches the encoding date::weekday uses.
  return WeekdayStep{date::weekday{in.take().word.value}, direction};
}

// A day of the month, with an optional ordinal suffix that must fit it ("1st", "22nd").
Result<unsigned> day_of_month(Cursor& in) {
  if (!is_number(in.peek(), 2)) return fail(in.expected("a day of the month"));
  const std::size_t start = in.position();
  const long long day = in.take().number;
  const Token* suffix = in.peek();
  if (suffix && suffix->glued && suffix->is_word(WordKind::ordinal_suffix)) {
    in.take();
    // The typed suffix is lower-cased and must match the number: "1st", "22nd" and "11th" pass,
    // "1nd" fails.
    if (ascii_lowercase(suffix->text) != ordinal_suffix_for(day)) {
      return fail(cat("'", in.text_since(start), "' is not an ordinal number"));
    }
  }
  return static_cast<unsigned>(day);
}

Result<std::optional<int>> optional_year(Cursor& in) {
  // A comma commits to a year, so "April 1," with no year fails. Without a comma, a non-year
  // number is left for the next rule: in "April 1 3pm" the "3" is read as the time.
  const bool after_comma = in.take_symbol(',');
  const Token* year = in.peek();
  if (year && year->kind == TokenKind::number && year->digits() == 4) {
    return static_cast<int>(in.take().number);
  }
  if (after_comma) return fail(in.expected("a four-digit year"));
  return std::nullopt;
}

// "April 1", "april 1st, 2025".
Result<DaySpec> month_first_date(Cursor& in) {
  // day_part has already seen the month word.
  const unsigned month = in.take().word.value;
  const unsigned day = DREV_TRY(day_of_month(in));
  return CalendarDay{DREV_TRY(optional_year(in)), month, day};
}

// "1 April", "1st of April 2025".
Result<DaySpec> day_first_date(Cursor& in) {
  const unsigned day = DREV_TRY(day_of_month(in));
  // The "of" is optional, so "1 April" and "1st of April" read the same.
  in.take_word(WordKind::of);
  if (!in.next_is(WordKind::month)) return fail(in.expected("a month name"));
  const unsigned month = in.take().word.value;
  return CalendarDay{DREV_TRY(optional_year(in)), month, day};
}

// Year-month-day, or day/month[/year] in British order; the separator is one
// of / - . and the same throughout. A year-less form takes "/" only, and a year
// always has four digits, so nothing is left to guess.
Result<DaySpec> numeric_date(Cursor& in) {
  const std::size_t start = in.position();
  const Token* parts[3] = {&in.take(), nullptr, nullptr};
  // day_part's lookahead has already confirmed the first number and a glued separator.
  const char separator = in.take().symbol;
  std::size_t count = 1;
  // Reads up to two more glued numbers, each after the same separator. A different separator stops
  // the loop: "2025-08/03" reads only 2025 and 08, and then fails.
  do {
    const Token* part = in.peek();
    if (!part || part->kind != TokenKind::number || !part->glued) {
      return fail(in.expected("a number"));
    }
    parts[count++] = &in.take();
  } while (count < 3 && in.take_glued_symbol(separator));
  auto digits = [&](std::size_t i) { return parts[i]->digits(); };
  auto value = [&](std::size_t i) { return static_cast<unsigned>(parts[i]->number); };
  const bool short_fields = digits(1) <= 2 && (count == 2 || digits(2) <= 2);
  // A four-digit first part means year-month-day: 2025-08-03 is 3 August 2025.
  if (count == 3 && digits(0) == 4 && short_fields) {
    return CalendarDay{static_cast<int>(parts[0]->number), value(1), value(2)};
  }
  // A four-digit last part means day/month/year: 03/04/2025 is 3 April 2025, with any of the three
  // separators.
  if (count == 3 && digits(0) <= 2 && digits(1) <= 2 && digits(2) == 4) {
    return CalendarDay{static_cast<int>(parts[2]->number), value(1), value(0)};
  }
  // Two parts are accepted only with "/": 03/04 is 3 April in the base's year, while "03-04"
  // fails. Month and day ranges are checked later by the evaluator's calendar_day.
  if (count == 2 && separator == '/' && digits(0) <= 2 && short_fields) {
    return CalendarDay{std::nullopt, value(1), value(0)};
  }
  return fail(cat("'", in.text_since(start),
                  "' is not a date written day/month/year or year-month-day"));
}

Maybe<DaySpec> day_part(Cursor& in) {
  if (const auto unit = upcoming_counted_unit(in); unit && !shorter_than_a_day(*unit)) {
    const long long count = DREV_TRY(counted_span(in));
    // "2 weeks ago" gives -14 days and keeps the clock time.
    return DayOffset{-count * (*unit == TimeUnit::week ? 7 : 1), true};
  }
  const Token* first = in.peek();
  if (!first) return std::nullopt;
  if (first->kind == TokenKind::number) {
    if (is_date_separator(in.peek(1))) return DREV_TRY(numeric_date(in));
    if (in.next_is(WordKind::ordinal_suffix, 1) || in.next_is(WordKind::of, 1) ||
        in.next_is(WordKind::month, 1)) {
      return DREV_TRY(day_first_date(in));
    }
    // A number with no date cue after it, as in "3pm", declines so that time_of_day can read it.
    return std::nullopt;
  }
  if (first->kind != TokenKind::word) return std::nullopt;
  switch (first->word.kind) {
    // Named days use keeps_clock_time false, so they mean the day from its start.
    case WordKind::today: in.take(); return DayOffset{0, false};
    case WordKind::yesterday: in.take(); return DayOffset{-1, false};
    case WordKind::tomorrow: in.take(); return DayOffset{1, false};
    case WordKind::last:
    case WordKind::next: return DREV_TRY(weekday_step(in));
    case WordKind::month: return DREV_TRY(month_first_date(in));
    default: return std::nullopt;
  }
}

Result<DayAndTime> day_and_time(Cursor& in) {
  DayAndTime parsed;
  parsed.day = DREV_TRY(day_part(in));
  if (parsed.day) {
    const bool after_at = in.take_word(WordKind::at);
    parsed.time = DREV_TRY(time_of_day(in));
    // After a day, "at" is optional, but once "at" is given a time must follow.
    if (after_at && !parsed.time) return fail(in.expected("a time"));
    return parsed;
  }
  // The time comes first, optionally followed by a day, as in "3pm yesterday".
  parsed.time = DREV_TRY(time_of_day(in));
  if (!parsed.time) return fail(in.expected("a date or time"));
  parsed.day = DREV_TRY(day_part(in));
  return parsed;
}

Result<NaturalExpression> expression(Cursor& in) {
  // "now" is tested before spans and days, so it stands only as the whole expression.
  if (in.take_word(WordKind::now)) return BaseInstant{};
  if (auto span = DREV_TRY(elapsed_span(in))) return *span;
  return DREV_TRY(day_and_time(in));
}

}  // namespace

Result<NaturalExpression> parse_expression(const std::vector<Token>& tokens) {
  Cursor in(tokens);
  NaturalExpression parsed = DREV_TRY(expression(in));
  // Tokens left over fail the parse, e.g. the "foo" in "today 3pm foo".
  if (!in.at_end()) return fail(in.expected("end of input"));
  return parsed;
}

}  // namespace drev

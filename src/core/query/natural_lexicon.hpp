#pragma once

#include <optional>
#include <string>
#include <string_view>

// The words of everyday date and time text, looked up without regard to
// letter case.
namespace drev {

enum class WordKind {
  today,
  yesterday,
  tomorrow,
  now,
  last,
  next,
  ago,
  at,
  of,
  am,
  pm,
  noon,
  midnight,
  article,         // "a" / "an", a count of one
  weekday,         // value: 0 = Sunday .. 6 = Saturday
  month,           // value: 1 = January .. 12 = December
  unit,            // value: a TimeUnit
  ordinal_suffix,  // "st", "nd", "rd", "th"
};

enum class TimeUnit { second, minute, hour, day, week };

struct Word {
  WordKind kind;
  unsigned value = 0;
};

std::optional<Word> look_up_word(std::string_view word);

TimeUnit unit_of(Word word);

// The text with ASCII letters lower-cased; other bytes unchanged.
std::string ascii_lowercase(std::string_view text);

// "st", "nd", "rd" or "th", as written after the number in English.
std::string_view ordinal_suffix_for(long long number);

}  // namespace drev

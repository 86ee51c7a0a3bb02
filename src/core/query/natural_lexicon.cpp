/*
 * Holds the word table for the date parser. look_up_word lower-cases ASCII letters and scans
 * kEntries in order for the first matching spelling, returning its kind and value. The value holds
 * a weekday index (Sunday 0), a month number or a TimeUnit as an unsigned, and unit_of casts it
 * back. ordinal_suffix_for gives the English suffix that the grammar checks typed ordinals
 * against.
 */
#include "core/query/natural_lexicon.hpp"

#include <array>

namespace drev {

namespace {

struct Entry {
  std::string_view spelling;
  Word word;
};

// Packs the index into the value, so its meaning depends on the kind.
constexpr Word weekday(unsigned index) { return {WordKind::weekday, index}; }
constexpr Word month(unsigned number) { return {WordKind::month, number}; }
// The enumerator is stored as its underlying number, which unit_of reverses.
constexpr Word unit(TimeUnit u) { return {WordKind::unit, static_cast<unsigned>(u)}; }

// Every spelling is lower-case, because lookup lowers its input first; an entry with capitals
// could never match. Several spellings may share one word, e.g. "tue" and "tues", or "midday" and
// "noon". "second" is only a unit here, never an ordinal.
constexpr auto kEntries = std::to_array<Entry>({
    {"today", {WordKind::today}},
    {"yesterday", {WordKind::yesterday}},
    {"tomorrow", {WordKind::tomorrow}},
    {"now", {WordKind::now}},
    {"last", {WordKind::last}},
    {"next", {WordKind::next}},
    {"ago", {WordKind::ago}},
    {"at", {WordKind::at}},
    {"of", {WordKind::of}},
    {"am", {WordKind::am}},
    {"pm", {WordKind::pm}},
    {"noon", {WordKind::noon}},
    {"midday", {WordKind::noon}},
    {"midnight", {WordKind::midnight}},
    {"a", {WordKind::article}},
    {"an", {WordKind::article}},
    {"st", {WordKind::ordinal_suffix}},
    {"nd", {WordKind::ordinal_suffix}},
    {"rd", {WordKind::ordinal_suffix}},
    {"th", {WordKind::ordinal_suffix}},
    {"sunday", weekday(0)},
    {"sun", weekday(0)},
    {"monday", weekday(1)},
    {"mon", weekday(1)},
    {"tuesday", weekday(2)},
    {"tue", weekday(2)},
    {"tues", weekday(2)},
    {"wednesday", weekday(3)},
    {"wed", weekday(3)},
    {"thursday", weekday(4)},
    {"thu", weekday(4)},
    {"thur", weekday(4)},
    {"thurs", weekday(4)},
    {"friday", weekday(5)},
    {"fri", weekday(5)},
    {"saturday", weekday(6)},
    {"sat", weekday(6)},
    {"january", month(1)},
    {"jan", month(1)},
    {"february", month(2)},
    {"feb", month(2)},
    {"march", month(3)},
    {"mar", month(3)},
    {"april", month(4)},
    {"apr", month(4)},
    {"may", month(5)},
    {"june", month(6)},
    {"jun", month(6)},
    {"july", month(7)},
    {"jul", month(7)},
    {"august", month(8)},
    {"aug", month(8)},
    {"september", month(9)},
    {"sep", month(9)},
    {"sept", month(9)},
    {"october", month(10)},
    {"oct", month(10)},
    {"november", month(11)},
    {"nov", month(11)},
    {"december", month(12)},
    {"dec", month(12)},
    {"second", unit(TimeUnit::second)},
    {"seconds", unit(TimeUnit::second)},
    {"sec", unit(TimeUnit::second)},
    {"secs", unit(TimeUnit::second)},
    {"minute", unit(TimeUnit::minute)},
    {"minutes", unit(TimeUnit::minute)},
    {"min", unit(TimeUnit::minute)},
    {"mins", unit(TimeUnit::minute)},
    {"hour", unit(TimeUnit::hour)},
    {"hours", unit(TimeUnit::hour)},
    {"day", unit(TimeUnit::day)},
    {"days", unit(TimeUnit::day)},
    {"week", unit(TimeUnit::week)},
    {"weeks", unit(TimeUnit::week)},
});

}  // namespace

std::optional<Word> look_up_word(std::string_view word) {
  const std::string lower = ascii_lowercase(word);
  // A linear scan, so the earliest entry wins for any spelling listed twice.
  for (const auto& entry : kEntries) {
    if (entry.spelling == lower) return entry.word;
  }
  return std::nullopt;
}

// There is no kind check, so callers pass only unit words.
TimeUnit unit_of(Word word) { return static_cast<TimeUnit>(word.value); }

std::string ascii_lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Only A to Z change, so multi-byte UTF-8 letters pass through and never match a table
    // spelling.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string_view ordinal_suffix_for(long long number) {
  const long long last_two = number % 100;
  // 11, 12 and 13, and likewise 111 or 212, take "th" despite their last digit.
  if (last_two >= 11 && last_two <= 13) return "th";
  // For example, 21 gives "st", 22 "nd", 103 "rd" and 40 "th".
  switch (number % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
  }
}

}  // namespace drev

#include <re2/re2.h>

#include <algorithm>
#include <string_view>

#include "core/base/slug.hpp"
#include "core/base/text.hpp"
#include "core/base/unicode_case.hpp"
#include "core/models/remote.hpp"

namespace drev {

namespace {

// "{name}" or "{name|filter|...}". Shared by every expansion, compiled once.
// Read byte by byte: "{", "|" and "}" never occur inside a multi-byte UTF-8
// sequence, so valid text reads the same and any other bytes are still copied.
const RE2& placeholder_regex() {
  static const RE2 regex(R"(\{([^}|]+)(\|[^}]+)?\})", [] {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_encoding(RE2::Options::EncodingLatin1);
    return options;
  }());
  return regex;
}

Result<std::string> filtered(std::string value, std::string_view filter) {
  if (filter == "trim") return std::string(trim_unicode_space(value));
  if (filter == "lowercase") return unicode_lower(value);
  if (filter == "uppercase") return unicode_upper(value);
  if (filter == "slugify") return slugify(value);
  return fail(cat("Unknown filter: ", filter));
}

// `chain` is "|name|name...", as the placeholder holds it; leading "|" are
// skipped and every name is trimmed, so "{x|| lowercase }" lower-cases.
Result<std::string> filtered_by_chain(std::string value, std::string_view chain) {
  chain.remove_prefix(std::min(chain.find_first_not_of('|'), chain.size()));
  while (true) {
    const size_t bar = chain.find('|');
    value = DREV_TRY(filtered(std::move(value), trim_unicode_space(chain.substr(0, bar))));
    if (bar == std::string_view::npos) return value;
    chain.remove_prefix(bar + 1);
  }
}

Result<std::string> placeholder_value(std::string_view name, const MatchCaptures& captures,
                                      std::string_view original, std::string_view source_id) {
  if (name == "source_id") return std::string(source_id);
  if (name == "original") return std::string(original);
  const auto group = captures.find(name);
  if (group == captures.end()) return fail(cat("Capture group '", name, "' not found"));
  return group->second;
}

std::string_view view_of(const re2::StringPiece& piece) { return {piece.data(), piece.size()}; }

}  // namespace

Result<std::string> VocabularyMapping::apply_template(std::string_view text,
                                                      const MatchCaptures& captures,
                                                      std::string_view original,
                                                      std::string_view source_id) {
  const RE2& placeholder = placeholder_regex();
  const re2::StringPiece whole(text.data(), text.size());
  std::string out;
  size_t copied = 0;
  re2::StringPiece parts[3];  // the placeholder, its name, its filter chain
  while (placeholder.Match(whole, copied, whole.size(), RE2::UNANCHORED, parts, 3)) {
    const size_t start = static_cast<size_t>(parts[0].data() - whole.data());
    out.append(text.substr(copied, start - copied));
    std::string value =
        DREV_TRY(placeholder_value(view_of(parts[1]), captures, original, source_id));
    if (parts[2].data() != nullptr) {
      value = DREV_TRY(filtered_by_chain(std::move(value), view_of(parts[2])));
    }
    out += value;
    copied = start + parts[0].size();
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace drev

/*
 * Writes a plan as TOML text by appending lines to a PlanText buffer in a fixed order: top-level
 * keys and arrays first, then a [trackers] table, then one [[hints]] table per hint. Empty lists
 * and absent optional values write nothing. Every string is checked for UTF-8 as it is written,
 * and finish refuses the whole text if any string was not valid.
 */
#include "core/base/text.hpp"
#include "core/base/utf8.hpp"
#include "core/models/plan.hpp"
#include "core/models/toml_text.hpp"

namespace drev {

namespace {

class PlanText {
 public:
  // Only the File layout spreads arrays over several lines.
  explicit PlanText(Plan::Layout layout) : spread_(layout == Plan::Layout::File) {}

  void line(std::string_view key, const std::string& value) {
    out_ += cat(key, " = ", value, "\n");
  }
  void text(std::string_view key, std::string_view value) {
    checked(value);
    line(key, toml_text::string_value(value));
  }
  void optional_text(std::string_view key, const std::optional<std::string>& value) {
    if (value) text(key, *value);
  }
  void date(std::string_view key, Date value) { text(key, format_date(value)); }
  void list(std::string_view key, const std::vector<std::string>& items) {
    // An empty list writes no key at all.
    if (items.empty()) return;
    for (const std::string& item : items) checked(item);
    line(key, toml_text::string_array(items, spread_));
  }
  void header(std::string_view name) { out_ += cat("\n", name, "\n"); }
  void tracker(std::string_view id, std::string_view name) {
    // The id becomes a key, so it is checked for UTF-8 as well.
    checked(id);
    text(toml_text::key(id), name);
  }

  // Rvalue-qualified, so the buffer is moved out rather than copied.
  Result<std::string> finish() && {
    if (invalid_) return fail(cat("cannot write ", debug_quoted(*invalid_),
                                  " as TOML: the text is not valid UTF-8"));
    return std::move(out_);
  }

 private:
  // TOML files are UTF-8; the first text that is not is reported at the end.
  void checked(std::string_view value) {
    // Only the first invalid text is kept for the message.
    if (!invalid_ && !is_valid_utf8(value)) invalid_ = std::string(value);
  }

  bool spread_;
  std::string out_;
  std::optional<std::string> invalid_;
};

}  // namespace

Result<std::string> Plan::to_toml(Layout layout) const {
  PlanText out(layout);
  out.text("source", source);
  out.date("valid_from", valid_from);
  if (valid_until) out.date("valid_until", *valid_until);
  out.list("roles", roles);
  out.list("modes", modes);
  out.list("impacts", impacts);
  out.list("subjects", subjects);
  // Table headers come after every top-level key, because in TOML a key written after a header
  // belongs to that table.
  if (!trackers.empty()) {
    out.header("[trackers]");
    for (const auto& [id, name] : trackers) out.tracker(id, name);
  }
  for (const SessionHint& hint : hints) {
    out.header("[[hints]]");
    out.text("title", hint.title);
    out.optional_text("role", hint.role);
    out.optional_text("impact", hint.impact);
    out.optional_text("mode", hint.mode);
    out.optional_text("subject", hint.subject);
    out.list("trackers", hint.trackers);
  }
  return std::move(out).finish();
}

}  // namespace drev

// Reading a daily log file. Comments, derived lines and unknown keys are
// ignored; the reader never trusts the file to be well formed.

#include "core/models/log_file_tables.hpp"
#include "core/models/toml_document.hpp"

namespace drev {

namespace log_file {

Result<Log> read_general(std::string_view text) {
  const toml::table document = DREV_TRY(parse_toml_document(text));
  // The session array: under "session", or under the older key "timeline".
  const toml::node* node = document.get("session");
  if (node == nullptr) node = document.get("timeline");
  std::vector<const toml::table*> sessions;
  if (const toml::array* array = node ? node->as_array() : nullptr) {
    for (const toml::node& element : *array) {
      if (const toml::table* table = element.as_table()) sessions.push_back(table);
    }
  }
  return log_from_tables(document, sessions);
}

}  // namespace log_file

Result<Log> Log::from_log_file(std::string_view text) {
  // Reading years of logs is mostly reading what the writer wrote.
  if (auto log = log_file::read_fast(text)) return std::move(*log);
  return log_file::read_general(text);
}

}  // namespace drev

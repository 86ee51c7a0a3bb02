#pragma once

#include <string_view>

#include "core/models/log.hpp"
#include "core/storage/storage.hpp"

namespace drev {

// `error` under "<what><date>", the context of the log manager's messages.
Error with_date(Error error, std::string_view what, Date date);

// The log in the text of `date`'s file. A file that holds another day's log
// is refused: its times belong to that day, and writing it back would go to
// that day's file.
Result<Log> parse_day_file(Date date, std::string_view text, bool with_context);

// The stored log of `date`, read and parsed on the calling thread, or nothing
// when there is no file; only for a storage that reads in place.
Result<std::optional<Log>> read_day_in_place(const Storage& storage, Date date,
                                             bool with_context);

}  // namespace drev

#pragma once

#include <toml++/toml.h>

#include "core/models/session.hpp"

namespace drev {

// Reads one session table of a log file dated `date` in the zone `zone`.
Result<Session> session_from_toml_table(const toml::table& table, Date date, Zone zone);

}  // namespace drev

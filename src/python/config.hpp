#pragma once

#include "core/models/config.hpp"
#include "python/classes.hpp"

namespace drev::py {

// A Python `Config` object holding a copy of `config`.
Ref wrap_config(Config config);

}  // namespace drev::py

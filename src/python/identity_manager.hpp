#pragma once

#include <memory>

#include "core/managers/identity_manager.hpp"
#include "python/classes.hpp"

namespace drev::py {

// A Python IdentityManager over `identities`.
Ref wrap_identity_manager(std::shared_ptr<IdentityManager> identities);

}  // namespace drev::py

#pragma once

#include <string_view>

#include "core/base/error.hpp"

namespace drev {

// Names taken from outside (plan sources, remote ids, identity names) become
// parts of file names in the ledger. A name that is empty, "." or "..", or
// holds "/", "\", NUL or another control character could reach a file outside
// its directory or a hidden one, so it is refused; `what` names the kind of
// name in the message ("plan source", ...). Where an empty name has a place of
// its own (the identity "" is the file "id_"), it may be allowed.
enum class EmptyName { Refused, Allowed };
Result<void> check_file_name_part(std::string_view what, std::string_view name,
                                  EmptyName empty = EmptyName::Refused);

}  // namespace drev

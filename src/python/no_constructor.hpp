#pragma once

#include "python/py.hpp"

namespace drev::py {

// The constructor slot of a class whose instances only come from other
// objects: without it the class would inherit object's constructor and make
// instances holding an empty value. Calling the class raises TypeError.
PyType_Slot no_constructor_slot();

}  // namespace drev::py

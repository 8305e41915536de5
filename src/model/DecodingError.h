#pragma once

#include "Error.h"

namespace burnboard {

// Raised by every strict JSON reader of the records.
class DecodingError : public Error {
public:
    using Error::Error;
};

} // namespace burnboard

#pragma once

#include "model/Error.h"

namespace burnboard {

// The one error of every usage source.
class UsageAdapterError : public Error {
public:
    static UsageAdapterError unavailable(const QString& message) { return UsageAdapterError(message); }

private:
    using Error::Error;
};

} // namespace burnboard

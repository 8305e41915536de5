#pragma once

#include "model/AdapterAvailability.h"
#include "model/TokenUsageEvent.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <vector>

namespace burnboard {

// One source of usage figures. Detection and fetching run off the calling thread and
// resume on it; fetching throws UsageAdapterError.
class UsageAdapter {
public:
    virtual ~UsageAdapter() = default;
    virtual CodingApp app() const = 0;
    virtual QCoro::Task<AdapterAvailability> detectAvailability() = 0;
    virtual QCoro::Task<std::vector<TokenUsageEvent>> fetchUsageSince(QDateTime date) = 0;
    virtual QString explainDataSource() const = 0;
};

} // namespace burnboard

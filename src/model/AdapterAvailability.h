#pragma once

#include "CodingApp.h"

#include <QJsonObject>
#include <QStringList>

namespace burnboard {

// What detecting one usage source found; kept in memory only.
struct AdapterAvailability {
    CodingApp app = CodingApp::cursor;
    bool isAvailable = false;
    bool isExact = false;
    QString message;
    QStringList detectedPaths;

    bool operator==(const AdapterAvailability&) const = default;
};

QJsonObject toJson(const AdapterAvailability& availability);
AdapterAvailability adapterAvailabilityFromJson(const QJsonValue& value); // throws DecodingError

} // namespace burnboard

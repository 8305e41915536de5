#pragma once

#include "CodingApp.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>

namespace burnboard {

// One explicit token figure observed in a usage source.
struct TokenUsageEvent {
    QUuid id;
    CodingApp app = CodingApp::cursor;
    QDateTime timestamp;
    qint64 tokens = 0;
    QString sourceDescription;

    static TokenUsageEvent make(CodingApp app, QDateTime timestamp, qint64 tokens, QString sourceDescription);

    bool operator==(const TokenUsageEvent&) const = default;
};

QJsonObject toJson(const TokenUsageEvent& event);
TokenUsageEvent tokenUsageEventFromJson(const QJsonValue& value); // throws DecodingError

} // namespace burnboard

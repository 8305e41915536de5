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
    // The log file a response with a name of its own was counted from: it stays counted while
    // that file is still read, even after a rewrite drops its line. Empty for every other
    // event. Kept in the document beside the events, not in them.
    QString logFile;

    static TokenUsageEvent make(CodingApp app, QDateTime timestamp, qint64 tokens, QString sourceDescription);

    bool operator==(const TokenUsageEvent&) const = default;
};

QJsonObject toJson(const TokenUsageEvent& event);
TokenUsageEvent tokenUsageEventFromJson(const QJsonValue& value); // throws DecodingError

} // namespace burnboard

#pragma once

#include "CodingApp.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>

namespace burnboard {

using AppTokenMap = std::map<CodingApp, qint64>;

// One line of the leaderboard as the views show it.
struct LeaderboardRow {
    QUuid id;
    QString handle;
    std::optional<QString> avatarDataURL;
    qint64 totalTokens = 0;
    AppTokenMap breakdown;
    bool isCurrentUser = false;
    qint64 rank = 0;
    // A friend's figures from an answer older than a refresh: when the server gave them.
    std::optional<QDateTime> asOf;
    // False for a friend the server has not given a figure for yet in this period: shown as
    // unknown, never as 0.
    bool figureKnown = true;

    QString rankDisplay() const { return QStringLiteral("#") + QString::number(rank); }

    bool operator==(const LeaderboardRow&) const = default;
};

// A breakdown as the document stores it: a flat array of alternating assistant and count.
QJsonArray flatBreakdownJson(const AppTokenMap& breakdown);
AppTokenMap flatBreakdownFromJson(const QJsonValue& value); // throws DecodingError

QJsonObject toJson(const LeaderboardRow& row);
// Throws DecodingError. `readBreakdown` reads the breakdown member (the flat array of
// alternating assistant and count by default; the backend sends an object instead).
using BreakdownReader = std::function<AppTokenMap(const QJsonValue&)>;
LeaderboardRow leaderboardRowFromJson(const QJsonValue& value, const BreakdownReader& readBreakdown = {});

// One person in the tray title.
struct MenuBarEntry {
    QString handle;
    std::optional<QString> avatarDataURL;
    qint64 tokens = 0;
    // A figure demo mode made up: the tray says so.
    bool sample = false;

    bool operator==(const MenuBarEntry&) const = default;
};

} // namespace burnboard

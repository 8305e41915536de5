// Aggregate uploads and the leaderboards built from them.
#include "LeaderboardService.h"

#include "DeviceQueries.h"
#include "Periods.h"
#include "Queries.h"
#include "RequestFields.h"
#include "ServiceText.h"

#include "model/CodingApp.h"
#include "model/JsonFields.h"
#include "model/Timeframe.h"

#include <QDateTime>
#include <QJsonDocument>

#include <algorithm>
#include <set>

namespace burnboard::server {

QJsonObject LeaderboardService::uploadAggregates(const QJsonValue& body, const QString& key) {
    using namespace fields;
    const QJsonObject o = requireObject(body);
    const QString user = requireId(o, QStringLiteral("userId"));
    requireString(o, QStringLiteral("handle"));
    // Each computer of a profile sends its own totals; without an id, the profile's only one.
    const bool named = o.contains(QStringLiteral("deviceId")) && !o.value(QStringLiteral("deviceId")).isNull();
    QString device = named ? requireId(o, QStringLiteral("deviceId")) : QString();
    const QString deviceName =
        named && o.value(QStringLiteral("deviceName")).isString()
            ? deviceNameOr(o.value(QStringLiteral("deviceName")).toString(), QStringLiteral("Computer"))
            : QStringLiteral("Computer");
    const QJsonValue list = o.value(QStringLiteral("aggregates"));
    if (!list.isArray())
        throw ClientError(400, QStringLiteral("\"aggregates\" must be an array."));
    struct Row {
        QString app, timeframe;
        qint64 periodStart, tokens;
    };
    std::vector<Row> rows;
    std::set<QString> apps;
    for (const QJsonValue& item : list.toArray()) {
        if (!item.isObject())
            throw ClientError(400, QStringLiteral("Each aggregate must be an object."));
        const QJsonObject a = item.toObject();
        const QString app = requireString(a, QStringLiteral("app"));
        const QString timeframe = requireString(a, QStringLiteral("timeframe"));
        // Assistants newer apps read are kept as they are named; only so many per upload.
        // Checked as text: a name noted process-wide would let anyone grow that list.
        if (!CodingApp::isName(app) || !timeframeFromRawValue(timeframe))
            throw ClientError(400, QStringLiteral("An aggregate names its assistant in 1 to 32 printable characters "
                                                  "and its timeframe as Today, Week or Month."));
        apps.insert(app);
        if (apps.size() > maxAssistantsPerUpload)
            throw ClientError(400,
                              QStringLiteral("An upload names at most %1 assistants.").arg(maxAssistantsPerUpload));
        const QDateTime periodStart = json::dateFromText(requireString(a, QStringLiteral("periodStart")));
        if (!periodStart.isValid())
            throw ClientError(400, QStringLiteral("\"periodStart\" must be a UTC date like 2025-01-02T03:04:05Z."));
        // A period far ahead would count on every board until then. A day covers every zone.
        if (periodStart.toSecsSinceEpoch() > m_clock() + 24 * 3600)
            throw ClientError(400, QStringLiteral("\"periodStart\" lies in the future."));
        const QJsonValue tokens = a.value(QStringLiteral("tokens"));
        constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
        const qint64 count = tokens.isDouble() ? tokens.toInteger(sentinel) : sentinel;
        if (count == sentinel || count < 0)
            throw ClientError(400, QStringLiteral("\"tokens\" must be a whole number of at least 0."));
        rows.push_back({app, timeframe, periodStart.toSecsSinceEpoch(), count});
    }
    Lease db = lease();
    writeChanges(
        *db,
        [&] {
            // A computer with a key uploads as itself, whatever id it sends.
            const std::string acting = actingComputer(*db, user, key);
            if (!acting.empty()) {
                if (named && utf8(device) != acting)
                    throw ClientError(403, QStringLiteral("This computer's key belongs to another of the profile's "
                                                          "computers."));
                device = qstring(acting);
            }
            if (named || !acting.empty()) {
                switch (queries::noteUpload(*db, utf8(user), utf8(device), utf8(deviceName), m_clock(),
                                            m_limits.maxDevices)) {
                case queries::DeviceUpload::counted: break;
                case queries::DeviceUpload::removed: throw computerRemoved();
                case queries::DeviceUpload::tooMany: throw tooManyComputers();
                }
            }
            bool changed = false;
            for (const Row& row : rows)
                changed = queries::putAggregate(*db, utf8(user), utf8(device), utf8(row.app), utf8(row.timeframe),
                                                row.periodStart, row.tokens) ||
                          changed;
            if (changed)
                queries::pruneAssistants(*db, utf8(user), utf8(device), maxAssistantsPerComputer,
                                         maxAssistantsPerProfile);
            return changed;
        },
        user);
    return QJsonObject{{QStringLiteral("stored"), static_cast<qint64>(rows.size())}};
}

Board LeaderboardService::leaderboard(const QString& userId, const QString& timeframeText, const QString& key) {
    const QString id = fields::requireId(userId, QStringLiteral("The user id"));
    const auto timeframe = timeframeFromRawValue(timeframeText);
    if (!timeframe)
        throw ClientError(400, QStringLiteral("\"timeframe\" must be Today, Week or Month."));

    const qint64 now = m_clock();
    const QString cacheKey = id + QLatin1Char('/') + timeframeText;
    const std::lock_guard building(m_boardBuilds[qHash(cacheKey) % m_boardBuilds.size()]);
    Lease db = lease();
    actingComputer(*db, id, key);
    const std::uint64_t generation = boardGeneration(*db, id);
    if (auto hit = m_boards.find(cacheKey, generation, now))
        return *hit;

    struct Member {
        QString id, handle;
        std::optional<std::string> avatar;
        qint64 total = 0;
        QJsonObject breakdown;
    };
    std::vector<Member> members;
    // Unchanged until a write, or until the first figure on it stops counting.
    qint64 expires = now + m_boardCacheSeconds;
    queries::boardOf(*db, utf8(id), utf8(timeframeText), earliestCurrentStart(now), [&](const queries::BoardRow& row) {
        const QString memberId = qstring(row.id);
        if (members.empty() || members.back().id != memberId)
            members.push_back({memberId, qstring(row.handle), row.avatar});
        if (row.app && periodEnd(*timeframe, row.periodStart) > now) {
            expires = std::min(expires, periodEnd(*timeframe, row.periodStart));
            Member& member = members.back();
            // Each computer's own figure: a member's computers add up.
            const QString app = qstring(*row.app);
            const qint64 before = member.breakdown.value(app).toInteger();
            member.breakdown.insert(app, row.tokens > INT64_MAX - before ? INT64_MAX : before + row.tokens);
            member.total = row.tokens > INT64_MAX - member.total ? INT64_MAX : member.total + row.tokens;
        }
    });
    if (members.empty() || members.front().id != id)
        throw ClientError(404, QStringLiteral("Unknown user."));

    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        if (a.total != b.total)
            return a.total > b.total;
        return a.handle.toLower() < b.handle.toLower();
    });
    QJsonArray rows;
    qint64 rank = 0;
    for (const Member& member : members) {
        const bool self = member.id == id;
        QJsonObject row{{QStringLiteral("id"), self ? id : alias(id, member.id)},
                        {QStringLiteral("handle"), member.handle},
                        {QStringLiteral("totalTokens"), member.total},
                        {QStringLiteral("breakdown"), member.breakdown},
                        {QStringLiteral("isCurrentUser"), self},
                        {QStringLiteral("rank"), ++rank}};
        if (member.avatar)
            row.insert(QStringLiteral("avatarDataURL"), qstring(*member.avatar));
        rows.append(row);
    }
    Board board = Board::of(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    m_boards.store(cacheKey, generation, expires, board, now);
    ++m_boardsBuilt;
    return board;
}

} // namespace burnboard::server

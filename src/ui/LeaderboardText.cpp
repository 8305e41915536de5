#include "LeaderboardText.h"

#include "model/TokenText.h"

#include <QLocale>
#include <QStringList>

namespace burnboard::LeaderboardText {

QString displayName(const QString& handle) {
    return handle.contains(QLatin1Char(' ')) ? handle : QStringLiteral("@") + handle;
}

QString appSummary(const AppTokenMap& breakdown) {
    QStringList parts;
    for (CodingApp app : allCodingApps) {
        const auto it = breakdown.find(app);
        parts << shortName(app) + QLatin1Char(' ') + tokenAbbreviation(it == breakdown.end() ? 0 : it->second);
    }
    return parts.join(QStringLiteral(" / "));
}

QString rankText(const std::optional<qint64>& rank) {
    return rank ? QStringLiteral("#") + QString::number(*rank) : QStringLiteral("-");
}

QString asOfText(const QDateTime& asOf, const QDateTime& now, const QTimeZone& zone) {
    const QDateTime local = asOf.toTimeZone(zone);
    const QString time = local.time().toString(QStringLiteral("HH:mm"));
    if (local.date() == now.toTimeZone(zone).date())
        return QStringLiteral("as of ") + time;
    return QStringLiteral("as of ") + QLocale::c().toString(local.date(), QStringLiteral("d MMM")) +
           QStringLiteral(", ") + time;
}

} // namespace burnboard::LeaderboardText

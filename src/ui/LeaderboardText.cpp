#include "LeaderboardText.h"

#include "model/TokenText.h"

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

} // namespace burnboard::LeaderboardText

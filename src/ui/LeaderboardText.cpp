#include "LeaderboardText.h"

#include "model/DecimalText.h"
#include "model/TokenText.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace burnboard::LeaderboardText {

QString displayName(const QString& handle) {
    return handle.contains(QLatin1Char(' ')) ? handle : QStringLiteral("@") + handle;
}

QString appSummary(const AppTokenMap& breakdown, int shown) {
    std::vector<std::pair<CodingApp, qint64>> used;
    for (const auto& [app, tokens] : breakdown) {
        if (tokens > 0)
            used.emplace_back(app, tokens);
    }
    QStringList parts;
    if (used.empty())
        return QCoreApplication::translate("LeaderboardText", "No usage yet");
    // A line breaks between assistants, never inside one ("Gemini" above "103.0K").
    const QChar together(0x00A0);
    // Largest first; equal ones in the order of every list of assistants.
    std::stable_sort(used.begin(), used.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    qint64 rest = 0;
    for (size_t i = 0; i < used.size(); ++i) {
        if (static_cast<int>(i) < shown || used.size() == static_cast<size_t>(shown) + 1)
            parts << shortName(used[i].first) + together + tokenAbbreviation(used[i].second);
        else
            rest = saturatingAdd(rest, used[i].second);
    }
    //: "+2 more 1.5K": %1 the assistants left out, %2 a no-break space, %3 their tokens together
    if (static_cast<int>(used.size()) > shown + 1)
        parts << QCoreApplication::translate("LeaderboardText", "+%1%2more%2%3")
                     .arg(used.size() - static_cast<size_t>(shown))
                     .arg(together)
                     .arg(tokenAbbreviation(rest));
    return parts.join(QStringLiteral(" / "));
}

QString rankText(const std::optional<qint64>& rank) {
    return rank ? QStringLiteral("#") + QString::number(*rank) : QStringLiteral("-");
}

QString asOfText(const QDateTime& asOf, const QDateTime& now, const QTimeZone& zone) {
    const QDateTime local = asOf.toTimeZone(zone);
    const QString time = local.time().toString(QStringLiteral("HH:mm"));
    //: Followed by the time, or the day and time, a friend's figure is from
    if (local.date() == now.toTimeZone(zone).date())
        return QCoreApplication::translate("LeaderboardText", "as of ") + time;
    return QCoreApplication::translate("LeaderboardText", "as of ") +
           QLocale::c().toString(local.date(), QStringLiteral("d MMM")) + QStringLiteral(", ") + time;
}

} // namespace burnboard::LeaderboardText

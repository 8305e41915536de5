#include "StatusLine.h"

#include "logs/LogValues.h"
#include "model/DecimalText.h"
#include "model/Timeframe.h"
#include "model/TokenText.h"
#include "storage/LocalStore.h"

#include <QFile>

#include <simdjson.h>

#include <cstdio>
#include <map>

namespace burnboard::StatusLine {

namespace {
using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

std::optional<qint64> dateOf(object o, std::string_view key) {
    std::string_view text;
    if (o[key].get_string().get(text) != simdjson::SUCCESS)
        return std::nullopt;
    return logvalues::isoDateTime(text);
}
} // namespace

std::optional<Saved> peek(const QString& folder) {
    simdjson::padded_string bytes;
    if (simdjson::padded_string::load(QFile::encodeName(folder + QStringLiteral("/state.json")).toStdString())
            .get(bytes) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::parser parser;
    object root;
    if (parser.parse(bytes).get_object().get(root) != simdjson::SUCCESS)
        return std::nullopt;
    Saved saved;
    object profile;
    saved.hasProfile = root["profile"].get_object().get(profile) == simdjson::SUCCESS;
    array events;
    if (root["usageEvents"].get_array().get(events) == simdjson::SUCCESS) {
        saved.events.reserve(events.size());
        std::map<std::string_view, std::optional<CodingApp>> apps;
        for (element value : events) {
            object event;
            std::string_view name;
            std::int64_t tokens = 0;
            if (value.get_object().get(event) != simdjson::SUCCESS ||
                event["app"].get_string().get(name) != simdjson::SUCCESS ||
                event["tokens"].get_int64().get(tokens) != simdjson::SUCCESS)
                continue;
            auto [known, added] = apps.try_emplace(name);
            if (added)
                known->second = CodingApp::named(QString::fromUtf8(name.data(), qsizetype(name.size())));
            const std::optional<qint64> msecs = dateOf(event, "timestamp");
            if (known->second && msecs)
                saved.events.push_back({*known->second, *msecs, tokens});
        }
    }
    object totals;
    array boards;
    const std::string today = rawValue(Timeframe::today).toStdString();
    if (root["friendTotals"].get_object().get(totals) == simdjson::SUCCESS &&
        totals["boards"].get_array().get(boards) == simdjson::SUCCESS) {
        for (element value : boards) {
            object board;
            std::string_view timeframe;
            array friends;
            const std::optional<qint64> start =
                value.get_object().get(board) == simdjson::SUCCESS ? dateOf(board, "periodStart") : std::nullopt;
            if (!start || board["timeframe"].get_string().get(timeframe) != simdjson::SUCCESS || timeframe != today ||
                board["friends"].get_array().get(friends) != simdjson::SUCCESS)
                continue;
            KeptBoard kept{Timeframe::today, QDateTime::fromMSecsSinceEpoch(*start, Qt::UTC), {}, {}};
            for (element person : friends) {
                std::int64_t total = 0;
                if (person["totalTokens"].get_int64().get(total) == simdjson::SUCCESS)
                    kept.friends.push_back({QUuid(), total, {}});
            }
            saved.todayBoard = std::move(kept);
        }
    }
    return saved;
}

Figures figures(const Saved& saved, const QDateTime& now, const Calendar& calendar) {
    Figures result;
    const QDateTime start = startDate(Timeframe::today, now, calendar);
    const qint64 from = start.toMSecsSinceEpoch();
    std::map<CodingApp, qint64> perApp;
    for (const Saved::Event& event : saved.events) {
        if (event.msecs < from)
            continue;
        result.today = saturatingAdd(result.today, event.tokens);
        perApp[event.app] = saturatingAdd(perApp[event.app], event.tokens);
    }
    for (const auto& [app, tokens] : perApp) {
        if (tokens > result.topTokens) {
            result.top = app;
            result.topTokens = tokens;
        }
    }
    // A board of an earlier day says nothing about today.
    const std::optional<KeptBoard>& board = saved.todayBoard;
    if (saved.hasProfile && board && board->periodStart == start && !board->friends.empty()) {
        int ahead = 0;
        for (const FriendTotal& person : board->friends)
            ahead += person.totalTokens > result.today ? 1 : 0;
        result.rank = std::pair{ahead + 1, static_cast<int>(board->friends.size()) + 1};
    }
    return result;
}

QString text(const Figures& figures) {
    QString line = tokenAbbreviation(figures.today) + QStringLiteral(" today");
    if (figures.top)
        line += QStringLiteral(" · %1 %2").arg(shortName(*figures.top), tokenAbbreviation(figures.topTokens));
    if (figures.rank)
        line += QStringLiteral(" · #%1 of %2").arg(figures.rank->first).arg(figures.rank->second);
    return line;
}

int run() {
    const std::optional<Saved> saved = peek(LocalStore::defaultFolder());
    if (!saved) {
        std::fputs("burnboard statusline: nothing counted yet (start Burnboard once)\n", stderr);
        return 1;
    }
    const QByteArray line = text(figures(*saved, QDateTime::currentDateTimeUtc(), Calendar::current())).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    return 0;
}

} // namespace burnboard::StatusLine

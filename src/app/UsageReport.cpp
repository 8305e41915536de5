#include "UsageReport.h"

#include "logs/UsageAdapterError.h"
#include "model/DecimalText.h"
#include "model/Timeframe.h"
#include "model/TokenText.h"
#include "sources/LocalLogAdapters.h"
#include "storage/LocalStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <map>

namespace burnboard::UsageReport {

namespace {

using Options = CommandLine::ReportOptions;

void write(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

QCoro::Task<std::vector<Row>> readAll(UsageSourceSettings settings, std::array<QDateTime, 3> starts, QDateTime since,
                                      QTimeZone zone) {
    std::vector<Row> rows;
    for (auto& adapter : localLogAdapters(settings)) {
        if (!settings.enabledApps.contains(adapter->app()) || adapter->fetchPaths().isEmpty())
            continue;
        Row row{adapter->app()};
        try {
            QCoro::Task<std::vector<TokenUsageEvent>> fetch = adapter->fetchUsageSince(since);
            const std::vector<TokenUsageEvent> events = co_await fetch;
            for (const TokenUsageEvent& event : events) {
                for (size_t i = 0; i < starts.size(); ++i)
                    if (event.timestamp >= starts[i])
                        row.tokens[i] = saturatingAdd(row.tokens[i], event.tokens);
                qint64& day = row.days[event.timestamp.toTimeZone(zone).date()];
                day = saturatingAdd(day, event.tokens);
            }
        } catch (const UsageAdapterError& error) {
            row.error = error.description();
        }
        rows.push_back(std::move(row));
    }
    co_return rows;
}

QCoro::Task<> collect(UsageSourceSettings settings, std::array<QDateTime, 3> starts, QDateTime since, QTimeZone zone,
                      std::vector<Row>& rows) {
    QCoro::Task<std::vector<Row>> all = readAll(std::move(settings), starts, std::move(since), std::move(zone));
    rows = co_await all;
    QCoreApplication::quit();
}

// The timeframes shown: the one asked for, else all three.
std::vector<size_t> columns(const Options& options) {
    if (options.period)
        return {static_cast<size_t>(std::find(allTimeframes.begin(), allTimeframes.end(), *options.period) -
                                    allTimeframes.begin())};
    return {0, 1, 2};
}

QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString byAssistant(const std::vector<Row>& rows, const Options& options) {
    const std::vector<size_t> shown = columns(options);
    std::array<qint64, 3> total{};
    for (const Row& row : rows)
        for (size_t i = 0; i < total.size(); ++i)
            total[i] = saturatingAdd(total[i], row.tokens[i]);
    QString out;
    switch (options.format) {
    case Options::Format::json: {
        const auto figures = [&](QJsonObject item, const std::array<qint64, 3>& tokens) {
            for (size_t i : shown)
                item[rawValue(allTimeframes[i]).toLower()] = tokens[i];
            return item;
        };
        QJsonArray list;
        for (const Row& row : rows) {
            QJsonObject item{{QStringLiteral("assistant"), rawValue(row.app)}};
            if (!row.error.isEmpty())
                item[QStringLiteral("error")] = row.error;
            list.append(figures(item, row.tokens));
        }
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("assistants"), list},
                                                           {QStringLiteral("total"), figures({}, total)}})
                                     .toJson());
    }
    case Options::Format::csv:
        out = QStringLiteral("assistant");
        for (size_t i : shown)
            out += QLatin1Char(',') + rawValue(allTimeframes[i]).toLower();
        out += QLatin1Char('\n');
        for (const Row& row : rows) {
            if (!row.error.isEmpty())
                continue;
            out += csvField(rawValue(row.app));
            for (size_t i : shown)
                out += QLatin1Char(',') + QString::number(row.tokens[i]);
            out += QLatin1Char('\n');
        }
        return out;
    case Options::Format::table: break;
    }
    int width = 9;
    for (const Row& row : rows)
        width = std::max(width, int(rawValue(row.app).size()));
    const auto line = [&](const QString& name, const std::array<qint64, 3>& tokens) {
        QString text = QStringLiteral("%1").arg(name, -width);
        for (size_t i : shown)
            text += QStringLiteral(" %1").arg(exactTokenString(tokens[i]), 13);
        return text + QLatin1Char('\n');
    };
    out = QStringLiteral("%1").arg(QStringLiteral("Assistant"), -width);
    for (size_t i : shown)
        out += QStringLiteral(" %1").arg(rawValue(allTimeframes[i]), 13);
    out += QLatin1Char('\n');
    for (const Row& row : rows)
        out += row.error.isEmpty() ? line(rawValue(row.app), row.tokens)
                                   : QStringLiteral("%1 %2\n").arg(rawValue(row.app), -width).arg(row.error);
    if (rows.size() > 1)
        out += line(QStringLiteral("Total"), total);
    return out;
}

QString byDay(const std::vector<Row>& rows, const Options& options, const QDate& since) {
    // Day by day, each assistant's figure, in the table's order.
    std::map<QDate, std::vector<std::pair<CodingApp, qint64>>> days;
    for (const Row& row : rows)
        for (const auto& [day, tokens] : row.days)
            if (day >= since && tokens > 0)
                days[day].push_back({row.app, tokens});
    QString out;
    switch (options.format) {
    case Options::Format::json: {
        QJsonArray list;
        for (const auto& [day, figures] : days)
            for (const auto& [app, tokens] : figures)
                list.append(QJsonObject{{QStringLiteral("day"), day.toString(Qt::ISODate)},
                                        {QStringLiteral("assistant"), rawValue(app)},
                                        {QStringLiteral("tokens"), tokens}});
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("days"), list}}).toJson());
    }
    case Options::Format::csv:
        out = QStringLiteral("day,assistant,tokens\n");
        for (const auto& [day, figures] : days)
            for (const auto& [app, tokens] : figures)
                out += day.toString(Qt::ISODate) + QLatin1Char(',') + csvField(rawValue(app)) + QLatin1Char(',') +
                       QString::number(tokens) + QLatin1Char('\n');
        return out;
    case Options::Format::table: break;
    }
    int width = 9;
    for (const Row& row : rows)
        width = std::max(width, int(rawValue(row.app).size()));
    out = QStringLiteral("%1 %2 %3\n")
              .arg(QStringLiteral("Day"), -10)
              .arg(QStringLiteral("Assistant"), -width)
              .arg(QStringLiteral("Tokens"), 13);
    for (const auto& [day, figures] : days)
        for (const auto& [app, tokens] : figures)
            out += QStringLiteral("%1 %2 %3\n")
                       .arg(day.toString(Qt::ISODate), -10)
                       .arg(rawValue(app), -width)
                       .arg(exactTokenString(tokens), 13);
    return out;
}

} // namespace

QString render(const std::vector<Row>& rows, const Options& options, const QDate& since) {
    return options.by == Options::By::day ? byDay(rows, options, since) : byAssistant(rows, options);
}

int run(const Options& options) {
    int argc = 1;
    char name[] = "burnboard";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The app's own settings (which assistants are on), read without touching its folder.
    const UsageSourceSettings settings =
        LocalStore::peek(LocalStore::defaultFolder()).value_or(AppData::empty()).sourceSettings;
    const Calendar calendar = Calendar::current();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::array<QDateTime, 3> starts{startDate(Timeframe::today, now, calendar),
                                          startDate(Timeframe::week, now, calendar),
                                          startDate(Timeframe::month, now, calendar)};
    // By day: the days of the period asked for, from --since when given, else of the month.
    QDateTime since = std::min({starts[0], starts[1], starts[2]});
    if (options.period)
        since = startDate(*options.period, now, calendar);
    if (options.since)
        since = std::min(since, QDateTime(*options.since, QTime(0, 0), calendar.timeZone));
    std::vector<Row> rows;
    QTimer::singleShot(0, &app, [&] { collect(settings, starts, since, calendar.timeZone, rows); });
    app.exec();
    const QDate firstDay = options.since ? *options.since : since.toTimeZone(calendar.timeZone).date();
    write(stdout, render(rows, options, firstDay));
    std::fflush(stdout);
    int status = 0;
    for (const Row& row : rows) {
        if (!row.error.isEmpty()) {
            write(stderr, QStringLiteral("burnboard report: %1: %2\n").arg(rawValue(row.app), row.error));
            status = 1;
        }
    }
    return status;
}

} // namespace burnboard::UsageReport

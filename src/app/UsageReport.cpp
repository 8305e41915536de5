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
void write(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

struct Row {
    CodingApp app;
    std::array<qint64, 3> tokens{};
    QString error;
};

QCoro::Task<std::vector<Row>> readAll(UsageSourceSettings settings, std::array<QDateTime, 3> starts) {
    const QDateTime since = std::min({starts[0], starts[1], starts[2]});
    std::vector<Row> rows;
    for (auto& adapter : localLogAdapters(settings)) {
        if (!settings.enabledApps.contains(adapter->app()) || adapter->fetchPaths().isEmpty())
            continue;
        Row row{adapter->app()};
        try {
            QCoro::Task<std::vector<TokenUsageEvent>> fetch = adapter->fetchUsageSince(since);
            const std::vector<TokenUsageEvent> events = co_await fetch;
            for (const TokenUsageEvent& event : events)
                for (size_t i = 0; i < starts.size(); ++i)
                    if (event.timestamp >= starts[i])
                        row.tokens[i] = saturatingAdd(row.tokens[i], event.tokens);
        } catch (const UsageAdapterError& error) {
            row.error = error.description();
        }
        rows.push_back(std::move(row));
    }
    co_return rows;
}

QCoro::Task<> collect(UsageSourceSettings settings, std::array<QDateTime, 3> starts, std::vector<Row>& rows) {
    QCoro::Task<std::vector<Row>> all = readAll(std::move(settings), starts);
    rows = co_await all;
    QCoreApplication::quit();
}

void printTable(const std::vector<Row>& rows) {
    int width = 9;
    for (const Row& row : rows)
        width = std::max(width, int(rawValue(row.app).size()));
    write(stdout, QStringLiteral("%1 %2 %3 %4")
                      .arg(QStringLiteral("Assistant"), -width)
                      .arg(QStringLiteral("Today"), 13)
                      .arg(QStringLiteral("Week"), 13)
                      .arg(QStringLiteral("Month"), 13));
    for (const Row& row : rows) {
        if (!row.error.isEmpty()) {
            write(stdout, QStringLiteral("%1 %2").arg(rawValue(row.app), -width).arg(row.error));
            continue;
        }
        write(stdout, QStringLiteral("%1 %2 %3 %4")
                          .arg(rawValue(row.app), -width)
                          .arg(exactTokenString(row.tokens[0]), 13)
                          .arg(exactTokenString(row.tokens[1]), 13)
                          .arg(exactTokenString(row.tokens[2]), 13));
    }
}

void printJson(const std::vector<Row>& rows) {
    QJsonArray list;
    for (const Row& row : rows) {
        QJsonObject item{{QStringLiteral("assistant"), rawValue(row.app)}};
        if (!row.error.isEmpty())
            item[QStringLiteral("error")] = row.error;
        for (size_t i = 0; i < allTimeframes.size(); ++i)
            item[rawValue(allTimeframes[i]).toLower()] = row.tokens[i];
        list.append(item);
    }
    write(stdout, QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("assistants"), list}}).toJson()));
}
} // namespace

int run(const QStringList& arguments) {
    bool json = false;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--json")) {
            json = true;
        } else {
            write(stderr, QStringLiteral("burnboard report: unknown option %1").arg(arguments[i]));
            return 2;
        }
    }
    int argc = 1;
    char name[] = "burnboard";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const UsageSourceSettings settings = LocalStore(LocalStore::defaultFolder()).load().sourceSettings;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::array<QDateTime, 3> starts{startDate(Timeframe::today, now), startDate(Timeframe::week, now),
                                          startDate(Timeframe::month, now)};
    std::vector<Row> rows;
    QTimer::singleShot(0, &app, [&] { collect(settings, starts, rows); });
    app.exec();
    json ? printJson(rows) : printTable(rows);
    std::fflush(stdout);
    return 0;
}

} // namespace burnboard::UsageReport

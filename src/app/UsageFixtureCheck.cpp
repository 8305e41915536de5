#include "UsageFixtureCheck.h"

#include "logs/UsageAdapterError.h"
#include "logs/UsageLogParser.h"
#include "model/DecimalText.h"

#include <cstdio>

namespace burnboard::UsageFixtureCheck {

namespace {
void printLine(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

// The value after the first occurrence of `option`, if any.
std::optional<QString> valueAfter(const QStringList& arguments, const QString& option) {
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments[at + 1];
}
} // namespace

int run(const QStringList& arguments) {
    const std::optional<QString> path = valueAfter(arguments, QStringLiteral("--usage-fixture"));
    if (!path) {
        printLine(QStringLiteral("Usage: Burnboard --usage-fixture /path/to/file [--expected-total 3175]"));
        return 2;
    }
    std::optional<qint64> expected;
    if (auto text = valueAfter(arguments, QStringLiteral("--expected-total")))
        expected = parseSignedDecimal(text->toStdString());

    const UsageLogParser parser(CodingApp::claudeCode, QStringLiteral("Fixture"));
    const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    std::vector<TokenUsageEvent> events;
    try {
        events = parser.events(distantPast, *path);
    } catch (const UsageAdapterError& error) {
        printLine(error.description());
        return 1;
    }
    // A total beyond the 64-bit range stays at its end rather than wrapping.
    qint64 total = 0;
    for (const TokenUsageEvent& event : events)
        total = saturatingAdd(total, event.tokens);

    printLine(QStringLiteral("events=%1").arg(events.size()));
    printLine(QStringLiteral("total=%1").arg(total));
    if (expected && *expected != total) {
        printLine(QStringLiteral("expected=%1").arg(*expected));
        return 1;
    }
    return 0;
}

} // namespace burnboard::UsageFixtureCheck

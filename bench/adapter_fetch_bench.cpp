// Fetches Claude Code usage through its adapter, as the app does, while a timer on the
// calling thread measures how long its event loop ever waits.
// Usage: HOME=<home> adapter_fetch_bench
#include "sources/LocalLogAdapters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {
QCoro::Task<> run(QCoreApplication& app, qint64& largestGapMs) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        largestGapMs = std::max(largestGapMs, now - lastTick);
        lastTick = now;
    });
    ticker.start(1);
    burnboard::ClaudeCodeUsageAdapter adapter(burnboard::UsageSourceSettings::empty());
    const QDateTime since(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    const auto events = co_await adapter.fetchUsageSince(since);
    qint64 total = 0;
    for (const auto& e : events)
        total += e.tokens;
    std::printf("events=%zu total=%lld elapsed_ms=%lld largest_event_loop_gap_ms=%lld\n", events.size(),
                static_cast<long long>(total), static_cast<long long>(clock.elapsed()),
                static_cast<long long>(largestGapMs));
    app.quit();
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 largestGapMs = 0;
    QTimer::singleShot(0, [&] { run(app, largestGapMs); });
    return app.exec();
}

// A full refresh as the app runs it, against a running burnboard-server, while a 1 ms timer
// on the main thread records the longest wait of its event loop.
// Usage: HOME=<home> refresh_bench BACKEND_URL STATE_FOLDER [FILE_TO_GROW]
#include "state/AppState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {
QString growFile;

QByteArray lastLineOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "\n";
    const QByteArray bytes = file.readAll();
    const qsizetype end = bytes.lastIndexOf('\n');
    const qsizetype start = bytes.lastIndexOf('\n', end - 1) + 1;
    return end > start ? bytes.mid(start, end - start + 1) : QByteArray("\n");
}

QCoro::Task<> run(burnboard::AppState& state, QCoreApplication& app) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, largestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        largestGap = std::max(largestGap, now - lastTick);
        lastTick = now;
    });
    ticker.start(1);
    // The three steps of refreshAll, timed one by one.
    co_await state.detectAdapters();
    const qint64 detected = clock.elapsed();
    co_await state.refreshUsage();
    const qint64 refreshed = clock.elapsed();
    co_await state.registerAndRefresh();
    const qint64 elapsed = clock.elapsed();
    std::printf("detect_ms=%lld usage_ms=%lld register_ms=%lld\n", static_cast<long long>(detected),
                static_cast<long long>(refreshed - detected), static_cast<long long>(elapsed - refreshed));
    std::printf("events=%zu status=\"%s\" elapsed_ms=%lld largest_event_loop_gap_ms=%lld\n",
                static_cast<size_t>(state.data().usageEvents.size()), qPrintable(state.syncStatus()), static_cast<long long>(elapsed),
                static_cast<long long>(std::max(largestGap, elapsed - lastTick)));
    const auto month = state.breakdown(burnboard::Timeframe::month);
    for (const auto& [codingApp, tokens] : month) {
        const char* name = codingApp == burnboard::CodingApp::claudeCode ? "claudeCode"
                           : codingApp == burnboard::CodingApp::codex    ? "codex"
                                                                         : "cursor";
        std::printf("%s_month=%lld\n", name, static_cast<long long>(tokens));
    }
    // With a file to grow: the same refresh again with nothing changed, then after the file
    // grew by 100 KB (what an automatic refresh costs).
    if (!growFile.isEmpty()) {
        QElapsedTimer again;
        again.start();
        co_await state.refreshUsage();
        const qint64 unchanged = again.restart();
        QFile file(growFile);
        if (file.open(QIODevice::Append)) {
            const QByteArray line = lastLineOf(growFile);
            for (qint64 written = 0; written < 100 * 1024; written += line.size())
                file.write(line);
            file.close();
        }
        again.restart();
        co_await state.refreshUsage();
        const qint64 grown = again.elapsed();
        std::printf("again_unchanged_ms=%lld again_grown_ms=%lld\n", static_cast<long long>(unchanged),
                    static_cast<long long>(grown));
    }
    app.quit();
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    using namespace burnboard;
    if (argc > 3)
        growFile = QString::fromLocal8Bit(argv[3]);
    {
        LocalStore store(QString::fromLocal8Bit(argv[2]));
        AppData data = AppData::empty();
        data.demoMode = false;
        data.backendURL = QString::fromLocal8Bit(argv[1]);
        data.profile = UserProfile::make(QStringLiteral("bench"));
        store.save(data);
    }
    AppState::Seams seams;
    seams.store = std::make_unique<LocalStore>(QString::fromLocal8Bit(argv[2]));
    AppState state(std::move(seams));
    QTimer::singleShot(0, [&] { run(state, app); });
    return app.exec();
}

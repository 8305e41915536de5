// A full refresh as the app runs it, against a running burnboard-server, while a 1 ms timer
// on the main thread records the longest wait of its event loop. With a file to grow, then
// the refreshes that run by themselves: with nothing changed (as the log watcher reports it,
// and with every file looked at), and after the file grew by 100 KB. Each is timed until
// its state save, if any, is on disk.
// Usage: HOME=<home> refresh_bench BACKEND_URL STATE_FOLDER [FILE_TO_GROW]
#include "state/AppState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <QCoro/QCoroSignal>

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

void growBy100KB(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::Append))
        return;
    const QByteArray line = lastLineOf(path);
    for (qint64 written = 0; written < 100 * 1024; written += line.size())
        file.write(line);
}

// Until the state save, if any, is on disk.
QCoro::Task<> saved(burnboard::AppState& state) {
    while (state.isSaving()) {
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(1);
        co_await qCoro(&wait, &QTimer::timeout);
    }
}

// The steps of a refresh that runs by itself.
QCoro::Task<qint64> timed(burnboard::AppState& state, std::optional<QStringList> onlyFiles) {
    QElapsedTimer clock;
    clock.start();
    state.setNextLogChanges({std::move(onlyFiles)});
    QCoro::Task<> usage = state.refreshUsage();
    co_await usage;
    QCoro::Task<> sync = state.registerAndRefresh();
    co_await sync;
    QCoro::Task<> save = saved(state);
    co_await save;
    co_return clock.elapsed();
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
                static_cast<size_t>(state.data().usageEvents.size()), qPrintable(state.syncStatus()),
                static_cast<long long>(elapsed), static_cast<long long>(std::max(largestGap, elapsed - lastTick)));
    const auto month = state.breakdown(burnboard::Timeframe::month);
    for (const auto& [codingApp, tokens] : month) {
        // The generator's truth names an assistant by its name in lower camel case.
        std::string name = "other";
        if (codingApp.isKnown()) {
            const QStringList words = rawValue(codingApp).split(' ');
            QString camel = words.first().left(1).toLower() + words.first().mid(1);
            for (qsizetype i = 1; i < words.size(); ++i)
                camel += words[i].left(1).toUpper() + words[i].mid(1).toLower();
            name = camel.toStdString();
        }
        std::printf("%s_month=%lld\n", name.c_str(), static_cast<long long>(tokens));
    }
    if (!growFile.isEmpty()) {
        // Named tasks: GCC 12 mishandles temporaries inside a co_await expression.
        QCoro::Task<> firstSave = saved(state);
        co_await firstSave;
        std::printf("full_ms=%lld\n", static_cast<long long>(clock.elapsed()));
        QCoro::Task<qint64> unchanged = timed(state, QStringList{});
        const qint64 watched = co_await unchanged;
        QCoro::Task<qint64> unchangedWalk = timed(state, std::nullopt);
        const qint64 walked = co_await unchangedWalk;
        growBy100KB(growFile);
        QCoro::Task<qint64> afterGrowth = timed(state, QStringList{growFile});
        const qint64 grown = co_await afterGrowth;
        std::printf("auto_unchanged_ms=%lld auto_unchanged_walk_ms=%lld auto_grown_ms=%lld\n",
                    static_cast<long long>(watched), static_cast<long long>(walked), static_cast<long long>(grown));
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

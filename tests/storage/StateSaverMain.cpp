// Saves ever newer documents until it is killed; used by the crash-safety test.
#include "storage/LocalStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    using namespace burnboard;
    LocalStore store(QString::fromLocal8Bit(argv[1]),
                     [](const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); });
    // Each generation's events all carry the generation number, so a mix is visible.
    const AppData previous = store.load();
    qint64 generation = previous.usageEvents.empty() ? 1 : previous.usageEvents.front().tokens + 1;
    for (;; ++generation) {
        AppData data = AppData::empty();
        data.demoMode = false;
        for (int i = 0; i < 1000; ++i)
            data.usageEvents.push_back(TokenUsageEvent::make(CodingApp::claudeCode,
                                                             QDateTime::fromSecsSinceEpoch(1'700'000'000 + i, Qt::UTC),
                                                             generation, QStringLiteral("saver")));
        store.save(data);
        std::printf("saved %lld\n", static_cast<long long>(generation));
        std::fflush(stdout);
    }
}

// The desktop app as `burnboard` runs it, with a hook that reports when the main window
// has first been painted, or the resident memory once the first refresh is over.
// Usage (HOME set by the caller):
//   startup_bench prepare BACKEND_URL   writes a state file with a profile
//   startup_bench shown                 prints the CLOCK_MONOTONIC time of the first paint, quits
//   startup_bench idle                  prints VmRSS (KiB) 2 s after the first refresh, quits
//   startup_bench baseline              an empty Qt window of the same size, timed like "shown"
#include "app/AppDelegate.h"
#include "app/BurnboardMain.h"
#include "state/AppState.h"
#include "storage/LocalStore.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>

using namespace burnboard;

namespace {

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

class FirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            std::printf("shown_at=%.6f\n", monotonicSeconds());
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const char* mode = argv[1];
    if (std::strcmp(mode, "prepare") == 0 && argc > 2) {
        AppData data = AppData::empty();
        data.backendURL = QString::fromLocal8Bit(argv[2]);
        data.profile = UserProfile::make(QStringLiteral("bench"));
        data.demoMode = true;
        LocalStore().save(data);
        return 0;
    }
    int appArgc = 1;
    if (std::strcmp(mode, "baseline") == 0) {
        QApplication app(appArgc, argv);
        QMainWindow window;
        window.setFixedSize(400, 600);
        window.installEventFilter(new FirstPaint(&window));
        window.show();
        return app.exec();
    }
    if (std::strcmp(mode, "shown") == 0) {
        return BurnboardMain::main(appArgc, argv, [](AppDelegate& delegate) {
            auto* window = delegate.mainWindow();
            window->installEventFilter(new FirstPaint(window));
        });
    }
    if (std::strcmp(mode, "idle") == 0) {
        return BurnboardMain::main(appArgc, argv, [](AppDelegate& delegate) {
            auto* poll = new QTimer(&delegate);
            poll->start(100);
            QObject::connect(poll, &QTimer::timeout, &delegate, [&delegate, poll] {
                const AppState& state = delegate.state();
                if (state.runningJobs() > 0 || state.isRefreshing() || state.isSaving())
                    return;
                poll->stop();
                QTimer::singleShot(2000, &delegate, [&delegate] {
                    std::printf("idle_rss_kib=%ld status=\"%s\"\n", residentKiB(),
                                qPrintable(delegate.state().syncStatus()));
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
            });
        });
    }
    return 2;
}

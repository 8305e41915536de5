// Shows the real app in a real panel: writes a state with a profile (demo mode, so friends
// have counts), starts `burnboard` on the current X display, waits until the panel shows it,
// and saves the right end of the top strip of the screen.
// With TRAY_BACKEND and TRAY_USER_ID the profile is that user on that server, out of demo
// mode; TRAY_WIDTH widens the strip (and leaves it at its own size).
// Usage: tray_screenshot BURNBOARD_EXECUTABLE OUTPUT.png [SECONDS] [STRIP_HEIGHT]
#include "storage/LocalStore.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QUuid>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tray_screenshot BURNBOARD OUTPUT.png [SECONDS] [STRIP_HEIGHT]\n");
        return 2;
    }
    using namespace burnboard;
    {
        LocalStore store;
        AppData data = AppData::empty();
        data.profile = UserProfile::make(QStringLiteral("quill"));
        data.backendURL = QStringLiteral("http://127.0.0.1:1");
        if (qEnvironmentVariableIsSet("TRAY_BACKEND")) {
            data.backendURL = qEnvironmentVariable("TRAY_BACKEND");
            data.profile->id = QUuid(qEnvironmentVariable("TRAY_USER_ID"));
            data.demoMode = false;
        }
        store.save(data);
    }
    QProcess burnboard;
    burnboard.setProcessChannelMode(QProcess::ForwardedChannels);
    burnboard.start(QString::fromLocal8Bit(argv[1]), {});
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 6;
    const int strip = argc > 4 ? std::atoi(argv[4]) : 40;
    QTimer::singleShot(seconds * 1000, [&] {
        QScreen* screen = QGuiApplication::primaryScreen();
        // The panel's right end, enlarged three times so the icon can be judged.
        const int wide = qEnvironmentVariableIntValue("TRAY_WIDTH");
        const int width = std::min(wide > 0 ? wide : 320, screen->size().width());
        QPixmap shot = screen->grabWindow(0, screen->size().width() - width, 0, width, strip);
        if (wide <= 0)
            shot = shot.scaled(width * 3, strip * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const bool saved = shot.save(QString::fromLocal8Bit(argv[2]));
        std::printf("%s %s\n", saved ? "wrote" : "could not write", argv[2]);
        burnboard.terminate();
        burnboard.waitForFinished(5000);
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}

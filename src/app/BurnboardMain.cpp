#include "BurnboardMain.h"

#include "AppDelegate.h"
#include "UsageFixtureCheck.h"
#include "UsageReport.h"
#include "desktop/QuitSignals.h"
#include "desktop/SingleInstance.h"
#include "state/AppState.h"
#include "storage/LocalStore.h"
#include "ui/EditCommands.h"
#include "ui/TrayItem.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

#include <syslog.h>

namespace burnboard {

namespace {
bool hasFixtureArgument(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--usage-fixture") == 0)
            return true;
    }
    return false;
}
} // namespace

int BurnboardMain::main(int argc, char** argv, const Launched& launched) {
    if (hasFixtureArgument(argc, argv)) {
        // No application object in this mode: parse, print, exit.
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const int status = UsageFixtureCheck::run(arguments);
        std::fflush(stdout);
        return status;
    }

    if (argc > 1 && std::strcmp(argv[1], "report") == 0) {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        return UsageReport::run(arguments);
    }

    // The system log and standard error both: the session's journal keeps the latter.
    ::openlog("burnboard", LOG_PERROR, LOG_USER);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Burnboard"));
    QApplication::setDesktopFileName(QStringLiteral("org.burnboard.burnboard"));
    // Closing the window leaves the app running in the tray (or reachable by launching again).
    QApplication::setQuitOnLastWindowClosed(false);

    // An invite link the desktop passes (burnboard://join?…) or one given by hand.
    QString link;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].startsWith(QLatin1Char('-')))
            link = arguments[i];

    SingleInstance instance(LocalStore::defaultFolder());
    if (!instance.claim(link))
        return 0; // the running one shows its window, or opens the link

    // A logout or `kill` quits as the menu does: nothing waiting to be written is lost.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, &QCoreApplication::quit);
    EditCommands editCommands;
    app.installEventFilter(&editCommands);
    AppState::Seams seams;
    seams.usageSaveDelay = AppState::appUsageSaveDelay;
    AppDelegate delegate(std::make_unique<AppState>(std::move(seams)));
    QObject::connect(&instance, &SingleInstance::showRequested, &delegate, &AppDelegate::applicationShouldHandleReopen);
    QObject::connect(&instance, &SingleInstance::linkReceived, &delegate, &AppDelegate::openLink);
    delegate.applicationDidFinishLaunching();
    if (!link.isEmpty())
        delegate.openLink(link);
    if (launched)
        launched(delegate);
    return app.exec();
}

} // namespace burnboard

#include "BurnboardMain.h"

#include "AppDelegate.h"
#include "CommandLine.h"
#include "StatusLine.h"
#include "Translations.h"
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
void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

int BurnboardMain::main(int argc, char** argv, const Launched& launched) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Everything but the app itself runs without an application object, and so without a display.
    const CommandLine::Command command = CommandLine::parse(arguments);
    switch (command.mode) {
    case CommandLine::Mode::fixtureCheck: {
        const int status = UsageFixtureCheck::run(arguments);
        std::fflush(stdout);
        return status;
    }
    case CommandLine::Mode::help: print(stdout, CommandLine::helpText()); return 0;
    case CommandLine::Mode::version: print(stdout, CommandLine::versionText()); return 0;
    case CommandLine::Mode::error: print(stderr, command.error + QStringLiteral("\nTry 'burnboard --help'.")); return 2;
    case CommandLine::Mode::report: return UsageReport::run(command.report);
    case CommandLine::Mode::statusline: return StatusLine::run();
    case CommandLine::Mode::app: break;
    }

    // The system log and standard error both: the session's journal keeps the latter.
    ::openlog("burnboard", LOG_PERROR, LOG_USER);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Burnboard"));
    Translations::install(app);
    QApplication::setDesktopFileName(QStringLiteral("org.burnboard.burnboard"));
    // Closing the window leaves the app running in the tray (or reachable by launching again).
    QApplication::setQuitOnLastWindowClosed(false);

    // An invite link the desktop passes (burnboard://join?…) or one given by hand.
    const QString link = command.link;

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

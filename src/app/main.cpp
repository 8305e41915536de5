#include "UsageFixtureCheck.h"

#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <cstring>

namespace {
bool hasFixtureArgument(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--usage-fixture") == 0)
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char** argv) {
    if (hasFixtureArgument(argc, argv)) {
        // No application object in this mode: parse, print, exit.
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const int status = burnboard::UsageFixtureCheck::run(arguments);
        std::fflush(stdout);
        return status;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Burnboard"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Burnboard"));
    window.setFixedSize(400, 600);
    window.show();
    return app.exec();
}

#include "StartAtLogin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace burnboard::StartAtLogin {

namespace {

// A desktop entry's Exec argument: quoted when it holds a reserved character, with the
// characters that stay special inside quotes escaped.
QString execArgument(const QString& path) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (std::none_of(path.begin(), path.end(), [](QChar c) { return reserved.contains(c); }))
        return path;
    QString quoted = QStringLiteral("\"");
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

} // namespace

QString entryPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart/burnboard.desktop");
}

bool isOn() { return QFileInfo(entryPath()).isFile(); }

QByteArray entryText(const QString& program, const QString& onSearchPath) {
    // "%" starts a field code in Exec: a literal one is doubled.
    const auto resolved = [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    };
    QString exec = !onSearchPath.isEmpty() && resolved(onSearchPath) == resolved(program) ? QStringLiteral("burnboard")
                                                                                          : execArgument(program);
    exec.replace(u'%', QStringLiteral("%%"));
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Burnboard\n"
                          "Comment=A private leaderboard of AI-coding token usage among friends\n"
                          "Exec=%1\n"
                          "Icon=burnboard\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(exec)
        .toUtf8();
}

bool set(bool on, QString* error, const QString& program) {
    const QString path = entryPath();
    if (!on) {
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        if (error)
            *error = QCoreApplication::translate("StartAtLogin", "Could not remove %1.").arg(path);
        return false;
    }
    const QString app = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray text = entryText(app, QStandardPaths::findExecutable(QStringLiteral("burnboard")));
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    //: %1 is a file, %2 why it could not be written
    if (error)
        *error = QCoreApplication::translate("StartAtLogin", "Could not write %1: %2").arg(path, file.errorString());
    return false;
}

} // namespace burnboard::StartAtLogin

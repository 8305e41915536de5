/*
 * Turns short path names into full ones for the other helpers.
 */
#include "LocalPaths.h"

#include <QDir>
#include <QFileInfo>

namespace burnboard::LocalPaths {

QString expandHome(const QString& path) {
    if (path == QStringLiteral("~"))
        return QDir::homePath();
    // "~/x" keeps its slash through mid(1); "~bob/x" comes back unchanged.
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString applicationSupport(const QString& name) {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative base would depend on the working directory, so the default replaces it.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QLatin1Char('/') + name;
}

bool exists(const QString& path) { return QFileInfo::exists(path); }

} // namespace burnboard::LocalPaths

/*
 * Gives the descriptions their shared path rules: what counts as a folder named by a variable,
 * which default follows it, and how lists are joined and filtered. Order is kept throughout, so a
 * folder named by the user stays ahead of the usual one.
 */
#include "Folders.h"

#include "LocalPaths.h"

#include <QDir>

namespace burnboard::folders {

QStringList withoutRepeats(const QStringList& paths) {
    QStringList unique;
    for (const QString& path : paths) {
        // Paths are compared as text, so "/a" and "/a/" would both stay. fromVariable() cleans its
        // result for that reason.
        if (!path.isEmpty() && !unique.contains(path))
            unique << path;
    }
    return unique;
}

QStringList eachWith(const QStringList& folders, const QString& suffix) {
    QStringList paths;
    for (const QString& folder : folders)
        paths << folder + suffix;
    return paths;
}

QStringList existing(const QStringList& paths) {
    QStringList found;
    for (const QString& path : paths) {
        if (LocalPaths::exists(path))
            found << path;
    }
    return found;
}

QString fromVariable(const char* variable) {
    const QString folder = LocalPaths::expandHome(qEnvironmentVariable(variable).trimmed());
    // " ~/x/ " becomes x under the home folder with no slash at the end. Unset, blank and relative
    // values all give an empty string, which callers take as "not named".
    return folder.isEmpty() || QDir::isRelativePath(folder) ? QString() : QDir::cleanPath(folder);
}

QStringList homes(const char* variable, const QString& usual) {
    QStringList found;
    if (const QString home = fromVariable(variable); !home.isEmpty())
        found << home;
    found << LocalPaths::expandHome(usual);
    return withoutRepeats(found);
}

QString dataHome() {
    const QString base = fromVariable("XDG_DATA_HOME");
    return base.isEmpty() ? LocalPaths::expandHome(QStringLiteral("~/.local/share")) : base;
}

QStringList databases(const char* variable, const QString& folder, const QStringList& patterns) {
    QStringList paths;
    const QString named = qEnvironmentVariable(variable).trimmed();
    if (!named.isEmpty() && named != QLatin1String(":memory:")) {
        const QString path = LocalPaths::expandHome(named);
        // With the folder /d, "x.db" becomes /d/x.db, while "/e/x.db" stays as it is.
        paths << QDir::cleanPath(QDir::isRelativePath(path) ? folder + QLatin1Char('/') + path : path);
    }
    // A folder that doesn't exist gives no entries. The named database may turn up again here, and
    // withoutRepeats() then keeps its first place.
    for (const QString& name : QDir(folder).entryList(patterns, QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        paths << folder + QLatin1Char('/') + name;
    return existing(withoutRepeats(paths));
}

} // namespace burnboard::folders

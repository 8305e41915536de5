#include "Handle.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

namespace burnboard::Handle {

namespace {

template <typename Visit> void forEachCluster(QStringView text, Visit visit) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype begin = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        if (!visit(text.mid(begin, end - begin), end))
            return;
        begin = end;
    }
}

} // namespace

bool allowsCluster(QStringView cluster) {
    if (cluster.isEmpty())
        return false;
    const char32_t first = cluster.toUcs4().value(0);
    return u_hasBinaryProperty(static_cast<UChar32>(first), UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(static_cast<UChar32>(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE || first == U'_' ||
           first == U'-';
}

QString normalize(const QString& text) {
    const QString lower = text.toLower().trimmed();
    QString result;
    forEachCluster(lower, [&](QStringView cluster, qsizetype) {
        if (allowsCluster(cluster))
            result += cluster;
        return true;
    });
    return result;
}

bool isValid(QStringView handle) {
    if (handle.isEmpty() || handle.size() > maxLength)
        return false;
    bool valid = true;
    forEachCluster(handle, [&](QStringView cluster, qsizetype) { return valid = allowsCluster(cluster); });
    return valid;
}

QString withSuffix(const QString& base, const QString& suffix) {
    const qsizetype room = maxLength - suffix.size();
    qsizetype cut = 0;
    forEachCluster(base, [&](QStringView, qsizetype end) {
        if (end > room)
            return false;
        cut = end;
        return true;
    });
    return base.left(cut) + suffix;
}

} // namespace burnboard::Handle

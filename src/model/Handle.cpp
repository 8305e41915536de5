#include "Handle.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <string>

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

// Accents a letter may carry: more only make a handle a tower of marks.
constexpr int maxMarksPerCluster = 4;

bool hidden(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR;
}

int joiningType(char32_t c) { return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_JOINING_TYPE); }

// Zero-width joiners shape some scripts (a conjunct after a virama, a Persian half-space
// between joining letters) and stay there; anywhere else, like every other invisible or
// format character, they only hide a difference between two handles.
bool hiddenAllowedAt(const std::u32string& text, size_t i) {
    const char32_t c = text[i];
    if (c != U'\u200C' && c != U'\u200D')
        return false;
    if (i > 0 && u_getCombiningClass(static_cast<UChar32>(text[i - 1])) == 9)
        return true;
    if (c != U'\u200C')
        return false;
    size_t before = i;
    while (before > 0 && joiningType(text[before - 1]) == U_JT_TRANSPARENT)
        --before;
    size_t after = i + 1;
    while (after < text.size() && joiningType(text[after]) == U_JT_TRANSPARENT)
        ++after;
    if (before == 0 || after >= text.size())
        return false;
    const int left = joiningType(text[before - 1]), right = joiningType(text[after]);
    return (left == U_JT_LEFT_JOINING || left == U_JT_DUAL_JOINING) &&
           (right == U_JT_RIGHT_JOINING || right == U_JT_DUAL_JOINING);
}

// Whether every invisible character of `text` stands where it shapes the script.
bool hidesNothing(QStringView text) {
    const std::u32string points = text.toString().toStdU32String();
    for (size_t i = 0; i < points.size(); ++i) {
        if (hidden(points[i]) && !hiddenAllowedAt(points, i))
            return false;
    }
    return true;
}

} // namespace

bool allowsCluster(QStringView cluster) {
    if (cluster.isEmpty())
        return false;
    const QList<uint> points = cluster.toUcs4();
    const char32_t first = points.value(0);
    int marks = 0;
    for (uint c : points) {
        const auto type = u_charType(static_cast<UChar32>(c));
        marks += type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
    }
    return marks <= maxMarksPerCluster &&
           (u_hasBinaryProperty(static_cast<UChar32>(first), UCHAR_ALPHABETIC) ||
            u_getIntPropertyValue(static_cast<UChar32>(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE || first == U'_' ||
            first == U'-');
}

QString normalize(const QString& text) {
    const std::u32string points = text.toLower().trimmed().toStdU32String();
    std::u32string shown;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!hidden(points[i]) || hiddenAllowedAt(points, i))
            shown += points[i];
    }
    const QString lower = QString::fromStdU32String(shown);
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
    return valid && hidesNothing(handle);
}

QString key(QStringView text) {
    // NFKC with full case folding and without default-ignorable characters: "ß" is "ss",
    // fullwidth letters are plain ones, the Kelvin sign is "k".
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* fold = unorm2_getNFKCCasefoldInstance(&status);
    if (U_FAILURE(status))
        return text.toString().toLower();
    const auto* source = reinterpret_cast<const UChar*>(text.data());
    const int32_t length = unorm2_normalize(fold, source, static_cast<int32_t>(text.size()), nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return text.toString().toLower();
    QString folded(length, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    unorm2_normalize(fold, source, static_cast<int32_t>(text.size()), reinterpret_cast<UChar*>(folded.data()), length,
                     &status);
    return U_FAILURE(status) ? text.toString().toLower() : folded;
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

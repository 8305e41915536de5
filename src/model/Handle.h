#pragma once

#include <QString>
#include <QStringView>

namespace burnboard::Handle {

// Longest handle the backend stores, in UTF-16 code units.
inline constexpr qsizetype maxLength = 64;

// A user-perceived character (grapheme cluster) may stand in a handle when its first code
// point is alphabetic or numeric, or is "_" or "-", and it carries at most four accents.
// The app and the backend share this rule, so the app never makes a handle that the
// backend refuses.
bool allowsCluster(QStringView cluster);

// Lower case, trimmed, without invisible characters (but the joiners some scripts are
// written with), with every cluster the rule refuses dropped.
QString normalize(const QString& text);

// 1 to maxLength code units, every cluster allowed, no invisible or format character but a
// joiner where its script needs it. Letter case is free.
bool isValid(QStringView handle);

// The one form in which two texts name the same handle or code: NFKC, fully case-folded,
// without default-ignorable characters.
QString key(QStringView text);

// `base` cut at a cluster boundary so that `base + suffix` fits in maxLength.
QString withSuffix(const QString& base, const QString& suffix);

} // namespace burnboard::Handle

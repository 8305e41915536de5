#include "SourceExplanations.h"

namespace burnboard {

QString sourceExplanation(CodingApp app) {
    if (const Assistant* description = app.description())
        return QString::fromUtf8(description->explanation);
    return QStringLiteral("%1 is counted by a newer version of Burnboard on a friend's computer.").arg(rawValue(app));
}

} // namespace burnboard

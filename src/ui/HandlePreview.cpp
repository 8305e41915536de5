#include "HandlePreview.h"

#include "model/Handle.h"

namespace burnboard {

HandlePreview handlePreview(const QString& typed) {
    if (typed.trimmed().isEmpty())
        return {};
    const QString normalized = Handle::normalize(typed);
    if (normalized.isEmpty())
        return {{}, QStringLiteral("A handle needs at least one letter or digit."), true};
    const QString handle = Handle::withSuffix(normalized, {});
    QString text = QStringLiteral("You will be @") + handle;
    if (handle.size() < normalized.size())
        text += QStringLiteral(" (handles have at most %1 characters)").arg(Handle::maxLength);
    else if (handle != typed.trimmed().toLower())
        text += QStringLiteral(" (spaces and symbols are left out)");
    return {handle, text, false};
}

} // namespace burnboard

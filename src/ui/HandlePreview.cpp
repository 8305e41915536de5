#include "HandlePreview.h"

#include "model/Handle.h"

#include <QCoreApplication>

namespace burnboard {

HandlePreview handlePreview(const QString& typed) {
    if (typed.trimmed().isEmpty())
        return {};
    const QString normalized = Handle::normalize(typed);
    if (normalized.isEmpty())
        return {{}, QCoreApplication::translate("HandlePreview", "A handle needs at least one letter or digit."), true};
    const QString handle = Handle::withSuffix(normalized, {});
    //: Followed by the handle the typed name becomes
    QString text = QCoreApplication::translate("HandlePreview", "You will be @") + handle;
    if (handle.size() < normalized.size())
        text += QCoreApplication::translate("HandlePreview", " (handles have at most %1 characters)")
                    .arg(Handle::maxLength);
    else if (handle != typed.trimmed().toLower())
        text += QCoreApplication::translate("HandlePreview", " (spaces and symbols are left out)");
    return {handle, text, false};
}

} // namespace burnboard

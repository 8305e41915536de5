#include "ComputerKeys.h"

#include <QCryptographicHash>

namespace burnboard::server::ComputerKeys {

bool isKey(const QString& text) {
    if (text.size() < 43 || text.size() > 128)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_'))
            return false;
    }
    return true;
}

std::string hash(const QString& key) {
    return QCryptographicHash::hash(("computer:" + key).toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
}

} // namespace burnboard::server::ComputerKeys

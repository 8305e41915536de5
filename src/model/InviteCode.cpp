#include "InviteCode.h"

#include <QRandomGenerator>

namespace burnboard::InviteCode {

static_assert(sizeof alphabet - 1 == 32, "five random bits pick one character without bias");

QString generate() {
    QString code(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        code[i] = QLatin1Char(alphabet[QRandomGenerator::system()->generate() & 31]);
    return code;
}

} // namespace burnboard::InviteCode

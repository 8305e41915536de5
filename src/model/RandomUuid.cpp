#include "RandomUuid.h"

#include <QRandomGenerator>

namespace burnboard {

QUuid randomUuid() {
    thread_local QRandomGenerator64 generator = [] {
        std::array<quint32, 8> seed;
        QRandomGenerator::system()->fillRange(seed.data(), seed.size());
        return QRandomGenerator64(seed.data(), seed.size());
    }();
    QUuid uuid;
    const quint64 high = generator.generate64();
    const quint64 low = generator.generate64();
    uuid.data1 = static_cast<uint>(high >> 32);
    uuid.data2 = static_cast<ushort>(high >> 16);
    uuid.data3 = static_cast<ushort>((high & 0x0fff) | 0x4000);      // version 4
    uuid.data4[0] = static_cast<uchar>(((low >> 56) & 0x3f) | 0x80); // RFC 4122 variant
    for (int i = 1; i < 8; ++i)
        uuid.data4[i] = static_cast<uchar>(low >> (8 * (7 - i)));
    return uuid;
}

} // namespace burnboard

#include "JsonFields.h"

#include "DateRange.h"
#include "DecodingError.h"

#include <algorithm>

#include <QJsonArray>

namespace burnboard::json {

namespace {
DecodingError wrongType(const QString& what, const char* expected) {
    return DecodingError(QStringLiteral("Expected %1 for \"%2\"").arg(QLatin1String(expected), what));
}

bool isHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

int twoDigits(QStringView text, qsizetype at) {
    const QChar a = text[at], b = text[at + 1];
    if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9')
        return -1;
    return (a.unicode() - '0') * 10 + (b.unicode() - '0');
}
} // namespace

QJsonValue required(const QJsonObject& object, const QString& key) {
    auto it = object.constFind(key);
    if (it == object.constEnd())
        throw DecodingError(QStringLiteral("Missing required member \"%1\"").arg(key));
    return *it;
}

std::optional<QJsonValue> optional(const QJsonObject& object, const QString& key) {
    auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull())
        return std::nullopt;
    return *it;
}

QString string(const QJsonValue& value, const QString& what) {
    if (!value.isString())
        throw wrongType(what, "text");
    return value.toString();
}

bool boolean(const QJsonValue& value, const QString& what) {
    if (!value.isBool())
        throw wrongType(what, "true or false");
    return value.toBool();
}

qint64 int64(const QJsonValue& value, const QString& what) {
    if (!value.isDouble())
        throw wrongType(what, "an integer");
    // toInteger keeps integers read from text exact and refuses fractions.
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 result = value.toInteger(sentinel);
    if (result == sentinel && value.toDouble() != static_cast<double>(sentinel))
        throw wrongType(what, "an integer");
    return result;
}

QJsonObject object(const QJsonValue& value, const QString& what) {
    if (!value.isObject())
        throw wrongType(what, "an object");
    return value.toObject();
}

QJsonArray array(const QJsonValue& value, const QString& what) {
    if (!value.isArray())
        throw wrongType(what, "an array");
    return value.toArray();
}

QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> uuidFromText(QStringView text) {
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isHex(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QUuid uuid(const QJsonValue& value, const QString& what) {
    const QString text = string(value, what);
    if (auto parsed = uuidFromText(text))
        return *parsed;
    throw DecodingError(QStringLiteral("Invalid UUID for \"%1\": %2").arg(what, text));
}

QString dateText(const QDateTime& date) {
    // Whole seconds, rounded toward the past so a date never moves forward; kept within the
    // four-digit years the reader accepts, so a document once written can always be read.
    const qint64 ms = std::clamp<qint64>(date.toMSecsSinceEpoch(), earliestDateMsecs, latestDateMsecs);
    const qint64 secs = ms / 1000 - ((ms % 1000) < 0 ? 1 : 0);
    // Written by hand: a state document holds a month of dates, and the general formatter
    // costs a microsecond each.
    const qint64 days = secs / 86400 - (secs % 86400 < 0 ? 1 : 0);
    const qint64 daySecs = secs - days * 86400;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 day = doy - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[21];
    auto put = [&text](int at, qint64 value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, year, 4);
    text[4] = '-';
    put(5, month, 2);
    text[7] = '-';
    put(8, day, 2);
    text[10] = 'T';
    put(11, daySecs / 3600, 2);
    text[13] = ':';
    put(14, daySecs / 60 % 60, 2);
    text[16] = ':';
    put(17, daySecs % 60, 2);
    text[19] = 'Z';
    return QString::fromLatin1(text, 20);
}

QDateTime dateFromText(QStringView text) {
    // yyyy-MM-ddTHH:mm:ssZ exactly.
    if (text.size() != 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':' || text[19] != u'Z')
        return {};
    const int y1 = twoDigits(text, 0), y2 = twoDigits(text, 2);
    const int month = twoDigits(text, 5), day = twoDigits(text, 8);
    const int hour = twoDigits(text, 11), minute = twoDigits(text, 14), second = twoDigits(text, 17);
    if (y1 < 0 || y2 < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return {};
    const QDate d(y1 * 100 + y2, month, day);
    const QTime t(hour, minute, second);
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t, Qt::UTC);
}

QDateTime date(const QJsonValue& value, const QString& what) {
    const QString text = string(value, what);
    QDateTime parsed = dateFromText(text);
    if (!parsed.isValid())
        throw DecodingError(QStringLiteral("Invalid date for \"%1\": %2").arg(what, text));
    return parsed;
}

} // namespace burnboard::json

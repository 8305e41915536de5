#include "TokenText.h"

#include <QLocale>

#include <charconv>

namespace burnboard {

namespace {
// printf's "%.1f" rounding, but independent of the C locale's decimal point.
QString oneDecimal(double value, char suffix) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::fixed, 1);
    *end++ = suffix;
    return QString::fromLatin1(buffer, end - buffer);
}
} // namespace

QString tokenAbbreviation(qint64 tokens) {
    if (tokens >= 1'000'000)
        return oneDecimal(static_cast<double>(tokens) / 1'000'000.0, 'M');
    if (tokens >= 1'000)
        return oneDecimal(static_cast<double>(tokens) / 1'000.0, 'K');
    return QString::number(tokens);
}

QString exactTokenString(qint64 tokens) {
    // A fresh locale each call follows a change of the user's settings.
    const QString text = QLocale().toString(tokens);
    return text.isEmpty() ? QString::number(tokens) : text;
}

} // namespace burnboard

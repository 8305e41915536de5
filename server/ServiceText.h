#pragma once

#include <QString>

#include <string>

namespace burnboard::server {

// The database speaks UTF-8 std::string, the records QString.
inline std::string utf8(const QString& text) { return text.toStdString(); }
inline QString qstring(const std::string& text) { return QString::fromStdString(text); }

} // namespace burnboard::server

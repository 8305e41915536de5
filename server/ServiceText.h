#pragma once

#include <QString>

#include <string>

namespace burnboard::server {

// The database speaks UTF-8 std::string, the records QString.
inline std::string s(const QString& text) { return text.toStdString(); }
inline QString q(const std::string& text) { return QString::fromStdString(text); }

} // namespace burnboard::server

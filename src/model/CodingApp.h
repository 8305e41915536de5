#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace burnboard {

// Declaration order is the order of every list of assistants.
enum class CodingApp { cursor, claudeCode, codex };

inline constexpr std::array<CodingApp, 3> allCodingApps{CodingApp::cursor, CodingApp::claudeCode, CodingApp::codex};

QString rawValue(CodingApp app);
QString shortName(CodingApp app);
std::optional<CodingApp> codingAppFromRawValue(QStringView text);

QJsonValue toJson(CodingApp app);
CodingApp codingAppFromJson(const QJsonValue& value); // throws DecodingError

inline size_t qHash(CodingApp app, size_t seed = 0) { return ::qHash(rawValue(app), seed); }

} // namespace burnboard

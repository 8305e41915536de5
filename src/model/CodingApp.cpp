#include "CodingApp.h"

#include "DecodingError.h"

namespace burnboard {

QString rawValue(CodingApp app) {
    switch (app) {
    case CodingApp::cursor: return QStringLiteral("Cursor");
    case CodingApp::claudeCode: return QStringLiteral("Claude Code");
    case CodingApp::codex: return QStringLiteral("Codex");
    }
    Q_UNREACHABLE();
}

QString shortName(CodingApp app) {
    switch (app) {
    case CodingApp::cursor: return QStringLiteral("Cursor");
    case CodingApp::claudeCode: return QStringLiteral("Claude");
    case CodingApp::codex: return QStringLiteral("Codex");
    }
    Q_UNREACHABLE();
}

std::optional<CodingApp> codingAppFromRawValue(QStringView text) {
    for (CodingApp app : allCodingApps) {
        if (text == rawValue(app))
            return app;
    }
    return std::nullopt;
}

QJsonValue toJson(CodingApp app) { return rawValue(app); }

CodingApp codingAppFromJson(const QJsonValue& value) {
    if (!value.isString())
        throw DecodingError(QStringLiteral("Expected a coding app name as text"));
    if (auto app = codingAppFromRawValue(value.toString()))
        return *app;
    throw DecodingError(QStringLiteral("Unknown coding app: ") + value.toString());
}

} // namespace burnboard

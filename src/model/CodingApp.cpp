#include "CodingApp.h"

#include "DecodingError.h"

#include <QStringList>

#include <mutex>

namespace burnboard {

namespace {

// Names of the assistants met that this version does not know; their ids follow the known.
struct OtherNames {
    std::mutex mutex;
    QStringList names;
};

OtherNames& otherNames() {
    static OtherNames names;
    return names;
}

bool isPrintableName(QStringView name) {
    if (name.isEmpty() || name.size() > CodingApp::maxNameLength || name.trimmed() != name)
        return false;
    for (QChar c : name) {
        if (!c.isPrint() || c.isSurrogate())
            return false;
    }
    return true;
}

} // namespace

bool CodingApp::isName(QStringView name) {
    for (CodingApp app : allCodingApps) {
        if (name == rawValue(app))
            return true;
        // Not a new assistant but a known one misspelt: no version writes it so.
        if (name.compare(rawValue(app), Qt::CaseInsensitive) == 0)
            return false;
    }
    return isPrintableName(name);
}

std::optional<CodingApp> CodingApp::named(QStringView name) {
    for (CodingApp app : allCodingApps)
        if (name == rawValue(app))
            return app;
    if (!isName(name))
        return std::nullopt;
    OtherNames& others = otherNames();
    const std::lock_guard lock(others.mutex);
    qsizetype index = others.names.indexOf(name);
    if (index < 0) {
        others.names << name.toString();
        index = others.names.size() - 1;
    }
    return CodingApp(knownCount + static_cast<int>(index));
}

int CodingApp::count() {
    OtherNames& others = otherNames();
    const std::lock_guard lock(others.mutex);
    return knownCount + static_cast<int>(others.names.size());
}

QString rawValue(CodingApp app) {
    if (const auto known = app.known()) {
        switch (*known) {
        case CodingApp::Known::cursor: return QStringLiteral("Cursor");
        case CodingApp::Known::claudeCode: return QStringLiteral("Claude Code");
        case CodingApp::Known::codex: return QStringLiteral("Codex");
        case CodingApp::Known::geminiCli: return QStringLiteral("Gemini CLI");
        case CodingApp::Known::openCode: return QStringLiteral("OpenCode");
        case CodingApp::Known::copilotCli: return QStringLiteral("Copilot CLI");
        case CodingApp::Known::amp: return QStringLiteral("Amp");
        case CodingApp::Known::qwenCode: return QStringLiteral("Qwen Code");
        case CodingApp::Known::kimiCli: return QStringLiteral("Kimi CLI");
        case CodingApp::Known::cline: return QStringLiteral("Cline");
        case CodingApp::Known::rooCode: return QStringLiteral("Roo Code");
        case CodingApp::Known::kiloCode: return QStringLiteral("Kilo Code");
        case CodingApp::Known::factoryDroid: return QStringLiteral("Factory Droid");
        case CodingApp::Known::zed: return QStringLiteral("Zed");
        case CodingApp::Known::goose: return QStringLiteral("Goose");
        }
    }
    OtherNames& others = otherNames();
    const std::lock_guard lock(others.mutex);
    return others.names.value(app.id() - CodingApp::knownCount);
}

QString shortName(CodingApp app) {
    if (app == CodingApp::claudeCode)
        return QStringLiteral("Claude");
    if (app == CodingApp::geminiCli)
        return QStringLiteral("Gemini");
    if (app == CodingApp::copilotCli)
        return QStringLiteral("Copilot");
    if (app == CodingApp::qwenCode)
        return QStringLiteral("Qwen");
    if (app == CodingApp::kimiCli)
        return QStringLiteral("Kimi");
    if (app == CodingApp::rooCode)
        return QStringLiteral("Roo");
    if (app == CodingApp::kiloCode)
        return QStringLiteral("Kilo");
    if (app == CodingApp::factoryDroid)
        return QStringLiteral("Droid");
    return rawValue(app);
}

std::optional<CodingApp> codingAppFromRawValue(QStringView text) { return CodingApp::named(text); }

QJsonValue toJson(CodingApp app) { return rawValue(app); }

CodingApp codingAppFromJson(const QJsonValue& value) {
    if (!value.isString())
        throw DecodingError(QStringLiteral("Expected a coding app name as text"));
    if (auto app = codingAppFromRawValue(value.toString()))
        return *app;
    throw DecodingError(QStringLiteral("Not an assistant's name: ") + value.toString().left(CodingApp::maxNameLength));
}

} // namespace burnboard

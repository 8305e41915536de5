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

// Text of static storage: a description's words, taken without a copy.
QString staticText(QStringView text) { return QString::fromRawData(text.data(), text.size()); }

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

// Each shorthand names the assistant at its place.
static_assert(assistants::table[CodingApp::cursor.id()] == &assistants::cursor);
static_assert(assistants::table[CodingApp::claudeCode.id()] == &assistants::claudeCode);
static_assert(assistants::table[CodingApp::codex.id()] == &assistants::codex);
static_assert(assistants::table[CodingApp::geminiCli.id()] == &assistants::geminiCli);
static_assert(assistants::table[CodingApp::openCode.id()] == &assistants::openCode);
static_assert(assistants::table[CodingApp::copilotCli.id()] == &assistants::copilotCli);
static_assert(assistants::table[CodingApp::amp.id()] == &assistants::amp);
static_assert(assistants::table[CodingApp::qwenCode.id()] == &assistants::qwenCode);
static_assert(assistants::table[CodingApp::kimiCli.id()] == &assistants::kimiCli);
static_assert(assistants::table[CodingApp::cline.id()] == &assistants::cline);
static_assert(assistants::table[CodingApp::rooCode.id()] == &assistants::rooCode);
static_assert(assistants::table[CodingApp::kiloCode.id()] == &assistants::kiloCode);
static_assert(assistants::table[CodingApp::factoryDroid.id()] == &assistants::factoryDroid);
static_assert(assistants::table[CodingApp::zed.id()] == &assistants::zed);
static_assert(assistants::table[CodingApp::goose.id()] == &assistants::goose);

CodingApp CodingApp::of(const Assistant& description) {
    for (CodingApp app : allCodingApps) {
        if (app.description() == &description)
            return app;
    }
    Q_ASSERT_X(false, "CodingApp::of", "a description that is not in the table");
    return CodingApp();
}

bool CodingApp::isName(QStringView name) {
    for (const Assistant* known : assistants::table) {
        if (name == known->name)
            return true;
        // Not a new assistant but a known one misspelt: no version writes it so.
        if (name.compare(known->name, Qt::CaseInsensitive) == 0)
            return false;
    }
    return isPrintableName(name);
}

std::optional<CodingApp> CodingApp::named(QStringView name) {
    for (CodingApp app : allCodingApps)
        if (name == app.description()->name)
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
    if (const Assistant* description = app.description())
        return staticText(description->name);
    OtherNames& others = otherNames();
    const std::lock_guard lock(others.mutex);
    return others.names.value(app.id() - CodingApp::knownCount);
}

QString shortName(CodingApp app) {
    if (const Assistant* description = app.description())
        return staticText(description->shortName);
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

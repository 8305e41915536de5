#pragma once

#include "assistants/AssistantTable.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace burnboard {

// An assistant. The set is open: the ones this version reads are described in src/assistants,
// and a name a newer app or server writes is kept and shown as it is, never refused, so that
// older and newer versions can share documents and boards.
class CodingApp {
public:
    // Shorthands for the code and tests that name one, by their place in the table (checked
    // against it where they are defined); any other is CodingApp::of(its description).
    static const CodingApp cursor;
    static const CodingApp claudeCode;
    static const CodingApp codex;
    static const CodingApp geminiCli;
    static const CodingApp openCode;
    static const CodingApp copilotCli;
    static const CodingApp amp;
    static const CodingApp qwenCode;
    static const CodingApp kimiCli;
    static const CodingApp cline;
    static const CodingApp rooCode;
    static const CodingApp kiloCode;
    static const CodingApp factoryDroid;
    static const CodingApp zed;
    static const CodingApp goose;

    static constexpr int knownCount = static_cast<int>(assistants::table.size());

    // The assistant a description of the table describes.
    static CodingApp of(const Assistant& description);

    // The assistant of that name; a name this version does not know is one of its own
    // (printable, 1 to maxNameLength characters), anything else is none.
    static std::optional<CodingApp> named(QStringView name);
    // Whether `name` could name an assistant, known or newer, without noting it anywhere: for
    // names from outside that are kept as text.
    static bool isName(QStringView name);
    static constexpr qsizetype maxNameLength = 32;

    constexpr CodingApp() = default;
    // Known ones first, in the table's order, then the others in the order they were met.
    constexpr int id() const { return m_id; }
    constexpr bool isKnown() const { return m_id < knownCount; }
    // How this version reads it; none for an assistant only a newer version knows.
    constexpr const Assistant* description() const {
        return isKnown() ? assistants::table[static_cast<size_t>(m_id)] : nullptr;
    }
    // Ids in use so far: a flat array of this size holds a value per assistant.
    static int count();

    constexpr auto operator<=>(const CodingApp&) const = default;

private:
    constexpr explicit CodingApp(int id) : m_id(id) {}
    friend constexpr CodingApp knownApp(int place);
    int m_id = 0;
};

// The assistant at that place in the table.
constexpr CodingApp knownApp(int place) { return CodingApp(place); }

inline constexpr CodingApp CodingApp::cursor = knownApp(0);
inline constexpr CodingApp CodingApp::claudeCode = knownApp(1);
inline constexpr CodingApp CodingApp::codex = knownApp(2);
inline constexpr CodingApp CodingApp::geminiCli = knownApp(3);
inline constexpr CodingApp CodingApp::openCode = knownApp(4);
inline constexpr CodingApp CodingApp::copilotCli = knownApp(5);
inline constexpr CodingApp CodingApp::amp = knownApp(6);
inline constexpr CodingApp CodingApp::qwenCode = knownApp(7);
inline constexpr CodingApp CodingApp::kimiCli = knownApp(8);
inline constexpr CodingApp CodingApp::cline = knownApp(9);
inline constexpr CodingApp CodingApp::rooCode = knownApp(10);
inline constexpr CodingApp CodingApp::kiloCode = knownApp(11);
inline constexpr CodingApp CodingApp::factoryDroid = knownApp(12);
inline constexpr CodingApp CodingApp::zed = knownApp(13);
inline constexpr CodingApp CodingApp::goose = knownApp(14);

// The assistants this version reads, in the order of every list of them.
inline constexpr std::array<CodingApp, CodingApp::knownCount> allCodingApps = [] {
    std::array<CodingApp, CodingApp::knownCount> apps;
    for (int id = 0; id < CodingApp::knownCount; ++id)
        apps[static_cast<size_t>(id)] = knownApp(id);
    return apps;
}();

QString rawValue(CodingApp app);
QString shortName(CodingApp app);
std::optional<CodingApp> codingAppFromRawValue(QStringView text);

QJsonValue toJson(CodingApp app);
CodingApp codingAppFromJson(const QJsonValue& value); // throws DecodingError

inline size_t qHash(CodingApp app, size_t seed = 0) { return ::qHash(app.id(), seed); }

} // namespace burnboard

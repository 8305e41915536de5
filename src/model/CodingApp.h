#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace burnboard {

// An assistant. The set is open: the ones this version reads have names of their own, and a
// name a newer app or server writes is kept and shown as it is, never refused, so that older
// and newer versions can share documents and boards.
class CodingApp {
public:
    enum class Known {
        cursor,
        claudeCode,
        codex,
        geminiCli,
        openCode,
        copilotCli,
        amp,
        qwenCode,
        kimiCli,
        cline,
        rooCode,
        kiloCode,
        factoryDroid,
        zed,
        goose
    };
    static constexpr int knownCount = 15;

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

    // The assistant of that name; a name this version does not know is one of its own
    // (printable, 1 to maxNameLength characters), anything else is none.
    static std::optional<CodingApp> named(QStringView name);
    // Whether `name` could name an assistant, known or newer, without noting it anywhere: for
    // names from outside that are kept as text.
    static bool isName(QStringView name);
    static constexpr qsizetype maxNameLength = 32;

    constexpr CodingApp() = default;
    // Known ones first, in declaration order, then the others in the order they were met.
    constexpr int id() const { return m_id; }
    constexpr bool isKnown() const { return m_id < knownCount; }
    constexpr std::optional<Known> known() const {
        return isKnown() ? std::optional(static_cast<Known>(m_id)) : std::nullopt;
    }
    // Ids in use so far: a flat array of this size holds a value per assistant.
    static int count();

    constexpr auto operator<=>(const CodingApp&) const = default;

private:
    constexpr explicit CodingApp(int id) : m_id(id) {}
    friend constexpr CodingApp knownApp(CodingApp::Known);
    int m_id = 0;
};

constexpr CodingApp knownApp(CodingApp::Known known) { return CodingApp(static_cast<int>(known)); }

inline constexpr CodingApp CodingApp::cursor = knownApp(CodingApp::Known::cursor);
inline constexpr CodingApp CodingApp::claudeCode = knownApp(CodingApp::Known::claudeCode);
inline constexpr CodingApp CodingApp::codex = knownApp(CodingApp::Known::codex);
inline constexpr CodingApp CodingApp::geminiCli = knownApp(CodingApp::Known::geminiCli);
inline constexpr CodingApp CodingApp::openCode = knownApp(CodingApp::Known::openCode);
inline constexpr CodingApp CodingApp::copilotCli = knownApp(CodingApp::Known::copilotCli);
inline constexpr CodingApp CodingApp::amp = knownApp(CodingApp::Known::amp);
inline constexpr CodingApp CodingApp::qwenCode = knownApp(CodingApp::Known::qwenCode);
inline constexpr CodingApp CodingApp::kimiCli = knownApp(CodingApp::Known::kimiCli);
inline constexpr CodingApp CodingApp::cline = knownApp(CodingApp::Known::cline);
inline constexpr CodingApp CodingApp::rooCode = knownApp(CodingApp::Known::rooCode);
inline constexpr CodingApp CodingApp::kiloCode = knownApp(CodingApp::Known::kiloCode);
inline constexpr CodingApp CodingApp::factoryDroid = knownApp(CodingApp::Known::factoryDroid);
inline constexpr CodingApp CodingApp::zed = knownApp(CodingApp::Known::zed);
inline constexpr CodingApp CodingApp::goose = knownApp(CodingApp::Known::goose);

// The assistants this version reads, in the order of every list of them.
inline constexpr std::array<CodingApp, CodingApp::knownCount> allCodingApps{
    CodingApp::cursor,     CodingApp::claudeCode, CodingApp::codex,        CodingApp::geminiCli, CodingApp::openCode,
    CodingApp::copilotCli, CodingApp::amp,        CodingApp::qwenCode,     CodingApp::kimiCli,   CodingApp::cline,
    CodingApp::rooCode,    CodingApp::kiloCode,   CodingApp::factoryDroid, CodingApp::zed,       CodingApp::goose};

QString rawValue(CodingApp app);
QString shortName(CodingApp app);
std::optional<CodingApp> codingAppFromRawValue(QStringView text);

QJsonValue toJson(CodingApp app);
CodingApp codingAppFromJson(const QJsonValue& value); // throws DecodingError

inline size_t qHash(CodingApp app, size_t seed = 0) { return ::qHash(app.id(), seed); }

} // namespace burnboard

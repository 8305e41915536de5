#include "StateWriter.h"

#include "model/JsonFields.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace burnboard {

namespace {

class Writer {
public:
    explicit Writer(size_t reserve) { m_out.reserve(static_cast<qsizetype>(reserve)); }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // Inside an object: the key of the next value.
    void key(const char* name) {
        item();
        m_out += '"';
        m_out += name;
        m_out += "\": ";
        m_afterKey = true;
    }
    void key(const QString& name) {
        item();
        escapedOnce(name);
        m_out += ": ";
        m_afterKey = true;
    }
    void string(const QString& text) {
        item();
        escaped(text);
    }
    void integer(qint64 value) {
        item();
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        m_out.append(digits, end - digits);
    }
    void boolean(bool value) {
        item();
        m_out += value ? "true" : "false";
    }
    QByteArray take() {
        m_out += '\n';
        return std::move(m_out);
    }

private:
    // Before any value or key: the separator and indentation its position needs.
    void item() {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (m_depth == 0)
            return;
        if (!m_first)
            m_out += ',';
        m_out += '\n';
        indent(m_depth);
        m_first = false;
    }
    void open(char bracket) {
        item();
        m_out += bracket;
        ++m_depth;
        m_first = true;
    }
    void close(char bracket) {
        --m_depth;
        m_out += '\n';
        indent(m_depth);
        m_out += bracket;
        m_first = false;
    }
    void indent(int depth) { m_out.append(depth * 4, ' '); }
    void escaped(const QString& text) {
        // Every event of a source shares one description: escape it once. The text last
        // escaped is held, not just its address: a temporary (a date's text) is freed at once,
        // and the next one of the same length is often given the same address.
        if (text.constData() == m_lastText.constData() && text.size() == m_lastText.size() && !text.isEmpty()) {
            m_out += m_lastEscaped;
            return;
        }
        const qsizetype start = m_out.size();
        escapedOnce(text);
        m_lastText = text;
        m_lastEscaped = m_out.mid(start);
    }
    void escapedOnce(const QString& text) {
        m_out += '"';
        // Nearly every text here is ASCII: write it without an intermediate UTF-8 copy.
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            for (QChar ch : text)
                character(static_cast<char>(ch.unicode()));
        } else {
            for (char c : text.toUtf8())
                character(c);
        }
        m_out += '"';
    }
    void character(char c) {
        {
            switch (c) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '\b': m_out += "\\b"; break;
            case '\f': m_out += "\\f"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned char>(c));
                    m_out += hex;
                } else {
                    m_out += c;
                }
            }
        }
    }

    QByteArray m_out;
    QString m_lastText;
    QByteArray m_lastEscaped;
    int m_depth = 0;
    bool m_first = true;
    bool m_afterKey = false;
};

void optionalString(Writer& w, const char* key, const std::optional<QString>& value) {
    if (value) {
        w.key(key);
        w.string(*value);
    }
}

void appTextMap(Writer& w, const AppTextMap& map) {
    w.beginArray();
    for (const auto& [app, text] : map) {
        w.string(rawValue(app));
        w.string(text);
    }
    w.endArray();
}

void runningTotals(Writer& w, const std::map<QString, RunningTotals>& byApp) {
    w.key("runningTotals");
    w.beginObject();
    for (const auto& [app, totals] : byApp) {
        w.key(app);
        w.beginObject();
        for (const auto& [store, sessions] : totals.stores) {
            w.key(store);
            w.beginObject();
            for (const auto& [session, kept] : sessions) {
                w.key(session);
                w.beginObject();
                w.key("next");
                w.integer(kept.nextSerial);
                w.key("seen");
                w.integer(kept.seen);
                w.key("steps");
                w.beginArray();
                for (const RunningTotalStep& step : kept.steps) {
                    w.beginArray();
                    w.integer(step.atMsecs);
                    w.integer(step.tokens);
                    w.integer(step.serial);
                    w.endArray();
                }
                w.endArray();
                w.key("total");
                w.integer(kept.total);
                w.endObject();
            }
            w.endObject();
        }
        w.endObject();
    }
    w.endObject();
}

void friendTotals(Writer& w, const FriendTotals& totals) {
    w.key("friendTotals");
    w.beginObject();
    w.key("backendURL");
    w.string(totals.backendURL);
    w.key("boards");
    w.beginArray();
    for (const KeptBoard& board : totals.boards) {
        w.beginObject();
        w.key("fetchedAt");
        w.string(json::dateText(board.fetchedAt));
        w.key("friends");
        w.beginArray();
        for (const FriendTotal& person : board.friends) {
            w.beginObject();
            w.key("breakdown");
            w.beginArray();
            for (const auto& [app, tokens] : person.breakdown) {
                w.string(rawValue(app));
                w.integer(tokens);
            }
            w.endArray();
            w.key("id");
            w.string(json::uuidText(person.id));
            w.key("totalTokens");
            w.integer(person.totalTokens);
            w.endObject();
        }
        w.endArray();
        w.key("periodStart");
        w.string(json::dateText(board.periodStart));
        w.key("timeframe");
        w.string(rawValue(board.timeframe));
        w.endObject();
    }
    w.endArray();
    w.key("userId");
    w.string(json::uuidText(totals.userId));
    w.endObject();
}

} // namespace

QByteArray encodeState(const AppData& data) {
    Writer w(4096 + data.usageEvents.size() * 260);
    w.beginObject();
    if (!data.autoRefresh) {
        w.key("autoRefresh");
        w.boolean(false);
    }
    w.key("backendURL");
    w.string(data.backendURL);
    if (data.computerKeysKept) {
        w.key("computerKeysKept");
        w.boolean(true);
    }
    if (data.computerRemoved) {
        w.key("computerRemoved");
        w.boolean(true);
    }
    w.key("demoMode");
    w.boolean(data.demoMode);
    if (data.deviceId) {
        w.key("deviceId");
        w.string(json::uuidText(*data.deviceId));
    }
    if (data.friendTotals)
        friendTotals(w, *data.friendTotals);
    w.key("friends");
    w.beginArray();
    for (const Friend& person : data.friends) {
        w.beginObject();
        optionalString(w, "avatarDataURL", person.avatarDataURL);
        w.key("createdAt");
        w.string(json::dateText(person.createdAt));
        w.key("direction");
        w.string(rawValue(person.direction));
        w.key("handle");
        w.string(person.handle);
        w.key("id");
        w.string(json::uuidText(person.id));
        optionalString(w, "inviteCode", person.inviteCode);
        w.key("status");
        w.string(rawValue(person.status));
        w.endObject();
    }
    w.endArray();
    optionalString(w, "keyringCopy", data.keyringCopy);
    if (data.lastRefreshAt) {
        w.key("lastRefreshAt");
        w.string(json::dateText(*data.lastRefreshAt));
    }
    if (data.pictureUnsent) {
        w.key("pictureUnsent");
        w.boolean(true);
    }
    if (data.profile) {
        const UserProfile& p = *data.profile;
        w.key("profile");
        w.beginObject();
        optionalString(w, "avatarDataURL", p.avatarDataURL);
        w.key("createdAt");
        w.string(json::dateText(p.createdAt));
        w.key("handle");
        w.string(p.handle);
        w.key("id");
        w.string(json::uuidText(p.id));
        w.key("inviteCode");
        w.string(p.inviteCode);
        w.endObject();
    }
    if (!data.runningTotals.empty())
        runningTotals(w, data.runningTotals);
    const UsageSourceSettings& settings = data.sourceSettings;
    w.key("sourceSettings");
    w.beginObject();
    if (settings.apiAccountEmails) {
        w.key("apiAccountEmails");
        appTextMap(w, *settings.apiAccountEmails);
    }
    w.key("customPaths");
    appTextMap(w, settings.customPaths);
    w.key("disabledApps");
    w.beginArray();
    for (CodingApp app : disabledApps(settings))
        w.string(rawValue(app));
    w.endArray();
    w.key("enabledApps");
    w.beginArray();
    for (CodingApp app : settings.enabledApps)
        w.string(rawValue(app));
    w.endArray();
    w.endObject();
    w.key("usageEvents");
    w.beginArray();
    for (const TokenUsageEvent& event : data.usageEvents) {
        w.beginObject();
        w.key("app");
        w.string(rawValue(event.app));
        w.key("id");
        w.string(json::uuidText(event.id));
        w.key("sourceDescription");
        w.string(event.sourceDescription);
        w.key("timestamp");
        w.string(json::dateText(event.timestamp));
        w.key("tokens");
        w.integer(event.tokens);
        w.endObject();
    }
    w.endArray();
    const UsageLedger ledger = usageLedger(data.usageEvents);
    if (!ledger.files.isEmpty()) {
        w.key("usageLedger");
        w.beginObject();
        w.key("eventFiles");
        w.beginArray();
        for (int index : ledger.eventFiles)
            w.integer(index);
        w.endArray();
        w.key("files");
        w.beginArray();
        for (const QString& file : ledger.files)
            w.string(file);
        w.endArray();
        w.key("scheme");
        w.integer(AppData::usageLedgerScheme);
        w.endObject();
    }
    w.endObject();
    return w.take();
}

} // namespace burnboard

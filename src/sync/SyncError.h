#pragma once

#include "model/Error.h"

namespace burnboard {

// What went wrong talking to the leaderboard backend. Transport failures carry the network
// layer's own text; decoding failures are DecodingError.
class SyncError : public Error {
public:
    enum class Kind { server, invalidURL, invalidResponse, transport };

    static SyncError server(const QString& message, int httpStatus = 0, const QString& reason = {}) {
        SyncError error(Kind::server, message);
        error.m_httpStatus = httpStatus;
        error.m_reason = reason;
        return error;
    }
    static SyncError invalidURL() { return SyncError(Kind::invalidURL, QStringLiteral("Invalid backend URL.")); }
    static SyncError invalidResponse() {
        return SyncError(Kind::invalidResponse, QStringLiteral("Invalid backend response."));
    }
    static SyncError transport(const QString& platformText) { return SyncError(Kind::transport, platformText); }

    Kind kind() const { return m_kind; }
    // The answer's status for a server error; 0 otherwise.
    int httpStatus() const { return m_httpStatus; }
    // What the server's answer says the app must act on, beside its sentence: "computerRemoved"
    // (this computer's key opens the profile no more) or "keyRequired".
    const QString& reason() const { return m_reason; }
    bool computerRemoved() const { return m_reason == QLatin1String("computerRemoved"); }

private:
    SyncError(Kind kind, const QString& description) : Error(description), m_kind(kind) {}
    Kind m_kind;
    int m_httpStatus = 0;
    QString m_reason;
};

} // namespace burnboard

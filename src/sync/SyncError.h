#pragma once

#include "model/Error.h"

namespace burnboard {

// What went wrong talking to the leaderboard backend. Transport failures carry the network
// layer's own text; decoding failures are DecodingError.
class SyncError : public Error {
public:
    enum class Kind { server, invalidURL, invalidResponse, transport };

    static SyncError server(const QString& message) { return SyncError(Kind::server, message); }
    static SyncError invalidURL() { return SyncError(Kind::invalidURL, QStringLiteral("Invalid backend URL.")); }
    static SyncError invalidResponse() {
        return SyncError(Kind::invalidResponse, QStringLiteral("Invalid backend response."));
    }
    static SyncError transport(const QString& platformText) { return SyncError(Kind::transport, platformText); }

    Kind kind() const { return m_kind; }

private:
    SyncError(Kind kind, const QString& description) : Error(description), m_kind(kind) {}
    Kind m_kind;
};

} // namespace burnboard

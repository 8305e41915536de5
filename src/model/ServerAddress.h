#pragma once

#include <QString>

namespace burnboard {

// A leaderboard server's address as a user types it, at first start and in the settings.
struct ServerAddress {
    // What to store: with its scheme, https, or http for this computer and private networks
    // when none was typed. Empty for no server (this computer only), or when it cannot be used.
    QString url;
    // Why it cannot be used, in a sentence for under the field; empty when it can.
    QString problem;

    static ServerAddress fromTyped(const QString& text);
    bool usable() const { return problem.isEmpty(); }
    friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

} // namespace burnboard

#pragma once

#include <QString>

#include <optional>

namespace burnboard {

// The one-time code that brings a profile to another computer, with the server it is for:
// burnboard://computer?server=…&code=…, or the code alone for a server chosen beside it.
struct TransferLink {
    QString server;
    QString code;

    static inline const QString prefix = QStringLiteral("burnboard://computer");
    // The link, or nothing with the reason in `error`; a code alone is for `serverOfCode`.
    static std::optional<TransferLink> parse(const QString& text, QString* error = nullptr,
                                             const std::optional<QString>& serverOfCode = std::nullopt);
    QString appURL() const;

    friend bool operator==(const TransferLink&, const TransferLink&) = default;
};

} // namespace burnboard

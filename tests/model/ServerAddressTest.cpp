#include "model/ServerAddress.h"
#include "model/TransferLink.h"

#include <gtest/gtest.h>

using namespace burnboard;

// Typed at first start or in the settings: a scheme is added where none was typed (http only
// where the host stays on this computer or a private network); anything else says why.
TEST(ServerAddress, TypedAddressesGetASchemeOrASentence) {
    const QString spaces = QStringLiteral("A server address has no spaces in it.");
    const QString scheme =
        QStringLiteral("A server address starts with https:// (or http:// on this computer or your home network).");
    const QString notAddress =
        QStringLiteral("This is not a server address: type one like board.example.org or 192.168.1.20:8787.");
    const struct {
        const char* typed;
        const char* url;
        QString problem;
    } cases[] = {
        {"127.0.0.1:28787", "http://127.0.0.1:28787", {}},
        {"localhost:8787/api", "http://localhost:8787/api", {}},
        {"192.168.1.20:8787", "http://192.168.1.20:8787", {}},
        {"nas.local", "http://nas.local", {}},
        {"board.example.org", "https://board.example.org", {}},
        {"boardhost", "https://boardhost", {}},
        {"  https://board.example.org/api \n", "https://board.example.org/api", {}},
        {"http://10.0.0.2:8787", "http://10.0.0.2:8787", {}},
        // Warned in the field, not refused: a server on a network the app cannot judge.
        {"http://board.example.org", "http://board.example.org", {}},
        {"", "", {}},
        {"   ", "", {}},
        {"ftp://x", "", scheme},
        {"board example.org", "", spaces},
        {"127.0.0.1: 28787", "", spaces},
        {"http://", "", notAddress},
        {":8787", "", notAddress},
        {"https://ana:secret@board.example.org", "", notAddress},
        {"https://board.example.org/?code=X", "", notAddress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const ServerAddress address = ServerAddress::fromTyped(QString::fromUtf8(c.typed));
        EXPECT_EQ(address.url, QString::fromUtf8(c.url));
        EXPECT_EQ(address.problem, c.problem);
    }
}

// The code for another computer carried no server: the new computer tried the default one.
TEST(TransferLink, TheLinkNamesItsServerAndACodeAloneNeedsOneChosen) {
    const TransferLink made{QStringLiteral("http://192.168.1.20:8787/api"), QStringLiteral("ABCD-EFGH")};
    EXPECT_EQ(made.appURL(), "burnboard://computer?server=http%3A%2F%2F192.168.1.20%3A8787%2Fapi&code=ABCD-EFGH");
    const QString needsLink = QStringLiteral("Paste the whole link from the other computer's settings (it names the "
                                             "server), or type its server under “Use another server”.");
    const QString badServer = QStringLiteral("The server this code names cannot be used: it needs HTTPS, or an "
                                             "address on this computer or your home network.");
    const QString badCode = QStringLiteral("Type the code as the other computer shows it, like ABCD-EFGH.");
    const struct {
        QString typed;
        std::optional<QString> serverOfCode;
        std::optional<TransferLink> link;
        QString error;
    } cases[] = {
        {made.appURL(), std::nullopt, made, {}},
        {" " + made.appURL() + "\n", QStringLiteral("https://other.example"), made, {}},
        {QStringLiteral("abcd-efgh"),
         QStringLiteral("https://board.example.org"),
         TransferLink{QStringLiteral("https://board.example.org"), QStringLiteral("ABCD-EFGH")},
         {}},
        {QStringLiteral("ABCD-EFGH"), std::nullopt, std::nullopt, needsLink},
        {QStringLiteral("ABCD-EFGH"), QString(), std::nullopt, needsLink},
        {QStringLiteral("burnboard://computer?server=http%3A%2F%2Fboard.example.org&code=ABCD-EFGH"), std::nullopt,
         std::nullopt, badServer},
        {QStringLiteral("burnboard://computer?code=ABCD-EFGH"), std::nullopt, std::nullopt,
         QStringLiteral("This is not a code from another computer's settings.")},
        {QStringLiteral("AB CD"), QStringLiteral("https://board.example.org"), std::nullopt, badCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QString error;
        EXPECT_EQ(TransferLink::parse(c.typed, &error, c.serverOfCode), c.link);
        EXPECT_EQ(error, c.error);
    }
}

#include "JoinPage.h"

#include "AddressKey.h"

#include <QRegularExpression>

namespace burnboard::server {

namespace {

const char* const style = R"(<style>
body{font:16px/1.5 system-ui,sans-serif;margin:0;background:#f4f5f7;color:#1d1d1f}
main{max-width:34rem;margin:3rem auto;padding:2rem;background:#fff;border-radius:16px;box-shadow:0 2px 12px #0001}
h1{font-size:1.6rem;margin:0 0 .5rem}h2{font-size:1.05rem;margin:1.5rem 0 .25rem}
.button{display:inline-block;padding:.7rem 1.4rem;border-radius:10px;background:#e8590c;color:#fff;text-decoration:none;font-weight:600}
code{background:#0000000d;padding:.1rem .35rem;border-radius:5px}.muted{color:#6e6e73;font-size:.9rem}
@media(prefers-color-scheme:dark){body{background:#1c1c1e;color:#f5f5f7}main{background:#2c2c2e}code{background:#ffffff14}.muted{color:#a1a1a6}}
</style>)";

std::string page(const std::string& title, const std::string& body) {
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>" +
           title + "</title>" + style + "</head>\n<body><main>\n" + body + "</main></body></html>\n";
}

} // namespace

std::string htmlEscape(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': escaped += QStringLiteral("&amp;"); break;
        case '<': escaped += QStringLiteral("&lt;"); break;
        case '>': escaped += QStringLiteral("&gt;"); break;
        case '"': escaped += QStringLiteral("&quot;"); break;
        case '\'': escaped += QStringLiteral("&#39;"); break;
        default: escaped += c;
        }
    }
    return escaped.toStdString();
}

std::string joinPage(const QString& handle, const JoinLink& link) {
    const std::string who = htmlEscape(QStringLiteral("@") + handle);
    const std::string where = "Server: <code>" + htmlEscape(link.server) + "</code>, invite code: <code>" +
                              htmlEscape(link.code) + "</code>.";
    // The app talks plain http to its own computer only: no button that cannot work.
    const std::string join =
        JoinLink::isAcceptableServer(QUrl(link.server, QUrl::StrictMode))
            ? "<p><a class=\"button\" href=\"" + htmlEscape(link.appURL()) +
                  "\">Open in Burnboard</a></p>\n"
                  "<p class=\"muted\">If the button does nothing, start Burnboard and paste this page's address into "
                  "&ldquo;Invite link&rdquo;. " +
                  where + "</p>\n"
            : "<p>This server is not reached over HTTPS, so Burnboard cannot join it from a link. Ask " + who +
                  " to put it behind HTTPS. " + where + "</p>\n";
    return page(
        "Join " + who + " on Burnboard",
        "<h1>" + who +
            " invites you to their Burnboard</h1>\n"
            "<p>Burnboard is a small, private leaderboard of AI-coding token usage among friends. It counts what "
            "Claude Code, Codex, Gemini CLI, OpenCode, Copilot CLI, Amp, Qwen Code, Kimi CLI, Cline, Roo Code, "
            "Kilo Code, Factory Droid, Zed, Goose and Cursor report on your computer; only the totals leave "
            "it.</p>\n"
            "<h2>1. Install Burnboard</h2>\n"
            "<p>On Debian or Ubuntu, install the package: <code>sudo apt install ./burnboard_*.deb</code>. "
            "Ask " +
            who +
            " where to get it, or build it from source with <code>make install</code>.</p>\n"
            "<h2>2. Join</h2>\n" +
            join);
}

std::string unknownInvitePage() {
    return page("Invite not found",
                "<h1>This invite is not known here</h1>\n"
                "<p>Check the link with the friend who sent it: the invite code may have been mistyped.</p>\n");
}

std::string busyInvitePage() {
    return page("Too many invites", "<h1>Too many invites were looked up from here</h1>\n"
                                    "<p>Open the link again in an hour.</p>\n");
}

std::optional<QString> publicBackendURL(const httplib::Request& req, const std::string& configured,
                                        const std::string& trustedProxy) {
    if (!configured.empty())
        return QString::fromStdString(configured);
    // A host name or address with an optional port, nothing that could change the link's shape.
    static const QRegularExpression hostPattern(
        QStringLiteral(R"(^([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?$)"));
    const QString host = QString::fromStdString(req.get_header_value("Host"));
    if (!hostPattern.match(host).hasMatch())
        return std::nullopt;
    const bool viaTls = !trustedProxy.empty() && normalAddress(req.remote_addr) == trustedProxy &&
                        req.get_header_value("X-Forwarded-Proto") == "https";
    return (viaTls ? QStringLiteral("https://") : QStringLiteral("http://")) + host + QStringLiteral("/api");
}

} // namespace burnboard::server

/*
 * Describes Cursor, which differs from the assistants read from log files: its usage is fetched
 * through an API with a key kept under keyAccount. The paths serve as candidates alone, and the
 * description names no log folders and no read function.
 */
#include "AssistantTable.h"
#include "LocalPaths.h"

namespace burnboard::assistants {

namespace {
// Only a sign that it is installed: its usage comes from the Admin API.
QStringList installed() {
    // Two of the paths follow $XDG_CONFIG_HOME, while ~/.cursor always lies in the home folder.
    // None is checked here, so the list is the same whether or not Cursor is installed.
    return {LocalPaths::applicationSupport(QStringLiteral("Cursor/User/globalStorage")),
            LocalPaths::applicationSupport(QStringLiteral("Cursor/logs")),
            LocalPaths::expandHome(QStringLiteral("~/.cursor"))};
}
} // namespace

constinit const Assistant cursor{
    .name = u"Cursor",
    .shortName = u"Cursor",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "Cursor connects through the Cursor Admin API when the user provides an Enterprise/Admin API key. "
                     "The key stays in the system keyring; Burnboard syncs only aggregate token counts."),
    .notFound = QT_TRANSLATE_NOOP(
        "Assistant", "Connect a Cursor Enterprise/Admin API key to fetch exact token usage locally. Personal Cursor "
                     "accounts do not currently expose a token API."),
    .found = QT_TRANSLATE_NOOP("Assistant",
                               "Connected with Cursor Admin API. API key is stored only in the system keyring."),
    .files = {.candidates = installed},
    .reading = {.throughApi = true},
    .keyAccount = u"cursor-admin-api-key",
    .listedByFirstDocuments = true,
    .demo = {.seedTimes2 = 2, .base = 18400, .friends = {18300, 51200, 9900}},
};

} // namespace burnboard::assistants

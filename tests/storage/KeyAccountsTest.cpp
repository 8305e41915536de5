#include "storage/KeychainStore.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace burnboard;

// Keyrings hold the accounts released versions wrote; every assistant has one of its own.
TEST(KeyAccounts, ReleasedAccountsStayAndEachAssistantHasItsOwn) {
    const std::pair<CodingApp, const char*> released[] = {{CodingApp::cursor, "cursor-admin-api-key"},
                                                          {CodingApp::claudeCode, "claude-code-api-key"},
                                                          {CodingApp::codex, "codex-openai-api-key"},
                                                          {CodingApp::geminiCli, "gemini-cli-api-key"},
                                                          {CodingApp::factoryDroid, "factory-droid-api-key"}};
    for (const auto& [app, account] : released)
        EXPECT_EQ(ConnectionSecrets::account(app), account);
    QSet<QString> accounts;
    for (CodingApp app : allCodingApps)
        accounts << ConnectionSecrets::account(app);
    EXPECT_EQ(accounts.size(), CodingApp::knownCount);
}

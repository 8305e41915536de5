#include "storage/KeychainStore.h"
#include "storage/SecretBackend.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace burnboard;

namespace {
QString secretTool(const QStringList& arguments) {
    QProcess tool;
    tool.start("secret-tool", arguments);
    tool.waitForFinished(10'000);
    return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
}
} // namespace

// These run against a real GNOME Keyring in a private D-Bus session.
TEST(Keychain, SaveReplacesReadAndDelete) {
    ConnectionSecrets::saveAPIKey("key_first", CodingApp::cursor);
    ConnectionSecrets::saveAPIKey("key_second", CodingApp::cursor);
    EXPECT_EQ(ConnectionSecrets::apiKey(CodingApp::cursor), "key_second");
    EXPECT_TRUE(ConnectionSecrets::hasAPIKey(CodingApp::cursor));
    EXPECT_EQ(secretTool({"lookup", "service", "Burnboard.APIKeys", "account", "cursor-admin-api-key"}), "key_second");
    EXPECT_EQ(secretTool({"search", "--all", "service", "Burnboard.APIKeys", "account", "cursor-admin-api-key"})
                  .count("secret = "),
              1)
        << "one item per account";
    EXPECT_FALSE(ConnectionSecrets::hasAPIKey(CodingApp::codex));

    ConnectionSecrets::deleteAPIKey(CodingApp::cursor);
    EXPECT_EQ(ConnectionSecrets::apiKey(CodingApp::cursor), std::nullopt);
    ConnectionSecrets::deleteAPIKey(CodingApp::cursor); // missing: nothing happens
    EXPECT_EQ(KeychainStore::read(ConnectionSecrets::service(), ConnectionSecrets::account(CodingApp::cursor)),
              std::nullopt);
}

TEST(Keychain, EmptyAndNonUtf8ValuesMeanNoKey) {
    ConnectionSecrets::saveAPIKey("", CodingApp::codex);
    EXPECT_EQ(KeychainStore::read(ConnectionSecrets::service(), ConnectionSecrets::account(CodingApp::codex)), "");
    EXPECT_FALSE(ConnectionSecrets::hasAPIKey(CodingApp::codex));
    EXPECT_EQ(ConnectionSecrets::apiKey(CodingApp::codex), std::nullopt);

    ASSERT_EQ(SecretBackend::platform().store("Burnboard.APIKeys", "claude-code-api-key", "\xff\xfe\x80"), 0);
    EXPECT_EQ(ConnectionSecrets::apiKey(CodingApp::claudeCode), std::nullopt);
    ConnectionSecrets::deleteAPIKey(CodingApp::codex);
    ConnectionSecrets::deleteAPIKey(CodingApp::claudeCode);

    ConnectionSecrets::saveAPIKey(QStringLiteral("key_ünïcødé"), CodingApp::codex);
    EXPECT_EQ(ConnectionSecrets::apiKey(CodingApp::codex), QStringLiteral("key_ünïcødé"));
    ConnectionSecrets::deleteAPIKey(CodingApp::codex);
}

// Without a Secret Service the save fails with the keyring's error and nothing is written elsewhere.
TEST(Keychain, NoSecretServiceRefusesTheSave) {
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(BURNBOARD_KEYCHAIN_PROBE), {});
    ASSERT_TRUE(probe.waitForStarted());
    probe.write("key_secret_value_123\n"); // on standard input, never as an argument
    probe.closeWriteChannel();
    ASSERT_TRUE(probe.waitForFinished(30'000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(
        QRegularExpression(R"(^save: Keychain operation failed with status -?\d+\.\nhas: no\n$)").match(out).hasMatch())
        << qPrintable(out);
    EXPECT_FALSE(out.contains("key_secret_value_123"));
}

// The installed program stopped as a session stops it: SIGTERM at logout, from `kill` or
// `systemctl --user stop`, while usage waits to be written.
#include "model/AppData.h"
#include "storage/LocalStore.h"
#include "support/AppProcess.h"
#include "support/KeptComputerKey.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

#include <httplib.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

using namespace burnboard;
using burnboard::test::AppProcess;
using burnboard::test::ServerProcess;
using burnboard::test::TempDir;

namespace {

QByteArray claudeLine(const QString& id, qint64 input, qint64 output) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    return QStringLiteral(R"({"type":"assistant","timestamp":"%1","requestId":"req_%2","message":{"id":"msg_%2",)"
                          R"("model":"m","usage":{"input_tokens":%3,"output_tokens":%4}}})")
               .arg(stamp, id)
               .arg(input)
               .arg(output)
               .toUtf8() +
           "\n";
}

// What the server shows as this user's total today (-1 while it shows nothing).
// As the app's own computer sees it, with the key the app keeps in the keyring.
qint64 boardTotal(const ServerProcess& server, const UserProfile& profile, const QString& stateFile) {
    const auto key = test::keptComputerKey(stateFile, server.url());
    if (!key)
        return -1;
    httplib::Client http("127.0.0.1", server.port());
    http.set_bearer_token_auth(key->key.toStdString());
    const std::string id = profile.id.toString(QUuid::WithoutBraces).toUpper().toStdString();
    const auto res = http.Get("/leaderboard/" + id + "?timeframe=Today");
    if (!res || res->status != 200)
        return -1;
    for (const QJsonValue& row : QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array())
        if (row["handle"] == profile.handle)
            return row["totalTokens"].toInteger();
    return -1;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

qint64 storedTokens(const QString& folder) {
    qint64 sum = 0;
    for (const TokenUsageEvent& event : LocalStore(folder, [](const QString&) {}).load().usageEvents)
        sum += event.tokens;
    return sum;
}

} // namespace

// A signal ended the app at once: a minute of usage was lost and the lock left behind.
TEST(QuitSignals, SigtermWhileUsageWaitsToBeWrittenKeepsIt) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        ServerProcess server;
        TempDir home;
        const QString folder = home.filePath(".local/share/Burnboard");
        AppData data = AppData::empty();
        data.demoMode = false;
        data.backendURL = server.url();
        data.profile = UserProfile::make(QStringLiteral("ana"));
        LocalStore(folder, [](const QString&) {}).save(data);
        const QString log = home.write(".claude/projects/app/session.jsonl", claudeLine("1", 100, 50));

        AppProcess app(home.path());
        ASSERT_TRUE(app.started());
        const pid_t pid = app.pid();

        ASSERT_TRUE(waitFor([&] { return boardTotal(server, *data.profile, folder + "/state.json") == 150; }))
            << "the first refresh arrived";
        // A new response: read a few seconds later, uploaded, and kept in memory for up to a
        // minute before it is written.
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(claudeLine("2", 1000, 234));
        file.close();
        ASSERT_TRUE(waitFor([&] { return boardTotal(server, *data.profile, folder + "/state.json") == 1384; }))
            << "the append arrived";

        ASSERT_EQ(::kill(pid, number), 0);
        int status = 0;
        ASSERT_TRUE(waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
        EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(storedTokens(folder), 1384) << "the events waiting to be written are in the file";
        EXPECT_FALSE(QFile::exists(folder + "/burnboard.lock")) << "the lock is released";
    }
}

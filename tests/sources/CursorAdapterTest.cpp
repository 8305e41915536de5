/*
 * Fetches Cursor usage through the real adapter over loopback HTTP and checks both directions:
 * what it sends, and how it turns an answer into events, an error text or nothing. The fixture
 * saves an API key before each of its tests and removes it afterwards, and adapter() builds a
 * fresh adapter on the shared server and network manager. Most tests script the answers first,
 * await a fetch, then read the requests the server recorded. Refused and cut-off connections need
 * a base URL of their own instead of the scripted server. The final test calls the adapter's
 * static value readers directly and needs neither key nor server.
 */
#include "logs/UsageAdapterError.h"
#include "sources/CursorUsageAdapter.h"
#include "storage/KeychainStore.h"
#include "support/Await.h"
#include "support/CutOffServer.h"
#include "support/HttpTestServer.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace burnboard;
using burnboard::test::await;
using burnboard::test::CutOffServer;
using burnboard::test::HttpTestServer;
using Answer = HttpTestServer::Answer;

namespace {

// Saved by SetUp and also used to build the expected Authorization header, so both sides change
// together.
const QString key = QStringLiteral("key_test_4f2a");

// A body that is not a JSON object gives an empty object here, so a malformed request shows up as
// failed value checks, not as a crash.
QJsonObject bodyOf(const HttpTestServer::Request& request) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

// Both arguments are pasted in as raw JSON: events as comma-separated objects, pagination as one
// value. An empty pagination leaves the field out altogether, which is a case of its own for the
// adapter.
std::string page(const std::string& events, const std::string& pagination = {}) {
    return R"({"usageEvents":[)" + events + "]" + (pagination.empty() ? "" : R"(,"pagination":)" + pagination) + "}";
}

// Runs against the real keyring of the test session and a loopback stand-in for the API.
class CursorAdapter : public testing::Test {
protected:
    void SetUp() override { ConnectionSecrets::saveAPIKey(key, CodingApp::cursor); }
    // Runs after a failed ASSERT too, so the test key does not stay behind in the session's
    // keyring.
    void TearDown() override { ConnectionSecrets::deleteAPIKey(CodingApp::cursor); }

    // The default is a map without entries. Passing std::nullopt means no map at all, which the
    // adapter has to treat the same way.
    CursorUsageAdapter adapter(std::optional<AppTextMap> emails = AppTextMap{}) {
        UsageSourceSettings settings = UsageSourceSettings::empty();
        settings.apiAccountEmails = std::move(emails);
        return CursorUsageAdapter(settings, &network, server.baseURL());
    }

    // Catches the adapter's own error type only; any other exception escapes and fails the test.
    // The marker for success differs from an empty description, so callers can tell the two apart.
    QString fetchError(const QDateTime& since) {
        try {
            await(adapter().fetchUsageSince(since));
        } catch (const UsageAdapterError& error) {
            return error.description();
        }
        return QStringLiteral("(no error)");
    }

    HttpTestServer server;
    QNetworkAccessManager network; // destroyed first, so the server sees its connections close
};

} // namespace

TEST_F(CursorAdapter, WithoutKeyNothingIsAvailableOrRequested) {
    ConnectionSecrets::deleteAPIKey(CodingApp::cursor);
    // The folder is reported in detectedPaths but does not make the adapter available: only a key
    // does.
    QDir().mkpath(QDir::homePath() + "/.cursor");
    const AdapterAvailability availability = await(adapter().detectAvailability());
    EXPECT_FALSE(availability.isAvailable);
    EXPECT_FALSE(availability.isExact);
    EXPECT_EQ(availability.message, "Connect a Cursor Enterprise/Admin API key to fetch exact token usage locally. "
                                    "Personal Cursor accounts do not currently expose a token API.");
    EXPECT_EQ(availability.detectedPaths, QStringList{QDir::homePath() + "/.cursor"});
    // Three days back would normally cause a request, so the empty request list shows that the
    // missing key stops the fetch before the network.
    EXPECT_TRUE(await(adapter().fetchUsageSince(QDateTime::currentDateTimeUtc().addDays(-3))).empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CursorAdapter, WithKeyDetectionIsExact) {
    const AdapterAvailability availability = await(adapter().detectAvailability());
    EXPECT_TRUE(availability.isAvailable);
    EXPECT_TRUE(availability.isExact);
    EXPECT_EQ(availability.message, "Connected with Cursor Admin API. API key is stored only in the system keyring.");
}

TEST_F(CursorAdapter, RequestCarriesKeyBodyAndEmail) {
    // An explicit false ends paging after page 1, hence the single request below.
    server.script({{200, page("", R"({"hasNextPage":false})")}});
    const QDateTime since = QDateTime::currentDateTimeUtc().addDays(-2);
    auto cursor = adapter(AppTextMap{{CodingApp::cursor, "dev@team.example"}});
    await(cursor.fetchUsageSince(since));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/teams/filtered-usage-events");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    // HTTP Basic with the key as user name and an empty password, so the colon is encoded along
    // with the key.
    EXPECT_EQ(r.header("Authorization"), "Basic " + (key + ":").toUtf8().toBase64().toStdString());
    const QJsonObject body = bodyOf(r);
    // The count catches a field nobody asked for; the five are checked one by one below.
    EXPECT_EQ(body.size(), 5);
    EXPECT_EQ(body.value("startDate").toInteger(), since.toMSecsSinceEpoch());
    // The end is the clock's time during the fetch, so it can only be compared within a tolerance,
    // here one minute.
    EXPECT_NEAR(double(body.value("endDate").toInteger()), double(QDateTime::currentMSecsSinceEpoch()), 60'000);
    EXPECT_EQ(body.value("page").toInteger(), 1);
    EXPECT_EQ(body.value("pageSize").toInteger(), 25);
    EXPECT_EQ(body.value("email").toString(), "dev@team.example");

    // No map, an empty address and an address for another app all have to leave the field out, not
    // send it empty. The server keeps adding to its list, so back() is the request just made.
    for (auto emails : {std::optional<AppTextMap>{}, std::optional<AppTextMap>{AppTextMap{{CodingApp::cursor, ""}}},
                        std::optional<AppTextMap>{AppTextMap{{CodingApp::codex, "x@y.z"}}}}) {
        await(adapter(emails).fetchUsageSince(since));
        EXPECT_FALSE(bodyOf(server.requests().back()).contains("email"));
    }
}

TEST_F(CursorAdapter, FortyDaysMakeTwoWindows) {
    const QDateTime since = QDateTime::currentDateTimeUtc().addDays(-40);
    await(adapter().fetchUsageSince(since));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u) << "no pagination means no next page";
    const QJsonObject first = bodyOf(requests[0]), second = bodyOf(requests[1]);
    EXPECT_EQ(first.value("startDate").toInteger(), since.toMSecsSinceEpoch());
    // 2,505,600,000 ms are 29 days, so 40 days split into 29 and about 11. The second window
    // starts one millisecond after the first ends, and the two share no instant.
    EXPECT_EQ(first.value("endDate").toInteger() - first.value("startDate").toInteger(), 2'505'600'000);
    EXPECT_EQ(second.value("startDate").toInteger(), first.value("endDate").toInteger() + 1);
    EXPECT_NEAR(double(second.value("endDate").toInteger()), double(QDateTime::currentMSecsSinceEpoch()), 60'000);
    EXPECT_TRUE(await(adapter().fetchUsageSince(QDateTime::currentDateTimeUtc().addDays(1))).empty());
    EXPECT_EQ(server.requests().size(), 2u) << "a start after now sends nothing";
}

TEST_F(CursorAdapter, PaginationRules) {
    // The first answer has no hasNextPage, so page 1 of 3 leads on. In the second, the text "TRUE"
    // counts as true and outweighs page 3 of 3. In the third, the text "3" is read as a number,
    // and 3 of 3 ends the window.
    server.script({{200, page("", R"({"currentPage":1,"numPages":3})")},
                   {200, page("", R"({"hasNextPage":"TRUE","currentPage":3,"numPages":3})")},
                   {200, page("", R"({"currentPage":"3","numPages":3})")}});
    await(adapter().fetchUsageSince(QDateTime::currentDateTimeUtc().addSecs(-3600)));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bodyOf(requests[i]).value("page").toInteger(), i + 1);
}

TEST_F(CursorAdapter, AtMostOneHundredPagesPerWindow) {
    // The one scripted answer serves every request and always promises more, so only the adapter's
    // own limit ends the loop.
    server.script({{200, page("", R"({"hasNextPage":true})")}});
    await(adapter().fetchUsageSince(QDateTime::currentDateTimeUtc().addSecs(-3600)));
    EXPECT_EQ(server.requests().size(), 100u);
}

TEST_F(CursorAdapter, EventRules) {
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(1'400'000'000'000, Qt::UTC);
    // Five of eight events survive, in the order sent. A total of 0 gives way to the parts (10 + 5
    // = 15), a positive total wins over them (40), and "25" is read as a number. Without a total
    // the cache figures add up (3 + 4 = 7), and a negative total falls back to the input (6).
    // Dropped are the event without tokenUsage, the one with nothing but a zero total, and the one
    // dated before since.
    server.script(
        {{200,
          page(R"({"timestamp":1500000000000,"tokenUsage":{"totalTokens":0,"inputTokens":10,"outputTokens":5}},)"
               R"({"timestamp":"1500000000000","tokenUsage":{"totalTokens":40,"inputTokens":10,"outputTokens":5}},)"
               R"({"timestamp":"1.6e12","tokenUsage":{"totalTokens":"25"}},)"
               R"({"tokenUsage":{"cacheWriteTokens":3,"cacheReadTokens":4}},)"
               R"({"timestamp":1500000000000},)"
               R"({"timestamp":1500000000000,"tokenUsage":{"totalTokens":0}},)"
               R"({"timestamp":1300000000000,"tokenUsage":{"totalTokens":99}},)"
               R"({"timestamp":"soon","tokenUsage":{"totalTokens":-4,"inputTokens":6}})")}});
    // Taken before the fetch, as the lower bound for an event that is dated now.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    auto cursor = adapter();
    // One short window keeps this to a single request.
    const auto events = await(cursor.fetchCursorUsageWindow(since, since.addDays(1), key, 25));
    ASSERT_EQ(events.size(), 5u);
    const std::vector<qint64> tokens{15, 40, 25, 7, 6};
    for (size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(events[i].tokens, tokens[i]) << i;
        EXPECT_EQ(events[i].app, CodingApp::cursor);
        EXPECT_EQ(events[i].sourceDescription, cursor.explainDataSource());
    }
    // The window ends one day after since, long before this date: only the start filters events.
    EXPECT_EQ(events[0].timestamp, QDateTime::fromSecsSinceEpoch(1'500'000'000, Qt::UTC));
    EXPECT_EQ(events[1].timestamp, events[0].timestamp);
    EXPECT_EQ(events[2].timestamp, QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC)) << "after the window: kept";
    EXPECT_GE(events[3].timestamp, before) << "no timestamp: dated now";
}

TEST_F(CursorAdapter, ErrorMessages) {
    const QString fallback = "Cursor API failed. Check that your key is a Cursor Admin API key for a team account, "
                             "then try again.";
    // A 401 or 403 blames the key only when there is a body to read; an empty one gives the
    // fallback. A 500 counts as temporary when the trimmed code is "internal" and the message is
    // missing or just "Error"; a more telling message is shown instead. Plain text is shown
    // trimmed, and blank text or fields of no use lead to the fallback.
    const struct {
        int status;
        std::string body;
        QString expected;
    } cases[] = {
        {401, R"({"code":"unauthorized"})",
         "Cursor API rejected the key (HTTP 401). Use a Cursor team Admin API key, not a personal account key."},
        {403, "{}",
         "Cursor API rejected the key (HTTP 403). Use a Cursor team Admin API key, not a personal account key."},
        {401, "", fallback + " (HTTP 401)."},
        {500, R"({"code":"internal","message":"Error"})",
         "Cursor API returned a temporary internal error (HTTP 500). Try Refresh again; if it keeps happening, verify "
         "the Admin API key has team access and remove the optional email filter."},
        {500, R"({"code":" internal\n"})",
         "Cursor API returned a temporary internal error (HTTP 500). Try Refresh again; if it keeps happening, verify "
         "the Admin API key has team access and remove the optional email filter."},
        {500, R"({"code":"internal","message":"Database down"})",
         "Cursor API failed (HTTP 500): internal: Database down"},
        {400, R"({"code":"bad_request","message":"  invalid range  "})",
         "Cursor API failed (HTTP 400): bad_request: invalid range"},
        {400, R"({"code":"","message":7})", fallback + " (HTTP 400)."},
        {502, "", fallback + " (HTTP 502)."},
        {502, "Bad Gateway\n", "Cursor API failed (HTTP 502): Bad Gateway"},
        {503, "   \n", fallback + " (HTTP 503)."},
    };
    for (const auto& c : cases) {
        // The JSON bodies go out as text/plain as well, so the body has to be judged by its
        // content, not its header.
        server.script({{c.status, c.body, "text/plain"}});
        EXPECT_EQ(fetchError(QDateTime::currentDateTimeUtc().addSecs(-60)), c.expected) << c.status << " " << c.body;
    }
    EXPECT_EQ(CursorUsageAdapter::cursorAPIErrorMessage(std::nullopt, "oops"),
              "Cursor API failed (No HTTP status): oops");
    // These bytes are not valid UTF-8, so they count as no text at all.
    EXPECT_EQ(CursorUsageAdapter::cursorAPIErrorMessage(502, "\xff\xfe"), fallback + " (HTTP 502).");
}

TEST_F(CursorAdapter, UnreadableSuccessAndTransportFailuresKeepPlatformText) {
    server.script({{200, "<html>not json</html>", "text/html"}});
    const QString notJson = fetchError(QDateTime::currentDateTimeUtc().addSecs(-60));
    EXPECT_FALSE(notJson.isEmpty());
    EXPECT_NE(notJson, "(no error)");

    // The valid event of 5 tokens beside the bare number is given up too.
    server.script({{200, R"({"usageEvents":[1,{"tokenUsage":{"totalTokens":5}}],"pagination":{"hasNextPage":true}})"}});
    EXPECT_TRUE(await(adapter().fetchUsageSince(QDateTime::currentDateTimeUtc().addSecs(-60))).empty())
        << "an events array with a non-object ends the window with nothing";

    // Nothing normally listens on port 1, so the connection is refused at once. The key from SetUp
    // is still needed, or the fetch would end before connecting.
    CursorUsageAdapter refused(UsageSourceSettings::empty(), &network, QUrl("http://127.0.0.1:1"));
    try {
        await(refused.fetchUsageSince(QDateTime::currentDateTimeUtc().addSecs(-60)));
        FAIL();
    } catch (const UsageAdapterError& error) {
        EXPECT_TRUE(error.description().contains("refused", Qt::CaseInsensitive)) << qPrintable(error.description());
    }
}

// A connection that dropped after the headers left half a body, which was then read as
// JSON (or as the API's error message).
TEST_F(CursorAdapter, AnswersCutOffAfterTheirHeadersReportTheDroppedConnection) {
    // Both answers announce 400 bytes and send far fewer; the first stops after 16. Read as
    // complete, the second would show "half" as the API's message.
    for (const std::string prefix :
         {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n{\"usageEvents\":[",
          "HTTP/1.1 500 Internal Server Error\r\nContent-Length: "
          "400\r\n\r\n{\"code\":\"internal\",\"message\":\"half"}) {
        CutOffServer cut(prefix, CutOffServer::Then::close);
        CursorUsageAdapter cursor(UsageSourceSettings::empty(), &network, cut.baseURL());
        QString error;
        try {
            await(cursor.fetchUsageSince(QDateTime::currentDateTimeUtc().addSecs(-60)));
        } catch (const UsageAdapterError& e) {
            error = e.description();
        }
        // The text stays empty when nothing was thrown, so this also fails if the fetch passes for
        // a success.
        EXPECT_FALSE(error.isEmpty()) << prefix;
        EXPECT_FALSE(error.contains("JSON", Qt::CaseInsensitive) || error.contains("half") || error.contains("HTTP"))
            << qPrintable(error);
    }
}

TEST(CursorValues, LooseReaders) {
    using A = CursorUsageAdapter;
    EXPECT_EQ(A::intValue(QJsonValue(12)), 12);
    EXPECT_EQ(A::intValue(QJsonValue(12.9)), 12);
    EXPECT_EQ(A::intValue(QJsonValue(-12.9)), -12);
    // Too large for 64 bits: the value is clamped, since a plain cast of such a double is
    // undefined in C++.
    EXPECT_EQ(A::intValue(QJsonValue(1e30)), INT64_MAX);
    EXPECT_EQ(A::intValue(QJsonValue("+7")), 7);
    // Numbers lose their fraction (12.9 gives 12), but text has to be a whole number or it counts
    // as 0.
    EXPECT_EQ(A::intValue(QJsonValue("7.5")), 0);
    EXPECT_EQ(A::intValue(QJsonValue(true)), 0);
    EXPECT_EQ(A::intValue(QJsonValue()), 0);
    EXPECT_EQ(A::dateValue(QJsonValue("1500000000000.5")), QDateTime::fromMSecsSinceEpoch(1'500'000'000'000, Qt::UTC));
    EXPECT_EQ(A::dateValue(QJsonValue("abc")), std::nullopt);
    EXPECT_EQ(A::dateValue(QJsonValue(" 1")), std::nullopt);
    EXPECT_EQ(A::dateValue(QJsonValue(false)), std::nullopt);
    EXPECT_EQ(A::dateValue(QJsonValue("+1500000000000")), QDateTime::fromMSecsSinceEpoch(1'500'000'000'000, Qt::UTC));
    // One leading plus is accepted, but what follows it may not bring a second sign.
    EXPECT_EQ(A::dateValue(QJsonValue("+-1")), std::nullopt);
    EXPECT_EQ(A::dateValue(QJsonValue("+")), std::nullopt);
    // A microsecond epoch taken for milliseconds lands in the year 56971: unreadable.
    EXPECT_EQ(A::dateValue(QJsonValue(1735689600123456.0)), std::nullopt);
    // One millisecond before the year 1 begins. The next check is the last millisecond of the year
    // 9999, still readable.
    EXPECT_EQ(A::dateValue(QJsonValue("-62135596800001")), std::nullopt);
    EXPECT_EQ(A::dateValue(QJsonValue(253402300799999.0)),
              QDateTime::fromMSecsSinceEpoch(253'402'300'799'999, Qt::UTC));
    EXPECT_EQ(A::boolValue(QJsonValue(2)), true);
    EXPECT_EQ(A::boolValue(QJsonValue(0.0)), false);
    EXPECT_EQ(A::boolValue(QJsonValue("True")), true);
    EXPECT_EQ(A::boolValue(QJsonValue("0")), false);
    // Unknown words and null give no answer instead of false, so a caller can tell "no" from "not
    // said".
    EXPECT_EQ(A::boolValue(QJsonValue("yes")), std::nullopt);
    EXPECT_EQ(A::boolValue(QJsonValue()), std::nullopt);
}

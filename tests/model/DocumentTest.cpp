/*
 * Checks that the app's records survive the trip through JSON, and that the short texts built
 * beside them come out as expected. A test writes its JSON by hand, turns it into an object with
 * parse and reads it with a FromJson function, or starts from a record and asks that toJson and
 * the reader give back an equal one. Broken required members must throw DecodingError, while
 * optional records such as the friend totals and the usage ledger are dropped on their own. The
 * locale tests change process-wide state and put it back, since later tests in the same program
 * share it.
 */
#include "model/AppData.h"
#include "model/DecodingError.h"
#include "model/InviteCode.h"
#include "model/JsonFields.h"
#include "model/LeaderboardRow.h"
#include "model/TokenText.h"

#include <QJsonDocument>
#include <QLocale>

#include <gtest/gtest.h>

#include <set>

using namespace burnboard;

namespace {
// Every assistant this version reads but these.
AppSet allAppsBut(const AppSet& off) {
    // Built from allCodingApps instead of a written list, so expectations stay right when an
    // assistant is added to the table.
    AppSet on;
    for (CodingApp app : allCodingApps)
        if (!off.contains(app))
            on.insert(app);
    return on;
}

// Malformed text is reported here and then reads as an empty object, because a null document has
// no members. The check is an EXPECT since googletest's ASSERT macros cannot be used in a function
// that returns a value.
QJsonObject parse(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.constData();
    return document.object();
}

// A readable document with every member; cases below change one thing.
QByteArray document(
    const QByteArray& profile =
        R"("profile":{"id":"0A7E3F00-1111-4222-8333-444455556666","handle":"ana","inviteCode":"ABCDEFGH","createdAt":"2025-01-01T00:00:00Z"},)",
    const QByteArray& settings = R"({"enabledApps":["Codex"],"customPaths":[],"apiAccountEmails":["Cursor","a@b.c"]})",
    const QByteArray& extra = R"("demoMode":false,"lastRefreshAt":"2025-01-02T00:00:00Z")",
    const QByteArray& friends =
        R"([{"id":"0a7e3f00-1111-4222-8333-444455556667","handle":"bo","status":"pending","direction":"inbound","createdAt":"2025-01-01T00:00:00Z"}])") {
    // The arguments are pasted in as text, so their commas matter. profile is a fragment that ends
    // with its own comma, or is empty to leave the member out. extra closes the object, so it must
    // hold at least one member and no trailing comma. settings and friends are complete JSON
    // values.
    return "{" + profile + R"("friends":)" + friends + R"(,"usageEvents":[],"sourceSettings":)" + settings +
           R"(,"backendURL":"https://x.example/api",)" + extra + "}";
}
} // namespace

// Compares the whole text, so a renamed, added or lost member fails here. Members appear in
// alphabetical order because QJsonObject sorts its keys, and an empty profile or refresh date is
// not written at all.
TEST(AppDocument, EmptyDocumentIsWrittenExactly) {
    const QString expected = QStringLiteral(R"({
    "backendURL": "%1",
    "demoMode": true,
    "friends": [
    ],
    "sourceSettings": {
        "apiAccountEmails": [
        ],
        "customPaths": [
        ],
        "disabledApps": [
        ],
        "enabledApps": [
%2
        ]
    },
    "usageEvents": [
    ]
}
)")
                                 .arg(AppData::defaultBackendURL(), [] {
                                     // Every assistant this version reads, in the table's order.
                                     QStringList names;
                                     for (const Assistant* assistant : assistants::table)
                                         names << "            \"" + assistant->name.toString() + "\"";
                                     // The twelve spaces before a name are three levels of Qt's
                                     // four-space indentation. Joining puts a comma between names
                                     // but none after the last, as JSON requires.
                                     return names.join(",\n");
                                 }());
    EXPECT_EQ(QString::fromUtf8(QJsonDocument(toJson(AppData::empty())).toJson(QJsonDocument::Indented)), expected);
    // No placeholder: a new installation counts on this computer until a server is chosen.
    EXPECT_EQ(AppData::defaultBackendURL(), "");
}

// One bad member must fail the whole read with DecodingError, not give a partly filled AppData.
// Most cases pass {} as the profile to leave it out, which is allowed, so the refusal comes from
// the member the case is about. customPaths is a flat list of app and path in turn: the odd array
// ends with "Cursor" and no path for it.
TEST(AppDocument, UnreadableDocumentsFailWhole) {
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"empty object", "{}"},
        {"no demoMode", document({}, R"({"enabledApps":[],"customPaths":[]})", R"("x":1)")},
        {"no customPaths", document({}, R"({"enabledApps":[]})")},
        {"customPaths as object", document({}, R"({"enabledApps":[],"customPaths":{"Codex":"/x"}})")},
        {"odd flat array", document({}, R"({"enabledApps":[],"customPaths":["Codex","/a","Cursor"]})")},
        {"lower-case app", document({}, R"({"enabledApps":["cursor"],"customPaths":[]})")},
        {"emails of wrong type", document({}, R"({"enabledApps":[],"customPaths":[],"apiAccountEmails":"a@b.c"})")},
        {"demoMode as text", document({}, R"({"enabledApps":[],"customPaths":[]})", R"("demoMode":"true")")},
        {"fractional date", document({}, R"({"enabledApps":[],"customPaths":[]})",
                                     R"("demoMode":true,"lastRefreshAt":"2025-01-02T00:00:00.5Z")")},
        {"date without time",
         document({}, R"({"enabledApps":[],"customPaths":[]})", R"("demoMode":true,"lastRefreshAt":"2025-01-02")")},
        {"date as number",
         document({}, R"({"enabledApps":[],"customPaths":[]})", R"("demoMode":true,"lastRefreshAt":1735776000)")},
        {"status in other case",
         document(
             {}, R"({"enabledApps":[],"customPaths":[]})", R"("demoMode":true)",
             R"([{"id":"0A7E3F00-1111-4222-8333-444455556667","handle":"bo","status":"Pending","direction":"inbound","createdAt":"2025-01-01T00:00:00Z"}])")},
        {"unknown direction",
         document(
             {}, R"({"enabledApps":[],"customPaths":[]})", R"("demoMode":true)",
             R"([{"id":"0A7E3F00-1111-4222-8333-444455556667","handle":"bo","status":"pending","direction":"sideways","createdAt":"2025-01-01T00:00:00Z"}])")},
        {"profile id not a UUID",
         document(
             R"("profile":{"id":"ana","handle":"ana","inviteCode":"ABCDEFGH","createdAt":"2025-01-01T00:00:00Z"},)")},
        {"profile without invite code",
         document(
             R"("profile":{"id":"0A7E3F00-1111-4222-8333-444455556666","handle":"ana","createdAt":"2025-01-01T00:00:00Z"},)")},
        {"friends not an array", document({}, R"({"enabledApps":[],"customPaths":[]})", R"("demoMode":true)", "{}")},
    };
    // An empty object throws as well, so a typing mistake in a case would look like a proper
    // refusal. The expectation inside parse is what exposes it.
    for (const auto& c : cases)
        EXPECT_THROW(appDataFromJson(parse(c.text)), DecodingError) << c.name;
}

// Covers input that is unusual but must still load: null or absent members, duplicates, unknown
// members, and members added to the format later. Where a member is optional, absence has a
// defined meaning, and writing must not turn that absence into something else.
TEST(AppDocument, ReadableEdgeCases) {
    const AppData full = appDataFromJson(parse(document()));
    ASSERT_TRUE(full.profile);
    EXPECT_EQ(full.profile->handle, "ana");
    EXPECT_EQ(full.friends.at(0).status, FriendRequestStatus::pending);
    // The document holds this id in lower case and the expectation is in upper case: ids are
    // compared as UUID values, not as text.
    EXPECT_EQ(full.friends.at(0).id, QUuid::fromString(u"0A7E3F00-1111-4222-8333-444455556667"));
    EXPECT_EQ(full.sourceSettings.apiAccountEmails, (AppTextMap{{CodingApp::cursor, "a@b.c"}}));

    // Several oddities share one document: a null profile, Codex listed twice, two paths for the
    // same app, null emails and an unknown member. None of them may cause a refusal.
    const AppData nulls = appDataFromJson(parse(document(
        R"("profile":null,)",
        R"({"enabledApps":["Codex","Codex"],"customPaths":["Codex","/a","Codex","/b"],"apiAccountEmails":null})",
        R"("demoMode":true,"unknown":[1,2])")));
    EXPECT_FALSE(nulls.profile);
    // The date is simply absent here and reads as none. A date that is present but malformed is
    // refused instead, as the cases above show.
    EXPECT_FALSE(nulls.lastRefreshAt);
    // Written before the newer assistants: they are on.
    EXPECT_EQ(nulls.sourceSettings.enabledApps, (allAppsBut({CodingApp::cursor, CodingApp::claudeCode})));
    EXPECT_EQ(nulls.sourceSettings.customPaths, (AppTextMap{{CodingApp::codex, "/b"}})) << "later pairs win";
    EXPECT_FALSE(nulls.sourceSettings.apiAccountEmails) << "null reads as absent, not empty";

    // Absent emails and an empty list of emails are different states: the first leaves the member
    // out, the second writes an empty array. Both must survive a round trip.
    const UsageSourceSettings noEmails{{CodingApp::cursor}, {}, std::nullopt};
    EXPECT_FALSE(toJson(noEmails).contains("apiAccountEmails"));
    // This also needs the list of disabled apps to be written. With enabledApps alone, the reader
    // would take the assistants added later to be on, and the set would come back larger than just
    // Cursor.
    EXPECT_EQ(usageSourceSettingsFromJson(toJson(noEmails)), noEmails);
    EXPECT_EQ(usageSourceSettingsFromJson(toJson(UsageSourceSettings::empty())), UsageSourceSettings::empty());

    // Refreshing by itself came later: a document without the member reads as on, and only
    // "off" is written, so older files and the empty document stay as they were.
    EXPECT_TRUE(full.autoRefresh);
    EXPECT_TRUE(nulls.autoRefresh);
    EXPECT_FALSE(appDataFromJson(parse(document({}, R"({"enabledApps":[],"customPaths":[]})",
                                                R"("demoMode":true,"autoRefresh":false)")))
                     .autoRefresh);
    // Absence has a default, but a wrong type does not: text in place of a boolean refuses the
    // whole document.
    EXPECT_THROW(appDataFromJson(parse(
                     document({}, R"({"enabledApps":[],"customPaths":[]})", R"("demoMode":true,"autoRefresh":"no")"))),
                 DecodingError);
    AppData manual = AppData::empty();
    EXPECT_FALSE(toJson(manual).contains("autoRefresh"));
    manual.autoRefresh = false;
    // value() gives undefined for a missing member, which does not equal false, so this also
    // proves that the member was written.
    EXPECT_EQ(toJson(manual).value("autoRefresh"), QJsonValue(false));
    EXPECT_EQ(appDataFromJson(toJson(manual)), manual);

    // Friends' kept totals came later too, and are only a copy of the server's: a document
    // without them reads as none, and a part that cannot be read costs nothing else.
    EXPECT_FALSE(full.friendTotals);
    // The board's row has a total of 42 made up of 40 and 2, and its times are whole seconds, so
    // nothing is lost in a date text without fractions.
    AppData kept = AppData::empty();
    kept.friendTotals = FriendTotals{"https://b.example", QUuid::createUuid(), {}};
    kept.friendTotals->put({Timeframe::today,
                            QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC),
                            QDateTime::fromSecsSinceEpoch(1'700'000'100, Qt::UTC),
                            {{QUuid::createUuid(), 42, {{CodingApp::claudeCode, 40}, {CodingApp::codex, 2}}}}});
    EXPECT_EQ(appDataFromJson(toJson(kept)), kept);
    // "boards" is a number where boards belong. Unlike a broken demoMode, this drops the friend
    // totals alone, and the checks below confirm that the settings beside them were still read.
    const AppData brokenTotals = appDataFromJson(parse(document({}, R"({"enabledApps":["Codex"],"customPaths":[]})",
                                                                R"("demoMode":false,"friendTotals":{"boards":7})")));
    EXPECT_FALSE(brokenTotals.friendTotals);
    EXPECT_FALSE(brokenTotals.demoMode);
    EXPECT_EQ(brokenTotals.sourceSettings.enabledApps, (allAppsBut({CodingApp::cursor, CodingApp::claudeCode})));

    UserProfile profile = UserProfile::make("ana");
    EXPECT_FALSE(toJson(profile).contains("avatarDataURL"));
    profile.avatarDataURL = "data:image/jpeg;base64,AAAA";
    // A whole second, because dates are written without a fraction: a time with milliseconds would
    // not compare equal after reading back.
    profile.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    EXPECT_EQ(userProfileFromJson(toJson(profile)), profile);
}

// Optional pictures that are not set must be left out of the JSON, and the status must be written
// as the lower-case word that the reader accepts, since it refuses other casing.
TEST(SocialRecords, FriendAndRowRoundTrips) {
    const Friend person{QUuid::createUuid(),
                        "bo",
                        "ZZZZ2222",
                        std::nullopt,
                        FriendRequestStatus::accepted,
                        FriendRequestDirection::outbound,
                        QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    const QJsonObject json = toJson(person);
    EXPECT_FALSE(json.contains("avatarDataURL"));
    EXPECT_EQ(json.value("status").toString(), "accepted");
    EXPECT_EQ(friendFromJson(json), person);

    // The initializer leaves out the rank, which therefore shows as #0 until it is assigned.
    LeaderboardRow row{QUuid::createUuid(), "ana", std::nullopt, 12, {{CodingApp::codex, 12}}, true};
    EXPECT_EQ(row.rankDisplay(), "#0");
    row.rank = 12;
    EXPECT_EQ(row.rankDisplay(), "#12");
    EXPECT_EQ(leaderboardRowFromJson(toJson(row)), row);
}

// Looks at the shape of the codes, their independence and the spread of their characters over
// 4,000 samples. The generator is random, so the limits are wide enough that a fair one
// practically never fails.
TEST(InviteCode, EightCharactersFromTheAlphabetEquallyLikely) {
    const QString alphabet = QString::fromLatin1(InviteCode::alphabet);
    std::map<QChar, int> counts;
    std::set<QString> codes;
    constexpr int samples = 4000;
    for (int i = 0; i < samples; ++i) {
        const QString code = InviteCode::generate();
        // Stops at the first wrong length, because the expected counts below hold only if 4,000
        // codes give exactly 32,000 characters.
        ASSERT_EQ(code.size(), 8);
        for (QChar c : code) {
            ASSERT_TRUE(alphabet.contains(c)) << qPrintable(code);
            counts[c]++;
        }
        codes.insert(code);
    }
    // With 32 equally likely characters there are 32^8, about 1.1 million million codes. The
    // chance of one repeat among 4,000 is about 7 in a million, so a repeat points to the
    // generator and not to bad luck.
    EXPECT_EQ(codes.size(), size_t(samples)) << "independent codes do not repeat";
    // 32,000 draws: each character expects 1,000; a biased pick of some characters would stand out.
    ASSERT_EQ(counts.size(), 32u);
    // The standard deviation of a fair count is about 31, the root of 32,000 × 1/32 × 31/32, so
    // 200 is more than six of them. A character drawn twice as often as the others would reach
    // about 1,940 and fail clearly.
    for (const auto& [c, n] : counts)
        EXPECT_NEAR(n, 1000, 200) << QString(c).toStdString();
}

TEST(TokenText, AbbreviationTable) {
    // The unit is chosen before rounding: 999,950 is below a million, so it stays in K and 999.95
    // rounds to 1000.0K, not 1.0M. M is the largest unit, which is why a thousand million reads
    // 1000.0M. Numbers below 1,000 are written in full, and so are negative ones, whatever their
    // size.
    const struct {
        qint64 n;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.0K"},
        {1234, "1.2K"},
        {2500, "2.5K"},
        {1050, "1.1K"},
        {999'950, "1000.0K"},
        {999'999, "1000.0K"},
        {1'000'000, "1.0M"},
        {1'049'999, "1.0M"},
        {1'050'001, "1.1M"},
        {2'345'678, "2.3M"},
        {1'000'000'000, "1000.0M"},
        {-5000, "-5000"},
        {INT64_MAX, "9223372036854.8M"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokenAbbreviation(c.n), c.text) << c.n;
}

TEST(TokenText, AbbreviationIgnoresNumericLocale) {
    // The result names the locale just set, or is null where the system does not have it. In that
    // case the C library's locale is unchanged and needs no reset below, and the test still covers
    // Qt's default locale.
    const char* previous = setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // German writes a decimal comma, so a formatter that followed either locale would give "1,2K"
    // here.
    EXPECT_EQ(tokenAbbreviation(1234), "1.2K");
    QLocale::setDefault(QLocale::c());
    if (previous)
        setlocale(LC_NUMERIC, "C");
}

// exactTokenString takes no locale and follows Qt's default one, so the loop sets that default
// before each call. The same number, 1,234,567, is grouped with commas for the United States and
// with points for Germany.
TEST(TokenText, ExactStringFollowsLocaleGrouping) {
    const struct {
        QLocale locale;
        qint64 n;
        const char* text;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), 1'234'567, "1,234,567"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 999, "999"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 0, "0"},
        {QLocale(QLocale::German, QLocale::Germany), 1'234'567, "1.234.567"},
        {QLocale(QLocale::German, QLocale::Germany), -5000, "-5.000"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(exactTokenString(c.n), c.text) << c.n;
    }
    // The default locale belongs to the whole process; left German, it would leak into tests that
    // run later.
    QLocale::setDefault(QLocale::c());
}

// Dates are written by hand for speed: they must read exactly as the general formatter
// writes them, across leap days, centuries, the epoch and the ends of the range.
TEST(AppDocument, DateTextMatchesTheGeneralFormatter) {
    const auto formatted = [](qint64 msecs) {
        // Integer division rounds towards zero, but a time before 1970 must round down to its
        // second. For -1 ms, -1 / 1000 is 0 and the negative remainder takes off one more, giving
        // 23:59:59 on the last day of 1969. For -1000 the remainder is 0, so the quotient -1
        // stands.
        const qint64 secs = msecs / 1000 - ((msecs % 1000) < 0 ? 1 : 0);
        return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + "Z";
    };
    // The chosen times sit where calendar arithmetic tends to slip: both sides of the epoch, the
    // leap day of 2000, the last second of February 2100 and the first of March 1900, which are
    // years without a leap day, and the first and last moments of years 1 to 9999.
    std::vector<qint64> cases = {0,
                                 -1,
                                 999,
                                 -999,
                                 -1000,
                                 951'782'400'000 /* 2000-02-29 */,
                                 4'107'542'399'000,
                                 -2'203'891'200'000 /* 1900-03-01 */,
                                 -62'135'596'800'000,
                                 253'402'300'799'999};
    // A step is 77,777,777,777 ms, about 900.2 days, which makes some 4,000 samples over the whole
    // range. As it is no whole number of days, the time of day shifts along with the date.
    for (qint64 msecs = -62'135'596'800'000; msecs < 253'402'300'799'999; msecs += 7'777'777'777'777 / 100)
        cases.push_back(msecs);
    for (qint64 msecs : cases)
        EXPECT_EQ(json::dateText(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC)), formatted(msecs)) << msecs;
    // A fixed text, independent of the formatter used above: the 123 ms are dropped.
    EXPECT_EQ(json::dateText(QDateTime::fromMSecsSinceEpoch(951'825'600'123, Qt::UTC)), "2000-02-29T12:00:00Z");
}

// Where each event was counted is a record beside the events: one that does not match them,
// or was made by readers that named responses differently, is not trusted, and costs
// nothing else of the document.
TEST(AppDocument, TheRecordOfWhereEventsWereCountedIsTrustedOnlyWhenItMatches) {
    const QByteArray events =
        R"("usageEvents":[{"id":"0a7e3f00-1111-8222-8333-444455556601","app":"Claude Code","timestamp":"2026-12-01T00:00:00Z","tokens":5,"sourceDescription":"logs"},)"
        R"({"id":"0a7e3f00-1111-8222-8333-444455556602","app":"Claude Code","timestamp":"2026-12-01T00:00:00Z","tokens":6,"sourceDescription":"logs"}])";
    // Taken from the constant, so the matching cases keep matching when the scheme number is
    // raised.
    const QByteArray scheme = QByteArray::number(AppData::usageLedgerScheme);
    // eventFiles has one entry per event, in the same order: an index into files, or -1 for an
    // event from no file. The record counts as a whole or not at all: with one file and [0,1], the
    // first entry is valid by itself, yet both events end up without a file. ledger starts with
    // its own comma, so empty text leaves the member out.
    const struct {
        const char* what;
        QByteArray ledger;
        QStringList files;
    } cases[] = {
        {"none: written before the record existed", "", {"", ""}},
        {"one file and an event from none",
         R"(,"usageLedger":{"scheme":)" + scheme + R"(,"files":["/h/a.jsonl"],"eventFiles":[0,-1]})",
         {"/h/a.jsonl", ""}},
        {"another scheme",
         R"(,"usageLedger":{"scheme":)" + QByteArray::number(AppData::usageLedgerScheme + 1) +
             R"(,"files":["/h/a.jsonl"],"eventFiles":[0,0]})",
         {"", ""}},
        {"fewer entries than events",
         R"(,"usageLedger":{"scheme":)" + scheme + R"(,"files":["/h/a.jsonl"],"eventFiles":[0]})",
         {"", ""}},
        {"an index past the files",
         R"(,"usageLedger":{"scheme":)" + scheme + R"(,"files":["/h/a.jsonl"],"eventFiles":[0,1]})",
         {"", ""}},
        {"a file that is not text",
         R"(,"usageLedger":{"scheme":)" + scheme + R"(,"files":[7],"eventFiles":[0,0]})",
         {"", ""}},
        {"not an object", R"(,"usageLedger":[1])", {"", ""}},
    };
    for (const auto& c : cases) {
        const QByteArray text = R"({"friends":[],)" + events +
                                R"(,"sourceSettings":{"enabledApps":[],"customPaths":[]},"backendURL":"",)"
                                R"("demoMode":false)" +
                                c.ledger + "}";
        const AppData data = appDataFromJson(parse(text));
        // A rejected record must not cost any events, and the lines below index both of them, so a
        // wrong count ends the test here.
        ASSERT_EQ(data.usageEvents.size(), 2) << c.what;
        EXPECT_EQ(data.usageEvents[0].logFile, c.files[0]) << c.what;
        EXPECT_EQ(data.usageEvents[1].logFile, c.files[1]) << c.what;
        // Holds for the rejected records too: once dropped, they must not come back or change
        // anything when the document is written again.
        EXPECT_EQ(appDataFromJson(toJson(data)), data) << c.what << ": reads back as it was read";
    }
}

// An app or server that met an assistant it did not know once refused the whole document or
// board: the set is open, and a name it does not know is kept as it is and shown.
TEST(CodingApp, NamesItDoesNotKnowAreKeptAndOnlyBadNamesRefused) {
    // accepted means the name makes a CodingApp at all, and known that this program has an
    // assistant for it. Refused names never reach the check of known. The last two rows mark the
    // length limit: 33 characters are refused and 32 accepted.
    const struct {
        const char16_t* name;
        bool accepted;
        bool known;
    } cases[] = {
        {u"Claude Code", true, true},
        {u"Gemini CLI", true, true},
        {u"Qwen Code", true, true},
        {u"Aider", true, false},
        {u"Crush", true, false},
        {u"\u00dcber Agent 2", true, false},
        {u"", false, false},
        {u"codex", false, false}, // a known name in another case is no new assistant
        {u" Padded", false, false},
        {u"Tab\there", false, false},
        {u"123456789012345678901234567890123", false, false}, // 33
        {u"12345678901234567890123456789012", true, false},   // 32
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        const auto app = CodingApp::named(name);
        EXPECT_EQ(app.has_value(), c.accepted) << name.toStdString();
        if (!app)
            continue;
        EXPECT_EQ(app->isKnown(), c.known) << name.toStdString();
        EXPECT_EQ(rawValue(*app), name);
        // This matters most for unknown names, which have no place in the table: two separate
        // lookups of "Aider" must still give equal values.
        EXPECT_EQ(CodingApp::named(name), app) << "the same name is the same assistant";
        EXPECT_EQ(codingAppFromJson(toJson(*app)), *app);
    }
    EXPECT_THROW(codingAppFromJson(QJsonValue(QString())), DecodingError);

    // A document of a newer version keeps its events and choices through an older one.
    const QByteArray text =
        R"({"friends":[],"usageEvents":[{"id":"0a7e3f00-1111-8222-8333-444455556601","app":"Aider",)"
        R"("timestamp":"2026-12-01T00:00:00Z","tokens":5,"sourceDescription":"logs"}],)"
        R"("sourceSettings":{"enabledApps":["Codex"],"disabledApps":["Cursor","Aider"],"customPaths":[]},)"
        R"("backendURL":"","demoMode":false})";
    // "Aider" appears both in an event and in the list of disabled apps. Neither may be lost when
    // the document is written again, which the round trip below checks.
    const AppData data = appDataFromJson(parse(text));
    ASSERT_EQ(data.usageEvents.size(), 1);
    EXPECT_EQ(rawValue(data.usageEvents[0].app), "Aider");
    EXPECT_EQ(appDataFromJson(toJson(data)), data);
}

// A document lists the assistants that were on when it was written; one newer than the
// document is on, not off because it is missing.
TEST(AppDocument, AnAssistantNewerThanTheDocumentIsOn) {
    const CodingApp aider = *CodingApp::named(u"Aider");
    // enabled holds the assistants this program reads, and otherDisabled the names it does not
    // read but must keep. Without disabledApps, just Cursor and Claude Code count as off when
    // unlisted. With it, that list decides alone: in the second case enabledApps is empty, yet
    // everything except Cursor and Gemini CLI is on.
    const struct {
        const char* what;
        const char* settings;
        AppSet enabled;
        AppSet otherDisabled;
    } cases[] = {
        {"written before the list of what is off: the assistants added since are on",
         R"({"enabledApps":["Codex"],"customPaths":[]})",
         allAppsBut({CodingApp::cursor, CodingApp::claudeCode}),
         {}},
        {"with the list of what is off",
         R"({"enabledApps":[],"disabledApps":["Cursor","Gemini CLI"],"customPaths":[]})",
         allAppsBut({CodingApp::cursor, CodingApp::geminiCli}),
         {}},
        {"what is off wins, and what this version does not read is kept",
         R"({"enabledApps":["Cursor"],"disabledApps":["Cursor","Aider"],"customPaths":[]})",
         allAppsBut({CodingApp::cursor}),
         {aider}},
    };
    for (const auto& c : cases) {
        const UsageSourceSettings settings = usageSourceSettingsFromJson(parse(c.settings));
        EXPECT_EQ(settings.enabledApps, c.enabled) << c.what;
        EXPECT_EQ(settings.otherDisabledApps, c.otherDisabled) << c.what;
        EXPECT_EQ(usageSourceSettingsFromJson(toJson(settings)), settings) << c.what << ": reads back";
        // Older versions read only the enabled list: it still says what is on.
        EXPECT_EQ(appSetFromJson(toJson(settings).value("enabledApps"), "enabledApps"), c.enabled) << c.what;
    }
}

#include "storage/LocalStore.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace burnboard;
using burnboard::test::TempDir;

namespace {

struct Store {
    QStringList log;
    LocalStore store;
    explicit Store(const QString& folder) : store(folder, [this](const QString& m) { log << m; }) {}
};

AppData sampleDocument() {
    AppData data = AppData::empty();
    data.demoMode = false;
    data.profile = UserProfile::make("ana");
    data.profile->avatarDataURL = "data:image/jpeg;base64,/9j/";
    data.friends.push_back(Friend{QUuid::createUuid(), "bo", std::nullopt, std::nullopt, FriendRequestStatus::pending,
                                  FriendRequestDirection::inbound, QDateTime::currentDateTimeUtc()});
    data.usageEvents.push_back(
        TokenUsageEvent::make(CodingApp::codex, QDateTime::currentDateTimeUtc(), 9'007'199'254'740'993, "logs"));
    data.sourceSettings.customPaths[CodingApp::codex] = "/tmp/x y";
    data.sourceSettings.apiAccountEmails = std::nullopt;
    data.lastRefreshAt = QDateTime::currentDateTimeUtc();
    return data;
}

QDateTime wholeSeconds(const QDateTime& date) {
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC);
}

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

// A state file with the rights the app gives it, so that only what it holds is judged.
void writeState(const TempDir& home, const QByteArray& content) {
    ::chmod(QFile::encodeName(home.write("state.json", content)).constData(), 0600);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << qPrintable(path);
    return st.st_mode & 07777;
}

// The folder 0700 and every file in it 0600.
void expectOwnerOnly(const QString& folder, const char* when) {
    EXPECT_EQ(modeOf(folder), 0700u) << when;
    for (const QString& name : filesIn(folder))
        EXPECT_EQ(modeOf(folder + "/" + name), 0600u) << when << ": " << qPrintable(name);
}

// Sets the process umask for one scope.
struct Umask {
    mode_t old;
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
};

} // namespace

TEST(LocalStore, FirstStartCreatesFolderAndLoadsEmptyQuietly) {
    TempDir home;
    const QString folder = home.filePath("data/Burnboard");
    Store s(folder);
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(s.store.load(), AppData::empty());
    EXPECT_TRUE(s.log.isEmpty());
    EXPECT_TRUE(filesIn(folder).isEmpty()) << "loading writes nothing";
}

TEST(LocalStore, DefaultFolderFollowsXdgDataHome) {
    TempDir home;
    qputenv("XDG_DATA_HOME", home.filePath("xdg").toUtf8());
    EXPECT_EQ(LocalStore::defaultFolder(), home.filePath("xdg/Burnboard"));
    qputenv("XDG_DATA_HOME", "");
    EXPECT_EQ(LocalStore::defaultFolder(), QDir::homePath() + "/.local/share/Burnboard");
    qunsetenv("XDG_DATA_HOME");
}

TEST(LocalStore, SaveThenLoadKeepsEverythingButFractionsOfSeconds) {
    TempDir home;
    Store s(home.path());
    AppData data = sampleDocument();
    s.store.save(data);
    const AppData loaded = s.store.load();
    data.profile->createdAt = wholeSeconds(data.profile->createdAt);
    data.friends[0].createdAt = wholeSeconds(data.friends[0].createdAt);
    data.usageEvents[0].timestamp = wholeSeconds(data.usageEvents[0].timestamp);
    data.lastRefreshAt = wholeSeconds(*data.lastRefreshAt);
    EXPECT_EQ(loaded, data);
    EXPECT_TRUE(s.log.isEmpty());

    QFile file(s.store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_LT(text.indexOf("\"backendURL\""), text.indexOf("\"demoMode\""));
    EXPECT_LT(text.indexOf("\"demoMode\""), text.indexOf("\"friends\""));
    EXPECT_TRUE(text.contains("9007199254740993"));
    EXPECT_TRUE(text.contains("\n    ")) << "indented";
}

TEST(LocalStore, UnreadableFileLogsLoadsEmptyAndIsSetAsideBeforeTheNextSave) {
    const QByteArray unreadable[] = {
        "{}",
        "not json",
        R"({"friends":[],"usageEvents":[],"sourceSettings":{"enabledApps":[],"customPaths":[]},"demoMode":true,"backendURL":"x","lastRefreshAt":"2025-01-02T00:00:00.250Z"})",
    };
    for (const QByteArray& content : unreadable) {
        TempDir home;
        writeState(home, content);
        Store s(home.path());
        EXPECT_EQ(s.store.load(), AppData::empty());
        ASSERT_EQ(s.log.size(), 1);
        EXPECT_TRUE(s.log[0].startsWith("Burnboard: failed to decode local state: ")) << qPrintable(s.log[0]);
        EXPECT_EQ(filesIn(home.path()), QStringList{"state.json"}) << "the load touches nothing";

        s.store.save(AppData::empty());
        const QStringList files = filesIn(home.path());
        ASSERT_EQ(files.size(), 2) << qPrintable(files.join(","));
        const QString aside = files.filter("state.json.unreadable-").value(0);
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_TRUE(QRegularExpression(R"(^state\.json\.unreadable-\d{8}T\d{6}Z$)").match(aside).hasMatch());
        QFile kept(home.filePath(aside));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), content);
        EXPECT_EQ(s.store.load(), AppData::empty());
        EXPECT_EQ(s.log.size(), 1);

        s.store.save(sampleDocument());
        EXPECT_EQ(filesIn(home.path()).size(), 2) << "only the unreadable file is set aside";
    }
}

TEST(LocalStore, ReadableDateWithoutFractionLoads) {
    TempDir home;
    writeState(
        home,
        R"({"friends":[],"usageEvents":[],"sourceSettings":{"enabledApps":[],"customPaths":[]},"demoMode":true,"backendURL":"x","lastRefreshAt":"2025-01-02T00:00:00Z"})");
    Store s(home.path());
    const AppData data = s.store.load();
    EXPECT_EQ(data.lastRefreshAt, QDateTime(QDate(2025, 1, 2), QTime(0, 0), Qt::UTC));
    EXPECT_TRUE(s.log.isEmpty());
}

// A file size limit stops writes for root too, where folder permissions would not; it
// also stands for a full disk, where a short write once replaced the file with half of it.
TEST(LocalStore, FailedSaveOnAFullDiskLogsAndKeepsTheOldFile) {
    TempDir home;
    Store s(home.path());
    s.store.save(sampleDocument());
    QFile old(s.store.filePath());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
    rlimit tiny = saved;
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    s.store.save(sampleDocument());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(s.log.size(), 1);
    EXPECT_TRUE(s.log[0].startsWith("Burnboard: failed to save local state: "));
    QFile after(s.store.filePath());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList{"state.json"}) << "no temporary file stays";
}

TEST(LocalStore, LeftoversOfKilledSavesAreRemovedAtStart) {
    TempDir home;
    for (const char* name : {"state.json.Ab12Cd", "state.json.000000", "state.json.unreadable-20250101T000000Z",
                             "state.json.toolong7", "notes.txt"})
        home.write(name, "x");
    Store s(home.path());
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files),
              (QStringList{"notes.txt", "state.json.toolong7", "state.json.unreadable-20250101T000000Z"}));
}

TEST(LocalStore, SaveIntoAFolderThatCannotExistLogs) {
    TempDir home;
    home.write("blocker", "a file where the folder should be");
    Store s(home.filePath("blocker/Burnboard"));
    s.store.save(sampleDocument());
    ASSERT_EQ(s.log.size(), 1);
    EXPECT_TRUE(s.log[0].startsWith("Burnboard: failed to save local state: "));
    EXPECT_EQ(s.store.load(), AppData::empty());
}

// A saver killed at any moment leaves either the old or the new document, never a mix.
TEST(LocalStore, KilledWhileSavingLeavesOneWholeDocument) {
    TempDir home;
    constexpr int kills = 200;
    int loadedDocuments = 0;
    std::set<qint64> seen;
    for (int i = 0; i < kills; ++i) {
        QProcess saver;
        saver.start(QStringLiteral(BURNBOARD_STATE_SAVER), {home.path()});
        ASSERT_TRUE(saver.waitForStarted());
        // Let it reach its saving loop, then kill it at a random moment.
        ASSERT_TRUE(saver.waitForReadyRead(30'000));
        QThread::usleep(QRandomGenerator::global()->bounded(0u, 30'000u));
        saver.kill(); // SIGKILL
        saver.waitForFinished();

        Store s(home.path());
        const QStringList files = QDir(home.path()).entryList(QDir::Files);
        ASSERT_TRUE(files.isEmpty() || files == QStringList{"state.json"}) << qPrintable(files.join(' '));
        const AppData data = s.store.load();
        ASSERT_TRUE(s.log.isEmpty()) << "kill " << i << ": " << qPrintable(s.log.value(0));
        if (data == AppData::empty())
            continue; // killed before the first save finished
        ++loadedDocuments;
        ASSERT_FALSE(data.usageEvents.empty());
        const qint64 generation = data.usageEvents.front().tokens;
        for (const auto& event : data.usageEvents)
            ASSERT_EQ(event.tokens, generation) << "a document mixing two saves";
        seen.insert(generation);
    }
    std::cout << "kills=" << kills << " whole documents loaded=" << loadedDocuments
              << " distinct generations=" << seen.size() << std::endl;
    EXPECT_GT(loadedDocuments, kills / 2);
    EXPECT_GT(seen.size(), 10u);
}

// Whatever the document holds, what is written must read back: one unreadable date once
// set the whole file aside at the next start. A second round trip changes nothing more.
TEST(LocalStore, ExtremesOfEveryFieldReadBack) {
    const QDateTime farFuture = QDateTime::fromMSecsSinceEpoch(1'735'689'600'123'456, Qt::UTC); // year 56971
    const QDateTime farPast = QDateTime::fromMSecsSinceEpoch(-9'000'000'000'000'000, Qt::UTC);
    const QDateTime firstInstant = QDateTime::fromMSecsSinceEpoch(-62'135'596'800'000, Qt::UTC);
    const QDateTime lastInstant = QDateTime::fromMSecsSinceEpoch(253'402'300'799'000, Qt::UTC);
    const QString oddText = QStringLiteral("a") + QChar(0) + QChar(0x1f) + QStringLiteral("\"\\/") + QChar(0xD800) +
                            QStringLiteral("🚀") + QString(3000, u'W');
    const std::vector<QDateTime> dates = {farFuture,   farPast,     firstInstant,
                                          lastInstant, QDateTime(), QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC)};
    for (const QDateTime& date : dates) {
        for (const QString& text : {QString(), oddText}) {
            AppData data = AppData::empty();
            data.demoMode = text.isEmpty();
            data.profile = UserProfile{QUuid(), text, text, text, date};
            for (FriendRequestStatus status :
                 {FriendRequestStatus::pending, FriendRequestStatus::accepted, FriendRequestStatus::declined})
                for (FriendRequestDirection direction :
                     {FriendRequestDirection::inbound, FriendRequestDirection::outbound})
                    data.friends.push_back(
                        Friend{QUuid::createUuid(), text, std::nullopt, text, status, direction, date});
            for (CodingApp app : allCodingApps) {
                for (qint64 tokens :
                     {std::numeric_limits<qint64>::min(), qint64(0), std::numeric_limits<qint64>::max()})
                    data.usageEvents.push_back(TokenUsageEvent{QUuid(), app, date, tokens, text, text});
                data.sourceSettings.customPaths[app] = text;
            }
            data.sourceSettings.enabledApps.clear();
            data.sourceSettings.apiAccountEmails =
                text.isEmpty() ? std::nullopt : std::optional(AppTextMap{{CodingApp::cursor, text}});
            data.backendURL = text;
            data.lastRefreshAt = date;

            TempDir home;
            Store s(home.path());
            s.store.save(data);
            const AppData once = s.store.load();
            ASSERT_TRUE(s.log.isEmpty()) << qPrintable(date.toString(Qt::ISODate)) << ": "
                                         << qPrintable(s.log.join(' '));
            EXPECT_EQ(once.usageEvents.size(), data.usageEvents.size());
            EXPECT_EQ(once.usageEvents.back().logFile, once.usageEvents.back().sourceDescription)
                << "where it was counted, written as any other text";
            ASSERT_TRUE(once.profile);
            s.store.save(once);
            EXPECT_EQ(s.store.load(), once);
        }
    }
}

// The streaming writer must say exactly what Qt's JSON writer says, for every member.
// The optimised build wrote the profile's creation date as the refresh time before it: the
// writer remembered the last text it escaped by address, and a date's text is a temporary
// whose freed buffer the next date of the same length was often given. The sanitizer build
// never reuses an address at once, so only the build users run wrote the wrong date.
TEST(LocalStore, EveryDateIsWrittenAsItselfNotAsTheOneBeforeIt) {
    AppData data = sampleDocument();
    const QDateTime day(QDate(2026, 12, 15), QTime(21, 0, 7), Qt::UTC);
    data.lastRefreshAt = day;
    data.profile->createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    data.profile->avatarDataURL = std::nullopt; // nothing written between the two dates
    data.friends[0].createdAt = day.addSecs(-1);
    data.friends.push_back(Friend{QUuid::createUuid(), "cy", std::nullopt, std::nullopt, FriendRequestStatus::accepted,
                                  FriendRequestDirection::outbound, day.addSecs(-2)});
    data.usageEvents.clear();
    for (int i = 0; i < 50; ++i)
        data.usageEvents.push_back(TokenUsageEvent::make(CodingApp::claudeCode, day.addSecs(-60 * i), 10 + i,
                                                         i % 2 ? QStringLiteral("a") : QStringLiteral("b")));
    TempDir home;
    Store s(home.path());
    ASSERT_TRUE(s.store.save(data));
    const AppData loaded = s.store.load();
    ASSERT_TRUE(loaded.profile);
    EXPECT_EQ(loaded.profile->createdAt.toString(Qt::ISODate), "2026-01-02T03:04:05Z");
    EXPECT_TRUE(loaded == data) << "every other date as well";
    EXPECT_EQ(LocalStore::encode(data).toStdString(),
              QJsonDocument(toJson(data)).toJson(QJsonDocument::Indented).toStdString());
}

TEST(LocalStore, StreamingWriterMatchesQtsJsonText) {
    AppData data = sampleDocument();
    data.profile->handle = QStringLiteral("ana \"q\" \\ / \n\t\x01 ünï 漢 🚀");
    data.friends.push_back(Friend{QUuid::createUuid(), "cy", "ZZZZ2222", "data:image/jpeg;base64,/9j/",
                                  FriendRequestStatus::declined, FriendRequestDirection::outbound,
                                  QDateTime::fromSecsSinceEpoch(-86'400, Qt::UTC)});
    data.usageEvents.push_back(TokenUsageEvent::make(CodingApp::cursor, QDateTime::currentDateTimeUtc(), -5, "\x1f"));
    data.sourceSettings.apiAccountEmails = AppTextMap{{CodingApp::cursor, "a@b.c"}};
    AppData manual = data;
    manual.autoRefresh = false;
    manual.computerRemoved = true;
    manual.computerKeysKept = true;
    manual.friendTotals = FriendTotals{"http://127.0.0.1:8787", QUuid::createUuid(), {}};
    manual.friendTotals->put(
        {Timeframe::week,
         QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
         QDateTime::currentDateTimeUtc(),
         {{QUuid::createUuid(), 7, {{CodingApp::codex, 3}, {CodingApp::cursor, 4}}}, {QUuid::createUuid(), 0, {}}}});
    manual.friendTotals->put(
        {Timeframe::today, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), QDateTime::fromSecsSinceEpoch(9, Qt::UTC), {}});
    // Where responses were counted: two from one file, one from another, one from none.
    for (const char* file : {"/home/ana/.claude/projects/a b/s.jsonl", "", "/home/ana/.codex/ü \\.jsonl",
                             "/home/ana/.claude/projects/a b/s.jsonl"}) {
        manual.usageEvents.push_back(
            TokenUsageEvent::make(CodingApp::claudeCode, QDateTime::currentDateTimeUtc(), 1, "l"));
        manual.usageEvents.back().logFile = QString::fromUtf8(file);
    }
    // Running totals by assistant, store and session; a session with no recent step.
    manual.runningTotals["Zed"].observe("/home/ana/.local/share/zed/threads/threads.db", {"t-1", 500, 1000, 1000});
    manual.runningTotals["Zed"].observe("/home/ana/.local/share/zed/threads/threads.db", {"t-1", 900, 9'000'000, 9});
    manual.runningTotals["Goose"].observe("/home/ana/gö \"s\"", {"20261215_1", 0, 0, 0});
    manual.runningTotals["Goose"].observe("/home/ana/gö \"s\"", {"Ä", 7, -5, 0});
    // A file's time in nanoseconds is beyond what a double holds exactly.
    manual.runningTotals["Factory Droid"].observe("/home/ana/.factory/sessions",
                                                  {"s", 9, 1, 1'797'292'873'123'456'789});
    for (const AppData& document : {data, manual, AppData::empty()})
        EXPECT_EQ(QString::fromUtf8(LocalStore::encode(document)),
                  QString::fromUtf8(QJsonDocument(toJson(document)).toJson(QJsonDocument::Indented)));
    // And they read back as they were.
    TempDir home;
    Store s(home.path());
    ASSERT_TRUE(s.store.save(manual));
    EXPECT_EQ(s.store.load().runningTotals, manual.runningTotals);
}

// The state holds the user's id, their only credential.
TEST(LocalStore, TheStateIsTheOwnersAloneWhateverTheUmask) {
    for (const mode_t mask : {mode_t(022), mode_t(0)}) {
        SCOPED_TRACE(mask);
        Umask umask(mask);
        TempDir home;
        const QString folder = home.filePath("share/Burnboard");
        {
            Store s(folder);
            EXPECT_EQ(modeOf(folder), 0700u) << "created so";
            EXPECT_EQ(modeOf(home.filePath("share")), 0777u & ~mask) << "parents as the umask says";
            ASSERT_TRUE(s.store.save(sampleDocument()));
            expectOwnerOnly(folder, "after a save");
            EXPECT_TRUE(s.log.isEmpty()) << "nothing to narrow in what it made itself";
        }
        {
            QFile broken(folder + "/state.json");
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
            broken.write("{not json");
        }
        {
            Store s(folder);
            s.store.load();
            ASSERT_TRUE(s.store.save(sampleDocument()));
            ASSERT_EQ(filesIn(folder).size(), 2u) << "the set-aside copy and the new state";
            expectOwnerOnly(folder, "after a set-aside");
        }
        for (int i = 0; i < 5; ++i) {
            QProcess saver;
            saver.start(QStringLiteral(BURNBOARD_STATE_SAVER), {folder});
            ASSERT_TRUE(saver.waitForStarted());
            ASSERT_TRUE(saver.waitForReadyRead(30'000));
            QThread::usleep(QRandomGenerator::global()->bounded(0u, 20'000u));
            saver.kill();
            saver.waitForFinished();
            expectOwnerOnly(folder, "after a kill during a save, temporary files included");
        }
    }
}

TEST(LocalStore, WiderRightsFromBeforeAreNarrowedOnceAndSaid) {
    Umask umask(0);
    TempDir home;
    const QString folder = home.filePath("Burnboard");
    ASSERT_TRUE(QDir().mkpath(folder));
    home.write("Burnboard/state.json", LocalStore::encode(sampleDocument()));
    home.write("Burnboard/state.json.unreadable-20261201T000000Z", "{");
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(folder + "/state.json").constData(), 0644);
    ::chmod(QFile::encodeName(folder + "/state.json.unreadable-20261201T000000Z").constData(), 0666);
    {
        Store s(folder);
        expectOwnerOnly(folder, "at start");
        ASSERT_EQ(s.log.size(), 1);
        EXPECT_TRUE(s.log[0].contains("readable by their owner only")) << qPrintable(s.log[0]);
        EXPECT_EQ(s.store.load().profile->handle, "ana");
    }
    Store again(folder);
    EXPECT_TRUE(again.log.isEmpty()) << "said once, not at every start";
}

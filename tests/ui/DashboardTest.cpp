#include "model/JoinLink.h"
#include "model/TokenText.h"
#include "storage/KeychainStore.h"
#include "support/Await.h"
#include "support/MessageBoxes.h"
#include "support/ServerProcess.h"
#include "sync/SyncClient.h"
#include "ui/ContentView.h"
#include "ui/Controls.h"
#include "ui/CursorAPIKeyHelpView.h"
#include "ui/CursorKeyFields.h"
#include "ui/DashboardView.h"
#include "ui/FriendsCard.h"
#include "ui/HandleNotice.h"
#include "ui/LeaderboardText.h"
#include "ui/OnboardingView.h"
#include "ui/SettingsView.h"
#include "ui/UiFixture.h"
#include "ui/UsageCards.h"

#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>

#include <cmath>
#include <set>

using namespace burnboard;
using namespace burnboard::test;

namespace {

struct Dashboard : UiFixture {
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<ContentView> root;
    DashboardView* view() const { return qobject_cast<DashboardView*>(root->screen()); }
    // A profile on a fresh backend (real server) or on none (nothing listens).
    void open(bool withServer, bool demo = false, const QString& handle = QStringLiteral("quill"),
              const std::vector<SyncedFriend>& friends = {}) {
        if (withServer)
            server = std::make_unique<ServerProcess>();
        openOn(withServer ? server->url() : QStringLiteral("http://127.0.0.1:1"), demo, handle, friends);
    }
    // A profile on `backend` (none when empty).
    void openOn(const QString& backend, bool demo = false, const QString& handle = QStringLiteral("quill"),
                const std::vector<SyncedFriend>& friends = {}) {
        start(backend);
        state->setDemoMode(demo);
        state->createProfile(handle);
        settle();
        if (!friends.empty())
            state->applySyncedFriends(friends);
        root = std::make_unique<ContentView>(*state);
        root->show();
        pump();
    }
    ~Dashboard() {
        root.reset();
        ConnectionSecrets::deleteAPIKey(CodingApp::cursor);
        settle();
        // Idle keep-alive connections would hold the server's shutdown for seconds.
        network.clearConnectionCache();
    }
};

} // namespace

TEST(LeaderboardText, TheAgeOfAFriendsFigure) {
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime now(QDate(2026, 12, 15), QTime(22, 30), Qt::UTC); // 23:30 in Berlin
    const struct {
        QDateTime asOf;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 15), QTime(13, 5), Qt::UTC), "as of 14:05"},
        {QDateTime(QDate(2026, 12, 14), QTime(23, 30), Qt::UTC), "as of 00:30"}, // the same day in Berlin
        {QDateTime(QDate(2026, 12, 14), QTime(22, 59), Qt::UTC), "as of 14 Dec, 23:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeaderboardText::asOfText(c.asOf, now, berlin), c.text) << qPrintable(c.asOf.toString(Qt::ISODate));
}

TEST(LeaderboardText, NamesSummariesAndRanks) {
    EXPECT_EQ(LeaderboardText::displayName("tern"), "@tern");
    EXPECT_EQ(LeaderboardText::displayName("Wynn Larch"), "Wynn Larch");
    const CodingApp gemini = CodingApp::geminiCli, amp = *CodingApp::named(u"Amp");
    const struct {
        AppTokenMap breakdown;
        const char* summary;
    } summaries[] = {
        // "Cursor 0 / Claude 0 / Codex 0" said nothing.
        {{}, "No usage yet"},
        {{{CodingApp::cursor, 0}, {CodingApp::codex, 0}}, "No usage yet"},
        {{{CodingApp::claudeCode, 1234}, {CodingApp::codex, 350}}, "Claude 1.2K / Codex 350"},
        {{{CodingApp::codex, 5000}, {CodingApp::claudeCode, 1234}, {CodingApp::cursor, 0}}, "Codex 5.0K / Claude 1.2K"},
        {{{CodingApp::codex, 9}, {CodingApp::claudeCode, 9}}, "Claude 9 / Codex 9"},
        {{{CodingApp::codex, 40}, {CodingApp::claudeCode, 30}, {CodingApp::cursor, 20}, {gemini, 10}},
         "Codex 40 / Claude 30 / Cursor 20 / Gemini 10"},
        {{{CodingApp::codex, 40}, {CodingApp::claudeCode, 30}, {CodingApp::cursor, 20}, {gemini, 10}, {amp, 1500}},
         "Amp 1.5K / Codex 40 / Claude 30 / +2 more 30"},
    };
    // A row broke inside a figure ("Gemini /" above "103.0K"): each assistant's words stay
    // together (no-break spaces), lines break only between assistants.
    for (const auto& c : summaries)
        EXPECT_EQ(LeaderboardText::appSummary(c.breakdown).replace(QChar(0x00A0), QLatin1Char(' ')), c.summary);
    EXPECT_EQ(LeaderboardText::appSummary({{gemini, 103'000}}), QStringLiteral("Gemini\u00A0103.0K"));
    EXPECT_EQ(LeaderboardText::rankText(3), "#3");
    EXPECT_EQ(LeaderboardText::rankText(std::nullopt), "-");
}

TEST(Dashboard, InviteCopiedForOnePointFourSecondsAfterTheFirstPress) {
    Dashboard f;
    f.open(false);
    DashboardView* v = f.view();
    QApplication::clipboard()->setText("something else");
    click(v->inviteButton());
    EXPECT_EQ(QApplication::clipboard()->text(), "http://127.0.0.1:1/join/" + f.state->profile()->inviteCode)
        << "the link, which opens the board in a friend's app";
    EXPECT_EQ(v->inviteButton()->text(), "invite link copied");
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(700);
    click(v->inviteButton()); // its own reset comes 1.4 s later, the first one is not cancelled
    const qint64 secondPress = clock.elapsed();
    EXPECT_EQ(v->inviteButton()->text(), "invite link copied");
    // Watch for the change instead of sleeping: a busy machine may deliver it late, never early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->inviteButton()->text() == "click to invite friends"; }, 10'000));
    const qint64 reset = clock.elapsed();
    EXPECT_GE(reset, 1400 - 50) << "the first press's reset";
    EXPECT_LT(reset, secondPress + 1400) << "the second press did not restart the wait";
}

TEST(Dashboard, TimeframeSwitchRetitlesTheCardAndTheTotalsUseTheirForms) {
    Dashboard f;
    f.open(false, true);
    DashboardView* v = f.view();
    EXPECT_EQ(v->currentUserCard()->titleText()->text(), "Today");
    click(v->timeframeSwitch()->segment(2));
    EXPECT_EQ(f.state->selectedTimeframe(), Timeframe::month);
    EXPECT_EQ(v->currentUserCard()->titleText()->text(), "This month");
    EXPECT_EQ(v->currentUserCard()->totalText()->text(), exactTokenString(f.state->currentTotal()));
    EXPECT_EQ(v->currentUserCard()->rankValue()->text(), "#" + QString::number(*f.state->currentRank()));
    const auto rows = v->leaderboardCard()->rowViews();
    ASSERT_EQ(rows.size(), f.state->leaderboardRows().size());
    for (LeaderboardRowView* row : rows) {
        EXPECT_EQ(row->findChild<QLabel*>("total")->text(), tokenAbbreviation(row->row().totalTokens));
        EXPECT_EQ(row->findChild<QLabel*>("name")->text(), LeaderboardText::displayName(row->row().handle));
    }
    EXPECT_FALSE(v->leaderboardCard()->emptyText()->isVisibleTo(v));
}

TEST(Dashboard, EmptyLeaderboardShowsOneLineUnderItsTitle) {
    UiFixture f;
    f.start();
    LeaderboardCard card(*f.state);
    EXPECT_TRUE(card.rowViews().empty());
    EXPECT_TRUE(card.emptyText()->isVisibleTo(&card));
    EXPECT_EQ(card.emptyText()->text(), "No leaderboard rows yet.");
    EXPECT_EQ(card.titleLabel()->text(), "LEADERBOARD");
}

TEST(Dashboard, StatusDotIsGreenOnlyWhenSynced) {
    Dashboard f;
    f.open(true);
    DashboardView* v = f.view();
    await(f.state->registerAndRefresh());
    EXPECT_EQ(v->statusText()->property("fullText").toString(), "Synced");
    EXPECT_EQ(v->statusDot()->color(), Style::green());
    f.server->kill();
    await(f.state->sendFriendRequest("nobody"));
    EXPECT_NE(f.state->syncStatus(), "Synced");
    EXPECT_EQ(v->statusText()->property("fullText").toString(), f.state->syncStatus());
    EXPECT_NE(v->statusDot()->color(), Style::green());
}

TEST(Dashboard, RefreshButtonSpinsWhileRefreshingAndStaysPressable) {
    Dashboard f;
    f.open(false); // real sources and an upload to a server that is not there: a refresh that lasts

    RefreshButton* button = f.view()->refreshButton();
    EXPECT_FALSE(button->isSpinning());
    click(button);
    QElapsedTimer clock;
    clock.start();
    while (!f.state->isRefreshing() && clock.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(f.state->isRefreshing());
    EXPECT_TRUE(button->isSpinning());
    EXPECT_TRUE(button->isEnabled());
    click(button); // a second refresh alongside
    while ((f.state->isRefreshing() || f.state->runningJobs() > 0) && clock.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    pump(50);
    EXPECT_FALSE(button->isSpinning());
}

// Needs the keyring session.
TEST(Dashboard, CursorCardLeavesWhenAKeyIsConnectedAndReturnsAfterDisconnect) {
    Dashboard f;
    f.open(false);
    DashboardView* v = f.view();
    CursorAPIKeyCard* card = v->cursorCard();
    EXPECT_TRUE(card->isVisibleTo(v));
    EXPECT_FALSE(card->connectButton()->isEnabled());
    type(card->fields()->keyField(), "   ");
    EXPECT_FALSE(card->connectButton()->isEnabled()) << "blank after trimming";

    click(v->settingsButton());
    SettingsView* settings = v->settings();
    ASSERT_NE(settings, nullptr);
    UsageSourceRow* row = settings->sourceRow(CodingApp::cursor);
    type(row->keyFields()->keyField(), " key_from_settings ");
    type(row->keyFields()->emailField(), "Me@Example.com");
    click(row->connectButton());
    EXPECT_FALSE(card->isVisibleTo(v));
    EXPECT_EQ(row->keyFields()->keyField()->text(), "");
    EXPECT_EQ(row->keyFields()->emailField()->text(), "Me@Example.com") << "the e-mail stays";
    EXPECT_TRUE(row->connectedText()->isVisibleTo(row));
    EXPECT_EQ(row->connectedText()->text(), "Filtering to me@example.com");
    EXPECT_FALSE(row->help()->isVisibleTo(row));
    EXPECT_EQ(ConnectionSecrets::apiKey(CodingApp::cursor), std::optional<QString>("key_from_settings"));

    click(row->disconnectButton());
    EXPECT_TRUE(card->isVisibleTo(v));
    EXPECT_TRUE(row->help()->isVisibleTo(row));
    EXPECT_EQ(row->keyFields()->emailField()->text(), "");
    EXPECT_TRUE(f.state->enabledApps().count(CodingApp::cursor)) << "Cursor stays switched on";
    EXPECT_FALSE(ConnectionSecrets::apiKey(CodingApp::cursor));

    // From the card itself: the key field empties, the e-mail stays.
    type(card->fields()->keyField(), "key_from_card");
    click(card->connectButton());
    EXPECT_FALSE(card->isVisibleTo(v));
    EXPECT_EQ(card->fields()->keyField()->text(), "");
    EXPECT_EQ(row->connectedText()->text(), "Connected to Cursor Admin API");
    settings->accept();
}

// The field rejected a full invite link and emptied itself whatever happened, so a typo
// had to be typed again.
TEST(FriendsCard, TakesHandlesCodesAndLinksAndKeepsWhatFailed) {
    Dashboard f;
    f.open(true);
    QNetworkAccessManager network;
    SyncClient client(&network);
    const UserProfile wren = await(client.upsertUser(UserProfile::make("wren"), f.server->url()));
    const UserProfile sol = await(client.upsertUser(UserProfile::make("sol"), f.server->url()));
    const UserProfile ada = await(client.upsertUser(UserProfile::make("ada"), f.server->url()));
    FriendsCard* card = f.view()->friendsCard();
    EXPECT_EQ(card->inviteCode()->text(), f.state->profile()->inviteCode);
    type(card->input(), "   ");
    EXPECT_FALSE(card->addButton()->isEnabled());

    const struct {
        QString typed;
        const char* status;
        bool emptied;
    } cases[] = {
        {"wrne", "No user has that handle or invite code.", false},
        {"  wren\n", "Friend request sent", true},
        {sol.inviteCode.toLower(), "Friend request sent", true},
        {JoinLink::inviteURL(f.server->url(), ada.inviteCode) + "/", "Friend request sent", true},
        {"https://other.example/join/" + wren.inviteCode,
         "This invitation is for another server, other.example: open the link itself to join there.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        card->input()->clear();
        card->input()->insert(c.typed);
        EXPECT_TRUE(card->addButton()->isEnabled());
        click(card->addButton());
        EXPECT_EQ(card->input()->text(), c.typed) << "kept while the request is on its way";
        f.settle();
        EXPECT_EQ(f.state->syncStatus(), c.status);
        EXPECT_EQ(card->input()->text().isEmpty(), c.emptied);
    }
    std::set<QString> asked;
    for (FriendRequestRow* row : card->requestRows())
        asked.insert(row->person().handle);
    EXPECT_EQ(asked, (std::set<QString>{"wren", "sol", "ada"}));
}

// A newcomer with no server met "Backend offline" from a placeholder: now the card says what
// friends need and offers the two ways there.
// Removed on another computer, this one kept its invite field and buttons, which could still
// act for the profile. The card now says what happened and offers nothing that acts.
TEST(FriendsCard, ARemovedComputerSaysSoAndOffersNothingThatActs) {
    Dashboard f;
    f.open(true);
    await(f.state->refreshAll());
    FriendsCard* card = f.view()->friendsCard();
    ASSERT_TRUE(card->input()->isVisible());
    SyncClient other{&f.network};
    await(other.redeemTransferCode(await(f.state->addAnotherComputer())->code, f.server->url()));
    for (const ProfileComputer& computer : await(other.fetchComputers(*f.state->profile(), f.server->url())))
        if (computer.id != other.computerKey(f.state->profile()->id)->device)
            await(other.removeComputer(*f.state->profile(), computer.id, f.server->url()));
    await(f.state->refreshAll());
    pump();
    EXPECT_TRUE(card->removedNotice()->isVisible());
    EXPECT_EQ(card->removedNotice()->text(), AppState::computerRemovedStatus());
    EXPECT_FALSE(card->input()->isVisible());
    EXPECT_FALSE(card->copyLinkButton()->isVisible());
    EXPECT_FALSE(card->noServer()->isVisible()) << "it has a server; it is not of the profile any more";
    expectWrappedLabelsFit(card);
}

TEST(FriendsCard, WithoutAServerItSaysFriendsNeedOneAndTakesAnInviteLink) {
    Dashboard f;
    f.openOn(QString());
    FriendsCard* card = f.view()->friendsCard();
    EXPECT_TRUE(card->noServer()->isVisible());
    EXPECT_FALSE(card->copyLinkButton()->isVisible()) << "no invite link without a server";
    EXPECT_FALSE(card->input()->isVisible());
    EXPECT_TRUE(card->hostButton()->isVisible());
    EXPECT_EQ(f.state->syncStatus(), "Local only");

    click(card->joinButton());
    ASSERT_TRUE(card->joinLinkField()->isVisible());
    QSignalSpy entered(f.state.get(), &AppState::linkEntered);
    type(card->joinLinkField(), "ABCD2345");
    QTest::keyClick(card->joinLinkField(), Qt::Key_Return);
    EXPECT_TRUE(entered.isEmpty()) << "a code alone names no server";
    const QString link = QStringLiteral("https://board.example.org/join/ABCD2345");
    card->joinLinkField()->setText(link);
    QTest::keyClick(card->joinLinkField(), Qt::Key_Return);
    ASSERT_EQ(entered.size(), 1);
    EXPECT_EQ(entered[0][0].toString(), link) << "opened as a link from the desktop is";

    f.state->setBackendURL(QStringLiteral("http://127.0.0.1:1"));
    pump();
    EXPECT_FALSE(card->noServer()->isVisible());
    EXPECT_TRUE(card->copyLinkButton()->isVisible());
}

// The preview said "You will be @mira" and the profile became "@mira2" without a word.
TEST(Dashboard, AHandleTakenOnTheServerIsSaidWithAWayToChangeIt) {
    Dashboard f;
    f.server = std::make_unique<ServerProcess>();
    await(f.client.upsertUser(UserProfile::make("quill"), f.server->url()));
    f.openOn(f.server->url());
    HandleNotice* notice = f.view()->handleNotice();
    ASSERT_EQ(f.state->profile()->handle, "quill2");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text()->text(), "@quill was taken on this server, so you are @quill2. Friends find you by that "
                                      "name.");
    type(notice->field(), "quillpen");
    click(notice->changeButton());
    f.settle();
    EXPECT_EQ(f.state->profile()->handle, "quillpen");
    EXPECT_FALSE(notice->isVisible());
    const auto rows = await(f.client.fetchLeaderboard(*f.state->profile(), Timeframe::today, f.server->url()));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].handle, "quillpen") << "friends see the new one";
}

TEST(FriendsCard, CopyInviteLinkCopiesALinkThatOpensThisBoard) {
    Dashboard f;
    f.open(false);
    FriendsCard* card = f.view()->friendsCard();
    const QString code = f.state->profile()->inviteCode;
    click(card->copyLinkButton());
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied, "http://127.0.0.1:1/join/" + code);
    const auto opened = JoinLink::parse(copied);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->code, code);
    EXPECT_TRUE(JoinLink::sameServer(opened->server, f.state->backendURL()));
    EXPECT_EQ(card->copyLinkButton()->text(), "Link copied");
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->copyLinkButton()->text() == "Copy invite link"; }, 10'000));

    EXPECT_FALSE(card->noLinkReason()->isVisible());

    // A server on the home network has links too; none that a friend's app would refuse, and
    // the reason is said, not hidden in a tool tip.
    const struct {
        const char* backend;
        bool link;
    } cases[] = {{"http://192.168.1.20:8787", true},
                 {"http://nas.local:8787/api", true},
                 {"not an address", false},
                 {"http://board.example.org/api", false}};
    for (const auto& c : cases) {
        f.state->setBackendURL(c.backend);
        pump();
        EXPECT_EQ(card->copyLinkButton()->isEnabled(), c.link) << c.backend;
        EXPECT_EQ(card->noLinkReason()->isVisible(), !c.link) << c.backend;
    }
}

TEST(FriendsCard, PendingRowsAcceptingCancellingAndRemoving) {
    Dashboard f;
    f.open(true);
    QNetworkAccessManager network;
    SyncClient client(&network);
    const UserProfile wren = await(client.upsertUser(UserProfile::make("wren"), f.server->url()));
    const UserProfile sol = await(client.upsertUser(UserProfile::make("sol"), f.server->url()));
    FriendsCard* card = f.view()->friendsCard();
    type(card->input(), " sol ");
    click(card->addButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->input()->text().isEmpty(); }, 10'000));
    await(client.sendFriendRequest(wren, f.state->profile()->inviteCode, f.server->url()));
    await(f.state->registerAndRefresh());
    pump();

    const auto requestRows = card->requestRows();
    ASSERT_EQ(requestRows.size(), 2u);
    EXPECT_EQ(requestRows[0]->person().handle, "wren") << "the request waiting for an answer first";
    std::map<QString, FriendRequestRow*> rows;
    for (FriendRequestRow* row : requestRows)
        rows[row->person().handle] = row;
    EXPECT_NE(findByText<QLabel>(rows["wren"], "Incoming request"), nullptr);
    EXPECT_NE(findByText(rows["wren"], "Accept"), nullptr);
    EXPECT_NE(findByText(rows["wren"], "Decline"), nullptr);
    EXPECT_EQ(findByText(rows["wren"], "Cancel Request"), nullptr);
    EXPECT_NE(findByText<QLabel>(rows["sol"], "Pending"), nullptr);
    EXPECT_EQ(findByText(rows["sol"], "Accept"), nullptr) << "nothing to answer on an outgoing request";

    click(findByText(rows["wren"], "Accept"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->requestRows().size() == 1; }, 10'000));
    f.settle();
    ASSERT_EQ(card->requestRows().size(), 1u);
    EXPECT_EQ(card->requestRows()[0]->person().handle, "sol");
    // "Friend accepted", or already the "Synced" of the refresh that follows it.
    EXPECT_TRUE(f.state->syncStatus() == "Friend accepted" || f.state->syncStatus() == "Synced")
        << f.state->syncStatus().toStdString();
    const auto boardRow = [&](const QString& handle) -> LeaderboardRowView* {
        for (LeaderboardRowView* row : f.view()->leaderboardCard()->rowViews())
            if (row->row().handle == handle)
                return row;
        return nullptr;
    };
    ASSERT_NE(boardRow("wren"), nullptr);
    EXPECT_EQ(boardRow(f.state->profile()->handle)->menuButton(), nullptr) << "nothing to remove on one's own row";

    // A request sent by mistake is withdrawn for both.
    click(findByText(card->requestRows()[0], "Cancel Request"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->requestRows().empty(); }, 10'000));
    f.settle();
    EXPECT_EQ(f.state->syncStatus(), "Request cancelled");
    EXPECT_TRUE(await(client.fetchFriends(sol, f.server->url())).empty());

    // A friend is removed after a question, for both.
    ASSERT_NE(boardRow("wren")->menuButton(), nullptr);
    boardRow("wren")->menuButton()->menu()->actions().at(0)->trigger();
    QMessageBox* box = messageBox("removeFriend", 5000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Remove @wren from your friends?");
    buttonTitled(box, "Cancel")->click();
    pump();
    f.settle();
    ASSERT_NE(boardRow("wren"), nullptr) << "cancelled: still friends";
    boardRow("wren")->menuButton()->menu()->actions().at(0)->trigger();
    box = messageBox("removeFriend", 5000);
    ASSERT_NE(box, nullptr);
    buttonTitled(box, "Remove")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return boardRow("wren") == nullptr; }, 10'000));
    f.settle();
    EXPECT_EQ(f.state->syncStatus(), "Friend removed");
    EXPECT_TRUE(await(client.fetchFriends(wren, f.server->url())).empty());
}

TEST(Dashboard, ALongHandleElidesAndTotalsBadgesAndButtonsStayInView) {
    const struct {
        const char* name;
        QString handle;
    } cases[] = {
        {"64 wide characters", QString(64, QChar(0xFF57))},                           // ｗ
        {"32 letters with a combining mark", QStringLiteral("w\u0308").repeated(32)}, // ẅ, 64 code units
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dashboard f;
        // The user, an accepted friend and an incoming request all carry the long handle.
        SyncedFriend accepted{QUuid::createUuid(),
                              c.handle,
                              std::nullopt,
                              std::nullopt,
                              FriendRequestStatus::accepted,
                              FriendRequestDirection::outbound};
        SyncedFriend incoming{QUuid::createUuid(),
                              c.handle + "2",
                              std::nullopt,
                              std::nullopt,
                              FriendRequestStatus::pending,
                              FriendRequestDirection::inbound};
        f.open(false, false, c.handle, {accepted, incoming});
        ASSERT_EQ(f.state->profile()->handle, c.handle);
        DashboardView* v = f.view();
        QWidget* root = f.root.get();
        shown(root);

        EXPECT_LE(v->scrollArea()->widget()->width(), v->scrollArea()->viewport()->width())
            << "no wider than the window";
        EXPECT_TRUE(withinWidth(v->currentUserCard()->rankValue(), root));
        EXPECT_TRUE(withinWidth(v->settingsButton(), root));
        EXPECT_TRUE(withinWidth(v->cursorCard()->fields()->pasteButton(), root));
        EXPECT_TRUE(withinWidth(v->friendsCard()->addButton(), root));
        const auto rows = v->leaderboardCard()->rowViews();
        ASSERT_EQ(rows.size(), 2u);
        for (LeaderboardRowView* row : rows) {
            EXPECT_TRUE(withinWidth(row->findChild<QLabel*>("total"), root));
            EXPECT_TRUE(withinWidth(row->findChild<QLabel*>("rank"), root));
            expectElided(row->findChild<QLabel*>("name"), LeaderboardText::displayName(row->row().handle));
        }
        ASSERT_EQ(v->friendsCard()->requestRows().size(), 1u);
        FriendRequestRow* request = v->friendsCard()->requestRows()[0];
        EXPECT_TRUE(withinWidth(findByText(request, "Accept"), root));
        EXPECT_TRUE(withinWidth(findByText(request, "Decline"), root));
        expectElided(request->findChild<QLabel*>("handle"), "@" + c.handle + "2");
        expectElided(v->handleText(), "@" + c.handle);

        v->showSettings();
        SettingsView* settings = v->settings();
        ASSERT_NE(settings, nullptr);
        shown(settings);
        ProfilePictureSection* picture = settings->pictureSection();
        EXPECT_TRUE(withinWidth(picture->chooseButton(), picture));
        expectElided(picture->handleText(), "@" + c.handle);
        settings->accept();
    }
}

TEST(Dashboard, TotalsAndRanksUseDigitsOfOneWidth) {
    Dashboard f;
    f.open(false, true);
    DashboardView* v = f.view();
    std::vector<std::pair<std::string, QLabel*>> figures{{"current total", v->currentUserCard()->totalText()},
                                                         {"rank badge", v->currentUserCard()->rankValue()}};
    for (LeaderboardRowView* row : v->leaderboardCard()->rowViews()) {
        figures.push_back({"row total", row->findChild<QLabel*>("total")});
        figures.push_back({"row rank", row->findChild<QLabel*>("rank")});
    }
    for (const auto& [name, label] : figures) {
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(Style::hasTabularDigits(label->font())) << name;
    }
}

TEST(Dashboard, WrappedTextsAreAsTallAsTheirLines) {
    Dashboard f;
    f.open(false);
    shown(f.root.get());
    expectWrappedLabelsFit(f.view());
}

TEST(AppBackground, TintShowsUnderTheWholeColumnInLightAndDark) {
    const QPalette light = QApplication::palette();
    const QPalette dark = darkTestPalette();
    const struct {
        const char* name;
        QPalette palette;
        bool profile;
    } cases[] = {
        {"dashboard, light", light, true},
        {"dashboard, dark", dark, true},
        {"onboarding, light", light, false},
        {"onboarding, dark", dark, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.palette);
        {
            UiFixture f;
            f.start();
            f.state->setDemoMode(false);
            if (c.profile)
                f.state->createProfile("quill");
            f.settle();
            ContentView root(*f.state);
            root.show();
            AppBackground background;
            background.resize(root.size());
            const QImage expected = background.grab().toImage();
            const QImage actual = shown(&root);
            auto* scroll = root.screen()->findChild<QScrollArea*>();
            ASSERT_NE(scroll, nullptr);
            QWidget* column = scroll->widget();
            // Down the column's left margin, where no card covers it.
            int compared = 0;
            for (int y = 0; y < scroll->viewport()->height(); y += 7) {
                const QPoint inColumn(3, y);
                if (column->childAt(inColumn))
                    continue;
                const QPoint p = column->mapTo(&root, inColumn);
                const QColor want = expected.pixelColor(p);
                const QColor got = actual.pixelColor(p);
                EXPECT_LE(std::abs(want.red() - got.red()) + std::abs(want.green() - got.green()) +
                              std::abs(want.blue() - got.blue()),
                          3)
                    << "at " << p.x() << "," << p.y();
                ++compared;
            }
            EXPECT_GT(compared, 20);
        }
    }
    QApplication::setPalette(light);
}

namespace {

// Nothing under `root` is cut or out of reach: wrapped labels are as tall as their lines,
// other labels as wide as their text (names that elide by design aside), buttons keep their
// text, and a column taller than its view can be scrolled.
void expectNothingCutOrHidden(QWidget* root) {
    expectWrappedLabelsFit(root);
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty() || label->wordWrap() ||
            label->property("fullText").isValid() || !label->pixmap().isNull())
            continue;
        EXPECT_GE(label->width(), label->sizeHint().width()) << "cut: " << label->text().toStdString();
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty())
            continue;
        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << "cut: " << button->text().toStdString();
    }
    for (QScrollArea* scroll : root->findChildren<QScrollArea*>()) {
        if (scroll->widget() && scroll->widget()->height() > scroll->viewport()->height()) {
            EXPECT_NE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << "a column that cannot scroll";
        }
    }
}

// Sets the application's font to `factor` times its size for one scope.
struct LargerFont {
    QFont old = QApplication::font();
    explicit LargerFont(qreal factor) {
        QFont larger = old;
        larger.setPixelSize(int(std::lround(QFontInfo(old).pixelSize() * factor)));
        QApplication::setFont(larger);
    }
    ~LargerFont() { QApplication::setFont(old); }
};

} // namespace

// With a 1.25× font the first-start form hid "Demo Mode" below the fold without a scroll bar,
// the leaderboard's breakdown lost the Codex count, the picture note was clipped, and the line
// over the assistants not found ran 3 px past the column.
TEST(Dashboard, AtALargerFontNothingIsCutOrHidden) {
    const LargerFont larger(1.25);
    {
        SCOPED_TRACE("first start");
        UiFixture f;
        f.start();
        ContentView root(*f.state);
        root.show();
        // Once the logs were looked for, the assistants not found fold under one line.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.state->adapterStatuses().empty(); }, 10'000));
        pump();
        shown(&root);
        expectNothingCutOrHidden(&root);
    }
    Dashboard f;
    f.open(false, true); // demo rows: every assistant in each breakdown
    shown(f.root.get());
    {
        SCOPED_TRACE("dashboard");
        expectNothingCutOrHidden(f.root.get());
        for (LeaderboardRowView* row : f.view()->leaderboardCard()->rowViews()) {
            QLabel* summary = row->findChild<QLabel*>("summary");
            ASSERT_NE(summary, nullptr);
            EXPECT_TRUE(summary->text().contains("Codex")) << summary->text().toStdString();
        }
    }
    {
        SCOPED_TRACE("settings");
        click(f.view()->settingsButton());
        pump();
        SettingsView* s = f.view()->settings();
        f.settle();
        shown(s);
        expectNothingCutOrHidden(s);
        click(s->doneButton());
    }
}

// Demo rows ("Wynn Larch", "@tern") and the user's demo total looked like real people and
// real counts.
TEST(Dashboard, EverySampleFigureIsMarked) {
    Dashboard f;
    f.open(false, true);
    shown(f.root.get());
    const auto marks = [&] {
        int rows = 0;
        for (LeaderboardRowView* row : f.view()->leaderboardCard()->rowViews()) {
            QLabel* mark = row->findChild<QLabel*>("sample");
            rows += mark && mark->isVisibleTo(row) && mark->text() == "Sample";
        }
        return rows;
    };
    const size_t demoRows = f.view()->leaderboardCard()->rowViews().size();
    EXPECT_GT(demoRows, 1u);
    EXPECT_EQ(size_t(marks()), demoRows) << "every demo row";
    EXPECT_TRUE(f.view()->currentUserCard()->sampleMark()->isVisibleTo(f.view())) << "and the user's demo total";
    ASSERT_FALSE(f.state->currentMenuBarEntries().empty());
    EXPECT_TRUE(f.state->currentMenuBarEntries()[0].sample) << "and the tray";

    f.state->setDemoMode(false);
    f.settle();
    pump();
    EXPECT_EQ(marks(), 0);
    EXPECT_FALSE(f.view()->currentUserCard()->sampleMark()->isVisibleTo(f.view()));
    EXPECT_FALSE(f.state->currentMenuBarEntries()[0].sample);
}

TEST(Dashboard, InDemoModeOneLineSaysSoAndTurnsItOff) {
    Dashboard f;
    f.open(false, true);
    shown(f.root.get());
    ASSERT_TRUE(f.view()->demoBanner()->isVisibleTo(f.view()));
    EXPECT_NE(findByText<QLabel>(f.view()->demoBanner(), "Demo mode: these figures are samples."), nullptr);
    click(f.view()->demoOffButton());
    EXPECT_FALSE(f.state->demoMode());
    f.settle();
    EXPECT_FALSE(f.view()->demoBanner()->isVisibleTo(f.view()));
    EXPECT_FALSE(f.stored().demoMode);
}

// A hundred throwaway accounts once filled a user's unanswered requests, so that real friends
// could not ask: from a few incoming requests one press declines them all, and declined
// requests stay out of every list.
TEST(FriendsCard, ManyIncomingRequestsAreDeclinedInOnePress) {
    Dashboard f;
    f.open(true);
    QNetworkAccessManager network;
    SyncClient client(&network);
    FriendsCard* card = f.view()->friendsCard();
    std::vector<UserProfile> strangers;
    for (int i = 0; i < 4; ++i) {
        strangers.push_back(await(client.upsertUser(UserProfile::make(QString("stranger%1").arg(i)), f.server->url())));
        if (i + 1 < FriendsCard::declineAllFrom) {
            await(client.sendFriendRequest(strangers.back(), f.state->profile()->inviteCode, f.server->url()));
            await(f.state->registerAndRefresh());
            pump();
            EXPECT_FALSE(card->declineAllButton()->isVisible()) << "not for " << i + 1 << " requests";
        } else {
            await(client.sendFriendRequest(strangers.back(), f.state->profile()->inviteCode, f.server->url()));
        }
    }
    await(f.state->registerAndRefresh());
    pump();
    ASSERT_EQ(card->requestRows().size(), 4u);
    ASSERT_TRUE(card->declineAllButton()->isVisible());
    click(card->declineAllButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->requestRows().empty(); }, 10'000));
    f.settle();
    EXPECT_FALSE(card->declineAllButton()->isVisible());
    for (const UserProfile& stranger : strangers)
        EXPECT_TRUE(await(client.fetchFriends(stranger, f.server->url())).empty()) << "nor in the sender's list";
}

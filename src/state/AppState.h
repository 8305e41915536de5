#pragma once

#include "DocumentSaver.h"
#include "model/AdapterAvailability.h"
#include "model/AppData.h"
#include "model/JoinLink.h"
#include "model/LeaderboardRow.h"
#include "model/TokenAggregate.h"
#include "sources/UsageAdapter.h"
#include "storage/KeychainStore.h"
#include "storage/LocalStore.h"
#include "sync/SyncClient.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QTimer;

namespace burnboard {

qint64 sumOf(const AppTokenMap& breakdown);

// The one object every change passes through. Lives on the main thread; its asynchronous
// operations wait for adapters and the backend off that thread and apply results on it.
// Split by concern: AppState.cpp (construction, derived values), AppStateSettings.cpp,
// AppStateRefresh.cpp, AppStateLeaderboard.cpp, AppStateProfile.cpp, AppStateJoin.cpp.
class AppState : public QObject {
    Q_OBJECT
public:
    using AdapterFactory = std::function<std::vector<std::unique_ptr<UsageAdapter>>(const UsageSourceSettings&)>;
    using Clock = std::function<QDateTime()>;

    struct Seams {
        std::unique_ptr<LocalStore> store;  // default: the XDG data folder
        SyncClient* syncClient = nullptr;   // default: one owned by the state
        AdapterFactory adapters;            // default: Cursor, Claude Code, Codex
        Clock clock;                        // default: the system clock
        std::function<Calendar()> calendar; // default: the user's settings
        // How long a change of the usage events alone may wait to be written: the logs still
        // hold them, and a session being written changes them every few seconds. Any other
        // change, and quitting, writes them at once.
        std::chrono::milliseconds usageSaveDelay{0};
        // A failed upload is tried again after this long, then twice as long each time it
        // fails again, up to the refresh interval; zero tries only at the next refresh.
        std::chrono::milliseconds uploadRetryDelay{15'000};
    };
    static constexpr std::chrono::milliseconds appUsageSaveDelay{60'000};
    explicit AppState(QObject* parent = nullptr);
    explicit AppState(Seams seams, QObject* parent = nullptr);
    ~AppState() override;

    // Observable fields.
    const AppData& data() const { return m_data; }
    Timeframe selectedTimeframe() const { return m_selectedTimeframe; }
    const std::map<CodingApp, AdapterAvailability>& adapterStatuses() const { return m_adapterStatuses; }
    const std::vector<LeaderboardRow>& leaderboardRows() const { return m_leaderboardRows; }
    const QString& syncStatus() const { return m_syncStatus; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::map<CodingApp, bool>& apiKeyConnections() const { return m_apiKeyConnections; }
    // A key for `app` is in the keyring.
    bool hasAPIKey(CodingApp app) const {
        const auto it = m_apiKeyConnections.find(app);
        return it != m_apiKeyConnections.end() && it->second;
    }
    // How each source's last read went: an error stays until a read of that source succeeds.
    struct SourceHealth {
        bool fetched = false; // the last read succeeded
        QString error;        // the last read's failure, shown until one succeeds
    };
    const std::map<CodingApp, SourceHealth>& sourceHealth() const { return m_sourceHealth; }
    // What the status line says after a successful sync: an upload's or a source's failure,
    // or "Synced".
    QString syncedStatus() const;

    // The state file found at start that could not be read (it is set aside at the first save):
    // whatever profile it held is lost to this app, and the user is told so.
    const std::optional<QString>& unreadableStateFile() const { return m_unreadableStateFile; }

    // Derived values.
    const std::optional<UserProfile>& profile() const { return m_data.profile; }
    bool demoMode() const { return m_data.demoMode; }
    const QString& backendURL() const { return m_data.backendURL; }
    // A server was chosen: without one the profile counts on this computer alone.
    bool hasServer() const { return !m_data.backendURL.isEmpty(); }
    // The server said this computer was removed from the profile (on another of its computers):
    // it acts for the profile no more and counts on its own.
    bool computerRemoved() const { return m_data.computerRemoved; }
    static QString computerRemovedStatus();
    // What the app may ask of the server for the profile now: a server, this computer still one
    // of the profile's, and its key read (or none to read).
    bool actsOnServer() const { return hasServer() && !m_data.computerRemoved && !m_computerKeyUnread; }
    // What the status line says of friends' actions without a server.
    static QString friendsNeedAServer();
    const AppSet& enabledApps() const { return m_data.sourceSettings.enabledApps; }
    const AppTextMap& customPaths() const { return m_data.sourceSettings.customPaths; }
    AppTextMap apiAccountEmails() const;
    std::vector<Friend> acceptedFriends() const;
    std::vector<Friend> pendingFriends() const;
    // Requests waiting for the user's answer.
    int incomingRequestCount() const;
    // The incoming requests in `after` that `before` did not hold: each is announced once.
    static std::vector<Friend> newIncomingRequests(const std::vector<Friend>& before, const std::vector<Friend>& after);
    AppTokenMap currentBreakdown() const { return breakdown(m_selectedTimeframe); }
    // This computer's figures with the share of the profile's other computers, as in the user's
    // own row and the tray.
    qint64 currentProfileTotal() const { return sumOf(profileBreakdown(m_selectedTimeframe)); }
    qint64 currentTotal() const;
    std::optional<qint64> currentRank() const;

    // Settings.
    void setDemoMode(bool on);
    bool autoRefresh() const { return m_data.autoRefresh; }
    void setAutoRefresh(bool on);
    void setBackendURL(const QString& url);
    void setAppEnabled(CodingApp app, bool enabled);
    void setCustomPath(const std::optional<QString>& path, CodingApp app);
    void setTimeframe(Timeframe timeframe);
    void saveAPIConnection(CodingApp app, const QString& apiKey, const std::optional<QString>& accountEmail);
    void setAPIAccountEmail(const std::optional<QString>& email, CodingApp app);
    void removeAPIConnection(CodingApp app);
    void refreshAPIKeyConnections();
    void setProfileAvatarDataURL(const std::optional<QString>& dataURL);
    void resetLocalProfile();

    // Refresh and aggregation.
    QCoro::Task<> refreshAll();
    // What is known of the logs before a refresh: without `onlyFiles` anything may have
    // changed; with it, only those log files did (none was added, removed or renamed).
    struct LogChanges {
        std::optional<QStringList> onlyFiles;
        // Both sets of changes: everything if either may be anything.
        LogChanges with(const LogChanges& other) const;
    };
    // The usage and sync steps of a full refresh, started without waiting. Only one runs at
    // a time: requests while one runs make exactly one more follow it, with all their changes.
    void requestRefresh(LogChanges changes = {});
    bool isRequestedRefreshRunning() const { return m_requestedRunning; }
    QCoro::Task<> detectAdapters();
    // Reads the sources and shows what they hold, then uploads it.
    QCoro::Task<> refreshUsage();
    // What the next refreshUsage may assume about the logs; by default anything changed.
    void setNextLogChanges(LogChanges changes) { m_nextLogChanges = std::move(changes); }
    std::vector<TokenUsageEvent> deduplicate(const std::vector<TokenUsageEvent>& events) const;
    static std::vector<TokenUsageEvent> deduplicate(std::vector<TokenUsageEvent>&& events);
    static QString eventKey(const TokenUsageEvent& event);
    AppTokenMap breakdown(Timeframe timeframe) const;
    std::vector<TokenAggregate> aggregatesForSync() const;
    QCoro::Task<> syncAggregates();

    // Leaderboard and menu bar. Friends' figures are the last the server gave in the current
    // period (kept in the document), so nobody drops to 0 while it is away or a request runs.
    static constexpr std::chrono::minutes friendTotalsFreshFor{5};
    void rebuildLeaderboard();
    std::vector<LeaderboardRow> friendRows(Timeframe timeframe) const;
    std::vector<MenuBarEntry> currentMenuBarEntries() const { return menuBarEntries(); }
    std::vector<MenuBarEntry> menuBarEntries() const;
    std::function<void(const std::vector<MenuBarEntry>&)> onMenuBarContentChange;

    // The friend list and the boards alone, without registering or uploading: asked for often
    // while a window is open, and nearly free when nothing changed (the server answers 304).
    // One at a time; a request while one runs is dropped.
    QCoro::Task<> refreshBoards();
    static constexpr std::chrono::seconds boardRefreshWhileOpen{30};

    // One profile on several computers. A code made here (good for ten minutes, once) brings
    // the profile to another computer; none when the server could not make one.
    QCoro::Task<std::optional<TransferCode>> addAnotherComputer();
    // Without a profile: takes the profile the code brings from the backend chosen. Tells
    // whether it did; the status line says why not.
    QCoro::Task<bool> useProfileWithCode(QString code);
    // This profile's computers, as the server last listed them.
    const std::vector<ProfileComputer>& computers() const { return m_computers; }
    QCoro::Task<> refreshComputers();
    QCoro::Task<> renameComputer(QUuid computer, QString name);
    // Its totals leave the boards and its later uploads are refused.
    QCoro::Task<> removeComputer(QUuid computer);
    // What this computer sends with its totals.
    ThisComputer thisComputer() const;
    // Said once after the profile was brought back from the keyring, for a notification.
    const std::optional<QString>& restoredProfileNotice() const { return m_restoredProfileNotice; }

    // Profile, registration and friends.
    void createProfile(const QString& handle);
    // The handle the user asked for when the server had it taken and gave the profile another;
    // said in the dashboard until the user changes the handle or keeps the one given.
    const std::optional<QString>& takenHandle() const { return m_takenHandle; }
    // Another handle for the profile, for friends on this server too.
    void changeHandle(const QString& handle);
    void keepGivenHandle();
    QCoro::Task<> registerAndRefresh();
    // A handle, a code, or an invite link for this server; tells whether the server took it.
    QCoro::Task<bool> sendFriendRequest(QString handleOrInviteCode);
    QCoro::Task<> respondToRequest(Friend person, FriendRequestStatus status);
    // Ends a friendship, or withdraws a request sent, on the server for both sides.
    QCoro::Task<> removeFriend(Friend person);
    // Declines every incoming request at once: a flood of them from strangers is one press.
    QCoro::Task<> declineAllRequests();
    static QString normalizeHandle(const QString& handle);
    static UserProfile mergeLocalProfile(const UserProfile& local, const UserProfile& backend);
    // Replaces the friend list; then saves, notifies and rebuilds the board, unless the caller
    // fetches the boards next and rebuilds once they are in (so a new friend never shows 0
    // in between).
    enum class Rebuild { now, byCaller };
    void applySyncedFriends(const std::vector<SyncedFriend>& friends, Rebuild rebuild = Rebuild::now);

    // Invitations (invite links). Without a profile, an opened link waits here until
    // createProfile, which then registers on the link's server and sends the request.
    struct PendingJoin {
        JoinLink link;
        std::optional<QString> inviter; // the inviter's handle, once the server named it
        QString problem;                // why the invitation cannot be used, when known
        // Why the server has not answered (unreachable, or an error of its own); empty while
        // the question is on its way or once it answered.
        QString unanswered;
        // The user wants this server although it has not answered.
        bool confirmed = false;
        // Profile creation may move to this server: it answered, or the user said so.
        bool usable() const { return problem.isEmpty() && (inviter || confirmed); }
    };
    const std::optional<PendingJoin>& pendingJoin() const { return m_pendingJoin; }
    // Remembers the invitation and asks its server who gave it out.
    QCoro::Task<> openJoinLink(JoinLink link);
    void clearPendingJoin();
    // The user wants the invitation's server even though it has not answered.
    void confirmPendingJoin();
    // With a profile, once the user agreed: moves to the link's server when it is another one
    // (registering there), then sends the friend request with the link's code.
    // `agreed` is what the user was asked; a server switch needs askToSwitch.
    QCoro::Task<> joinFriend(JoinLink link, JoinStep agreed);

    // Starts `job` now, on the main thread, without waiting for it; it counts in runningJobs
    // until it ends (views start their asynchronous operations through this).
    void startJob(std::function<QCoro::Task<>()> job);

    // Jobs still running (tests wait for none).
    int runningJobs() const { return m_runningJobs; }
    // A save of the document is being written or waits to be.
    bool isSaving() const { return m_saver->isSaving(); }

signals:
    void dataChanged();
    void selectedTimeframeChanged();
    void adapterStatusesChanged();
    void leaderboardRowsChanged();
    void syncStatusChanged();
    void isRefreshingChanged();
    void apiKeyConnectionsChanged();
    void sourceHealthChanged();
    void jobsFinished();
    void pendingJoinChanged();
    // Requests from people that arrived since the friend list was last replaced.
    void incomingRequestsArrived(const std::vector<burnboard::Friend>& people);
    void computersChanged();
    void takenHandleChanged();
    // The user typed an invite link into a view: it opens as one from the desktop does.
    void linkEntered(const QString& text);
    // The user asked to host a board on this computer, or to stop hosting it.
    void hostBoardRequested();
    void stopHostingRequested();

private:
    void saveAndRefreshMenuTitle();
    void ensureDeviceId();
    // The keyring's copy of the profile follows the document's. Written only when it changed;
    // with Unlock::wait a locked keyring keeps it due until it is unlocked.
    void keepProfileInKeyring(Unlock unlock = Unlock::wait);
    // The keyring was locked or unlocked: what waited for it goes on.
    void keyringChanged();
    // No profile in the document, one in the keyring: the document was lost or set aside.
    void restoreProfileFromKeyring();
    // This computer's key for the profile, from the keyring's copy, without asking to unlock:
    // a locked keyring leaves it unread until it opens.
    void readComputerKey();
    enum class KeyReady { ready, waiting, none };
    // Makes the key of a profile that has none and keeps it in the keyring before the server
    // hears of it: `waiting` while the keyring is locked, `none` without a keyring at all (the
    // profile is then served as before keys).
    KeyReady ensureComputerKey(Unlock unlock);
    // The client sends the key for the server chosen now with every request for the profile,
    // and none to a server this computer has no key for.
    void applyComputerKey();
    std::optional<QString> currentComputerKey() const;
    // The keys of a keyring copy that is this profile's on this computer.
    void takeKeysFrom(const ProfileSecret::Kept& kept);
    // A server's answer that this computer was removed: it stops acting for the profile.
    void noteRemoval(const Error& error);
    void setComputers(std::vector<ProfileComputer> computers);
    // The profile of this generation is still the state's (not reset or created anew meanwhile).
    bool isCurrentProfile(quint64 generation) const;
    // refreshUsage without the upload.
    QCoro::Task<> refreshLocalUsage(bool endRefreshing);
    // registerAndRefresh as a job of its own; one at a time, and one more if asked meanwhile.
    void syncInBackground();
    // registerAndRefresh, telling whether the backend took the profile.
    QCoro::Task<bool> registerProfile();
    QCoro::Task<> registerAndRequest(QString inviteCode);
    void setSyncStatus(const QString& status);
    void setSourceHealth(CodingApp app, SourceHealth health);
    void setRefreshing(bool refreshing);
    void setLeaderboardRows(std::vector<LeaderboardRow> rows);
    // The board kept for `timeframe`, when it is this profile's on this server and this period's.
    const KeptBoard* keptBoard(Timeframe timeframe) const;
    // Fetches the boards of the selected timeframe and of Today and keeps each as it comes.
    // Tells whether the friends' figures changed; nothing when `stillCurrent` says the
    // answers came for a profile or server that is gone.
    QCoro::Task<std::optional<bool>> fetchAndKeepBoards(UserProfile viewer, QString backendURL,
                                                        std::function<bool()> stillCurrent);
    // Keeps the share of the profile's other computers from the server's row of the user;
    // tells whether it changed.
    bool noteOtherComputers(Timeframe timeframe, const std::vector<LeaderboardRow>& rows);
    // This computer's figures with the other computers' last known share.
    AppTokenMap profileBreakdown(Timeframe timeframe) const;
    // The server's list differs from the stored one in anything but the time it was stored.
    bool friendsDiffer(const std::vector<SyncedFriend>& friends) const;
    // Tells whether the friends' figures changed (the time of the fetch aside).
    bool keepBoard(Timeframe timeframe, const std::vector<LeaderboardRow>& rows, const UserProfile& viewer,
                   const QString& backendURL);
    // The status line holds what a friend action said (which the friend list can outdate).
    static bool isFriendActionStatus(const QString& status);
    // Starts `job` after the current operation returns, without waiting for it.
    void followUp(std::function<QCoro::Task<>()> job);
    // Schedules the next try of a failed upload.
    void retryUploadLater();
    QDateTime now() const { return m_clock(); }
    Calendar calendar() const { return m_calendar(); }
    QDateTime start(Timeframe timeframe) const { return startDate(timeframe, now(), calendar()); }
    std::vector<std::unique_ptr<UsageAdapter>> makeAdapters() const;
    // A changed setting starts the next read from scratch.
    void forgetWhatWasRead();

    std::unique_ptr<LocalStore> m_store;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<SyncClient> m_ownedSyncClient;
    SyncClient* m_syncClient;
    AdapterFactory m_adapterFactory;
    mutable std::map<CodingApp, std::shared_ptr<class LogReadCache>> m_readCaches;
    Clock m_clock;
    std::function<Calendar()> m_calendar;

    AppData m_data;
    Timeframe m_selectedTimeframe = Timeframe::today;
    std::map<CodingApp, AdapterAvailability> m_adapterStatuses;
    quint64 m_detections = 0; // detections begun: only the latest one's answer is kept
    std::vector<LeaderboardRow> m_leaderboardRows;
    QString m_syncStatus = QStringLiteral("Local only");
    std::optional<PendingJoin> m_pendingJoin;
    std::optional<QString> m_unreadableStateFile;
    std::optional<QString> m_restoredProfileNotice;
    // The copy of the profile waits for the keyring to be unlocked; when it was last found locked.
    bool m_keyringWriteDue = false;
    // A source's key waits for the keyring to be unlocked.
    bool m_keyWaitsForKeyring = false;
    std::optional<QDateTime> m_keyringFoundLocked;
    // This computer's key for each server it joined; sent to that server only.
    std::map<QString, QString> m_computerKeys;
    // The key is in a keyring that was locked when it was to be read.
    bool m_computerKeyUnread = false;
    // Registration waits for the keyring to open, to read or keep the key.
    bool m_registrationWaitsForKeyring = false;
    std::vector<ProfileComputer> m_computers;
    // Per timeframe, what the profile's other computers add (from the last board), with the
    // start of the period it is of.
    std::map<Timeframe, std::pair<QDateTime, AppTokenMap>> m_otherComputers;
    // Why the last upload failed, until one succeeds.
    QString m_uploadProblem;
    // The invite code of a join whose registration has not yet succeeded.
    std::optional<QString> m_inviteToSend;
    std::optional<QString> m_takenHandle;
    bool m_isRefreshing = false;
    std::map<CodingApp, bool> m_apiKeyConnections;
    std::map<CodingApp, SourceHealth> m_sourceHealth;
    int m_runningJobs = 0;
    quint64 m_profileGeneration = 0;
    bool m_requestedRunning = false;
    bool m_boardsRunning = false;
    bool m_syncRunning = false;
    bool m_syncAgain = false;
    std::optional<LogChanges> m_requestedNext;
    LogChanges m_nextLogChanges;
    DocumentSaver* m_saver;
    // A failed upload is tried again sooner than the next refresh, less often each time.
    QTimer* m_uploadRetry;
    std::chrono::milliseconds m_firstUploadRetry;
    std::chrono::milliseconds m_nextUploadRetry;
    // What the server last accepted from this profile, and where: unchanged totals are not
    // sent again.
    struct Uploaded {
        UserProfile profile;
        QString backendURL;
        std::vector<TokenAggregate> aggregates;
        bool operator==(const Uploaded&) const = default;
    };
    std::optional<Uploaded> m_uploaded;
    std::map<quint64, Uploaded> m_uploads; // in flight, by serial
    quint64 m_uploadSerial = 0;
    // The serial of a new upload, or 0 when the server already has these totals.
    quint64 startUpload();
    void finishUpload(quint64 serial, bool accepted);
};

} // namespace burnboard

#pragma once

#include "SyncError.h"
#include "WireRecords.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QNetworkRequest>

#include <chrono>
#include <optional>
#include <unordered_map>

class QNetworkAccessManager;

namespace burnboard {

// The app's only client of its leaderboard backend. The backend URL comes with every call, so
// a changed setting applies to the next request; what it keeps is each profile's computer key
// (sent with every request for that profile) and the answers it may ask about again.
class SyncClient {
public:
    // `network` must outlive the client and live on the calling thread; null makes one.
    explicit SyncClient(QNetworkAccessManager* network = nullptr,
                        std::chrono::milliseconds transferTimeout = std::chrono::seconds(60));
    ~SyncClient();
    SyncClient(const SyncClient&) = delete;
    SyncClient& operator=(const SyncClient&) = delete;

    // This computer's key for a profile. Without one, registering a profile makes one when
    // `makesKeys` (tests); the app gives its own first, kept before the server hears of it.
    void setComputerKey(const QUuid& user, const ComputerKey& key);
    std::optional<ComputerKey> computerKey(const QUuid& user) const;
    void forgetComputerKey(const QUuid& user);
    void setMakesKeys(bool makes) { m_makesKeys = makes; }

    // `keepPicture`: the server keeps the picture it has (see wire::upsertUserRequest).
    // The key goes along, so that a new profile's first computer, or one of a profile from
    // before keys, has it taken; `deviceName` names the computer then.
    QCoro::Task<UserProfile> upsertUser(UserProfile profile, QString backendURL, bool keepPicture = false,
                                        QString deviceName = {});
    QCoro::Task<std::vector<SyncedFriend>> sendFriendRequest(UserProfile profile, QString handleOrInviteCode,
                                                             QString backendURL);
    QCoro::Task<std::vector<SyncedFriend>> respondToRequest(UserProfile profile, QUuid friendId,
                                                            FriendRequestStatus status, QString backendURL);
    // Ends a friendship, or withdraws a request sent, for both sides.
    QCoro::Task<std::vector<SyncedFriend>> removeFriend(UserProfile profile, QUuid friendId, QString backendURL);
    // Every request waiting for the user, declined at once.
    QCoro::Task<std::vector<SyncedFriend>> declineAllRequests(UserProfile profile, QString backendURL);
    QCoro::Task<std::vector<SyncedFriend>> fetchFriends(UserProfile profile, QString backendURL);
    // `computer` names this computer among the profile's; without it, the profile's only one.
    QCoro::Task<> uploadAggregates(UserProfile profile, std::vector<TokenAggregate> aggregates, QString backendURL,
                                   std::optional<ThisComputer> computer = std::nullopt);
    // One profile on several computers: a code made here brings it to another computer.
    QCoro::Task<TransferCode> createTransferCode(UserProfile profile, QString backendURL);
    // The new computer's key goes along; without one, one is made when `makesKeys`.
    QCoro::Task<UserProfile> redeemTransferCode(QString code, QString backendURL,
                                                std::optional<ComputerKey> key = std::nullopt, QString deviceName = {});
    QCoro::Task<std::vector<ProfileComputer>> fetchComputers(UserProfile profile, QString backendURL);
    QCoro::Task<std::vector<ProfileComputer>> renameComputer(UserProfile profile, QUuid computer, QString name,
                                                             QString backendURL);
    QCoro::Task<std::vector<ProfileComputer>> removeComputer(UserProfile profile, QUuid computer, QString backendURL);
    QCoro::Task<std::vector<LeaderboardRow>> fetchLeaderboard(UserProfile profile, Timeframe timeframe,
                                                              QString backendURL);
    // Who gave out `inviteCode`, for "Joining @handle on …"; needs no profile.
    QCoro::Task<QString> inviterHandle(QString inviteCode, QString backendURL);

    // Transport, public for tests. `request` throws SyncError::invalidURL.
    QNetworkRequest request(const QString& path, const QString& backendURL) const;
    // Validated response bodies; throw SyncError or DecodingError.
    // `user`: the profile whose computer key goes along, if this client has one.
    QCoro::Task<QByteArray> post(QString path, QString backendURL, QJsonObject body, QUuid user = {});
    QCoro::Task<QByteArray> get(QString path, QString backendURL, QUuid user = {});
    static void validate(std::optional<int> statusCode, const QByteArray& data);
    static std::optional<QString> serverErrorMessage(const QByteArray& data);
    // The body as JSON; an empty or malformed body is a DecodingError.
    static QJsonValue decode(const QByteArray& data);

    static QString friendsPath(const UserProfile& profile);
    static QString leaderboardPath(const UserProfile& profile, Timeframe timeframe);

private:
    struct Answer {
        std::optional<int> status;
        QByteArray data;
        QByteArray etag;
    };
    QCoro::Task<Answer> exchange(QNetworkRequest request, QByteArray method, QByteArray body);
    QCoro::Task<QByteArray> send(QNetworkRequest request, QByteArray method, QByteArray body);

    // The last answer to each GET that carried a tag: asked for again with it, the server
    // answers 304 without a body when nothing changed.
    struct Tagged {
        QByteArray etag, data;
    };
    std::unordered_map<QString, Tagged> m_tagged;
    QHash<QUuid, ComputerKey> m_keys;
    bool m_makesKeys = true;
    void authorize(QNetworkRequest& request, const QUuid& user) const;
    static constexpr size_t maxTagged = 64;

    QNetworkAccessManager* m_network;
    bool m_ownsNetwork;
    std::chrono::milliseconds m_transferTimeout;
};

} // namespace burnboard

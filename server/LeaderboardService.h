#pragma once

#include "BoardCache.h"
#include "ClientError.h"
#include "Database.h"
#include "DatabasePool.h"
#include "Limits.h"
#include "RateLimiter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace burnboard::server {

// What the leaderboard backend does, apart from HTTP. Users are known only by their id, so
// ids are credentials: other users' ids never leave the server, only per-viewer aliases.
class LeaderboardService {
public:
    // `database` is a SQLite file or a PostgreSQL URI (see Database::open).
    explicit LeaderboardService(const std::string& database, Limits limits = {}, std::function<qint64()> clock = {});

    // `client` is the caller's address, for the per-address limits. `key` is the key of the
    // computer a request comes from: everything done for a profile needs one of its computers'
    // keys, but for a profile from before keys that none of its computers took one for yet.
    // A new profile's first computer, and a computer of a profile from before keys, give
    // their key in the body ("computerKey", with their "deviceId").
    QJsonObject upsertUser(const QJsonValue& body, const std::string& client = {}, const QString& key = {});
    QJsonArray sendFriendRequest(const QJsonValue& body, const std::string& client = {}, const QString& key = {});
    QJsonArray respondToRequest(const QJsonValue& body, const QString& key = {});
    // Ends a friendship, or withdraws a request the user sent, for both sides.
    // Every request still waiting for the user, declined at once: a flood of them from throwaway
    // accounts cleared in one step, so that real friends can ask again.
    QJsonArray declineAllRequests(const QJsonValue& body, const QString& key = {});
    QJsonArray removeFriend(const QJsonValue& body, const QString& key = {});
    QJsonArray friends(const QString& userId, const QString& key = {});
    QJsonObject uploadAggregates(const QJsonValue& body, const QString& key = {});
    // The answer's JSON text and its tag. Boards are kept until a write or until the first of
    // their figures stops counting, whichever comes first.
    Board leaderboard(const QString& userId, const QString& timeframe, const QString& key = {});
    // Boards built (not taken from the cache) since start.
    std::uint64_t boardsBuilt() const { return m_boardsBuilt.load(); }

    // One profile on several computers. A code brings the profile to another computer: made by
    // one of its computers, good for ten minutes and once; redeeming answers the profile and
    // takes the new computer's key.
    QJsonObject createTransferCode(const QJsonValue& body, const QString& key = {});
    QJsonObject redeemTransferCode(const QJsonValue& body, const std::string& client = {});
    // The profile's computers; renaming and removing one answer the list after. The asking
    // computer appears under its own id, the others under ids only this profile can use.
    QJsonArray devices(const QString& userId, const QString& key = {});
    QJsonArray renameDevice(const QJsonValue& body, const QString& key = {});
    QJsonArray removeDevice(const QJsonValue& body, const QString& key = {});
    static constexpr qint64 transferCodeSeconds = 600;

    // The handle of the user who gave out `code`, for the join page; nothing for an unknown code.
    // Throws ClientError 429 when `client` looked up too many.
    std::optional<QString> inviterHandle(const QString& code, const std::string& client = {});

    // The id a viewer sees for another user: stable, and useless to anyone else.
    QString alias(const QString& viewerId, const QString& otherId) const;

private:
    using Lease = DatabasePool::Lease;
    Lease lease() { return m_pool.lease(); }

    QJsonArray friendList(Database& db, const QString& userId);
    void requireUser(Database& db, const QString& userId);
    // The computer a request for `user` comes from, named by its key: its id, or empty for a
    // profile from before keys that none of its computers has taken one for. Throws 404 for
    // an unknown user, 403 for a key of no computer of the profile (a removed one), and 401
    // for a request without a key where one is needed.
    std::string actingComputer(Database& db, const QString& user, const QString& key);
    // The computer `given` names in the profile: its own id, or the id the profile's list shows.
    std::optional<std::string> deviceNamed(Database& db, const QString& user, const QString& given);
    QString deviceAlias(const QString& user, const std::string& device) const;
    // The refusals of a computer the profile removed, and of one more than it may have.
    static ClientError computerRemoved();
    ClientError tooManyComputers() const;
    bool takeOfferedKey(Database& db, const QString& user, const QString& device, const QString& name,
                        const QString& offered);
    void requireRoomForFriends(Database& db, const std::array<std::string, 2>& pair);
    QString uniqueHandle(Database& db, const QString& wanted, const QString& userId);
    QString uniqueInviteCode(Database& db, const QString& wanted, const QString& userId);

    // Whose boards a write changes: every board, unless `users` names whose (with the boards of
    // their accepted friends when `theirFriends`: a handle, a picture or totals they show).
    struct Stale {
        std::vector<QString> users;
        bool theirFriends = false;
    };
    // Runs `body` in a write transaction; cached boards are outdated once it has committed,
    // never before, so a read in between cannot cache old data as new. The body may fill in
    // `stale` (whom a request names, say) before it returns.
    template <typename Body>
    auto write(Database& db, Body&& body, const std::string& lockKey = {}, const Stale* stale = nullptr) {
        struct Bump {
            LeaderboardService* service;
            Database& db;
            const Stale* stale;
            bool changed = true;
            ~Bump() {
                if (changed)
                    service->boardsChanged(db, stale);
            }
        } bump{this, db, stale};
        try {
            if (lockKey.empty())
                return db.transaction(std::forward<Body>(body));
            return db.transactionFor(lockKey, std::forward<Body>(body));
        } catch (const ClientError&) {
            bump.changed = false; // refused, so rolled back: no board changed
            throw;
        } catch (...) {
            bump.stale = nullptr; // it may have committed, whatever it had noted
            throw;
        }
    }
    // As write, for a body that tells whether it changed anything: an upload of the totals a
    // user already has outdates no board.
    // `user` is the one whose figures it changes: only the boards that show them go stale.
    template <typename Body> void writeChanges(Database& db, Body&& body, const QString& user) {
        bool changed = true;
        try {
            changed = db.transaction(std::forward<Body>(body));
        } catch (const ClientError&) {
            throw;
        } catch (...) {
            boardsChanged(db); // it may have committed
            throw;
        }
        const Stale stale{{user}, true};
        if (changed)
            boardsChanged(db, &stale);
    }
    // Boards change with every write, on this server or on any other sharing the database.
    // Told whose boards a write changed, on a database no other server writes: only theirs.
    void boardsChanged(Database& db, const Stale* stale = nullptr) noexcept;
    std::uint64_t boardGeneration(Database& db, const QString& viewer);

    // How long a board is kept at most. One SQLite server sees every write, so its boards live
    // until a write or their first period's end (an hour at most, which also bounds how long a
    // clock jump goes unseen). A server sharing PostgreSQL learns of another's write from the
    // write count, which a connection lost just after the commit never advances: five seconds.
    static constexpr qint64 boardCacheSeconds = 3600;
    static constexpr qint64 sharedBoardCacheSeconds = 5;
    qint64 m_boardCacheSeconds = boardCacheSeconds;
    std::atomic<std::uint64_t> m_generation{0};
    // Writes that changed boards of one viewer each; a board's generation adds its viewer's.
    std::mutex m_viewerMutex;
    std::unordered_map<QString, std::uint64_t> m_viewerGenerations;
    BoardCache m_boards;
    // A board is built by one request at a time; the others asking for it wait and take what
    // it built. Boards share these locks by a hash of their key.
    std::array<std::mutex, 64> m_boardBuilds;
    std::atomic<std::uint64_t> m_boardsBuilt{0};
    Limits m_limits;
    RateLimiter m_accounts;
    RateLimiter m_accountsInAll;
    RateLimiter m_requests;
    RateLimiter m_redeems;
    RateLimiter m_inviteLookups;

    QByteArray m_secret;
    std::function<qint64()> m_clock; // seconds since the epoch
    DatabasePool m_pool;
};

} // namespace burnboard::server

#pragma once

#include "Database.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Every query the leaderboard makes, the same on both engines; the rest of the server
// decides, and never sees SQL. Text is UTF-8, times are seconds since the epoch.
namespace burnboard::server::queries {

std::optional<std::string> setting(Database& db, const std::string& key);
void addSetting(Database& db, const std::string& key, const std::string& value);

// A count that grows with every committed write, on any server sharing the database.
std::uint64_t writeCount(Database& db);
void countWrite(Database& db); // after the commit

bool userExists(Database& db, const std::string& id);
// True when another user than `id` has the handle key, or the code as invite code.
bool handleTaken(Database& db, const std::string& key, const std::string& code, const std::string& id);
// True when another user than `id` has a handle with this confusable skeleton.
bool skeletonTaken(Database& db, const std::string& skeleton, const std::string& id);
// Every user, oldest first: id, handle, handle key.
std::vector<std::array<std::string, 3>> usersByAge(Database& db);
void setHandleKeys(Database& db, const std::string& id, const std::string& key, const std::string& skeleton);
// Users whose invite code, in the handles' form, is another user's handle key.
std::vector<std::string> usersWhoseCodeIsAHandle(Database& db);
void setInviteCode(Database& db, const std::string& id, const std::string& code);
// True when another user than `id` has the invite code, or the handle key.
bool inviteCodeTaken(Database& db, const std::string& code, const std::string& key, const std::string& id);
std::optional<std::int64_t> userCreatedAt(Database& db, const std::string& id);

struct User {
    std::string id, handle, handleKey, handleSkeleton, inviteCode;
    std::optional<std::string> avatar;
    std::int64_t createdAt = 0;
};
void addUser(Database& db, const User& user);
void updateUser(Database& db, const User& user); // all but the creation time
std::optional<std::string> handleWithInviteCode(Database& db, const std::string& code);
// The user whose handle key or invite code this is; the code wins, then the older user.
std::optional<std::string> userNamed(Database& db, const std::string& key, const std::string& code);

std::optional<std::string> requestStatus(Database& db, const std::string& from, const std::string& to);
void setRequestStatus(Database& db, const std::string& from, const std::string& to, const std::string& status);
std::int64_t pendingRequestsTo(Database& db, const std::string& to);
// Declines every request still waiting for `to`; how many there were.
std::int64_t declinePendingTo(Database& db, const std::string& to);
// Accepted friendships of `id`, either way.
std::int64_t friendCount(Database& db, const std::string& id);
// Nothing when that request exists already.
void addRequest(Database& db, const std::string& from, const std::string& to, const std::string& status,
                std::int64_t createdAt);
std::vector<std::string> pendingSendersTo(Database& db, const std::string& to);

// Each request `id` sent or received, oldest first, with the other user.
struct Friend {
    bool outbound;
    std::string status, id, handle, inviteCode;
    std::optional<std::string> avatar;
};
// Everyone `id` has a relation with, except those who declined `id`'s request: a refusal is
// not shown back to the one refused.
std::vector<Friend> friendsOf(Database& db, const std::string& id);
// Ends the relation between the two users, whichever of them asked.
void removeRequest(Database& db, const std::string& a, const std::string& b);

// The ids of the user's accepted friends.
std::vector<std::string> acceptedFriends(Database& db, const std::string& user);

// Keeps at most `perComputer` assistants for the computer and `perProfile` for the whole
// profile, those whose latest figures are newest.
void pruneAssistants(Database& db, const std::string& user, const std::string& device, std::int64_t perComputer,
                     std::int64_t perProfile);

// False when the aggregate was already so. `device` is empty for a profile's only computer of
// the versions before several.
bool putAggregate(Database& db, const std::string& user, const std::string& device, const std::string& app,
                  const std::string& timeframe, std::int64_t periodStart, std::int64_t tokens);

// The user first, then their accepted friends, each with their aggregates of `timeframe` that
// started after `after`: one call per member without aggregates (app empty) or per aggregate,
// one per computer (an assistant may come several times for a member).
struct BoardRow {
    const std::string& id;
    const std::string& handle;
    const std::optional<std::string>& avatar;
    const std::optional<std::string>& app;
    std::int64_t tokens, periodStart;
};
void boardOf(Database& db, const std::string& id, const std::string& timeframe, std::int64_t after,
             const std::function<void(const BoardRow&)>& row);

} // namespace burnboard::server::queries

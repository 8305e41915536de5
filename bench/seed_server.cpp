// Fills a leaderboard database with USERS users, each with a small picture, 10 accepted
// friends and a current aggregate per assistant and timeframe, and prints the user ids.
// Usage: seed_server DB USERS > ids.txt
#include "LeaderboardService.h"
#include "model/JsonFields.h"

#include <QDateTime>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace burnboard;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DB USERS\n", argv[0]);
        return 2;
    }
    const int users = std::atoi(argv[2]);
    { server::LeaderboardService schema(argv[1]); } // creates the tables and the alias key
    const auto connection = server::Database::open(argv[1]);
    server::Database& db = *connection;
    std::vector<std::string> ids;
    for (int i = 0; i < users; ++i)
        ids.push_back(json::uuidText(QUuid::createUuid()).toStdString());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A thumbnail of a typical size, so boards weigh what real ones do.
    const std::string avatar = "data:image/jpeg;base64," + std::string(6 * 1024, 'A');
    db.transaction([&] {
        for (int i = 0; i < users; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "Z%07d", i);
            for (char* c = code; *c; ++c)
                *c = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"[(*c) % 32];
            db.cached("INSERT INTO users(id, handle, handle_key, invite_code, avatar, created_at) VALUES(?,?,?,?,?,?)")
                .bind(1, ids[i]).bind(2, "user" + std::to_string(i)).bind(3, "user" + std::to_string(i))
                .bind(4, std::string(code) + std::to_string(i)).bind(5, avatar).bind(6, now).run();
            for (const char* app : {"Cursor", "Claude Code", "Codex"})
                for (const char* timeframe : {"Today", "Week", "Month"})
                    db.cached("INSERT INTO aggregates(user_id, app, timeframe, period_start, tokens) VALUES(?,?,?,?,?)")
                        .bind(1, ids[i]).bind(2, std::string(app)).bind(3, std::string(timeframe)).bind(4, now - 3600)
                        .bind(5, std::int64_t(1000 + i)).run();
        }
        // Ten friends each: five requests sent, five received.
        for (int i = 0; i < users; ++i)
            for (int k = 1; k <= 5; ++k)
                db.cached("INSERT INTO requests(from_id, to_id, status, created_at) VALUES(?,?,'accepted',?) "
                          "ON CONFLICT DO NOTHING")
                    .bind(1, ids[i]).bind(2, ids[(i + k) % users]).bind(3, now).run();
    });
    for (const auto& id : ids)
        std::printf("%s\n", id.c_str());
    return 0;
}

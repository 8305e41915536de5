// Feeds arbitrary bytes to the readers of running totals: as a Droid session's settings, as
// the first line of an older Goose session, and as a Zed thread's compressed data (raw, and
// the bytes compressed as Zed would). One cache throughout, as a refresh keeps between reads.
#include "logs/LogReadCache.h"
#include "logs/RunningTotalReader.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>
#include <zstd.h>

#include <cstdlib>
#include <string>

namespace {

bool write(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool zedRow(const QString& path, const std::string& type, const std::string& data, int serial) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS threads (id TEXT PRIMARY KEY, summary TEXT, updated_at TEXT, data_type "
                 "TEXT, data BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO threads VALUES ('t', 't', ?1, ?2, ?3)", -1, &statement, nullptr);
    // A new update time each input, so the row is read every time.
    const std::string updated =
        "2026-12-15T10:00:" + std::to_string(10 + serial % 50) + "." + std::to_string(100 + serial % 900) + "+00:00";
    sqlite3_bind_text(statement, 1, updated.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, type.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(statement, 3, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    const bool ok = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace burnboard;
    static const QString folder = [] {
        char shared[] = "/dev/shm/burnboard-running-fuzz-XXXXXX";
        char temporary[] = "/tmp/burnboard-running-fuzz-XXXXXX";
        const char* made = mkdtemp(shared);
        return QString::fromLocal8Bit(made ? made : mkdtemp(temporary));
    }();
    static LogReadCache caches[3];
    static int serial = 0;
    if (size < 1)
        return 0;
    const QByteArray content(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QDateTime since(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC);
    std::vector<TokenUsageEvent> events;
    switch (data[0] % 4) {
    case 0:
        QDir().mkpath(folder + "/droid/p");
        if (!write(folder + "/droid/p/s.settings.json", content))
            return 0;
        events = RunningTotalReader(CodingApp::factoryDroid, "d").events(since, {folder + "/droid"}, &caches[0]);
        break;
    case 1:
        QDir().mkpath(folder + "/goose");
        if (!write(folder + "/goose/20261215_1.jsonl", content))
            return 0;
        events = RunningTotalReader(CodingApp::goose, "g").events(since, {folder + "/goose"}, &caches[1]);
        break;
    default: {
        std::string blob(content.constData(), static_cast<size_t>(content.size()));
        if (data[0] % 4 == 3) {
            std::string packed(ZSTD_compressBound(blob.size()), '\0');
            packed.resize(ZSTD_compress(packed.data(), packed.size(), blob.data(), blob.size(), 3));
            blob = std::move(packed);
        }
        if (!zedRow(folder + "/threads.db", "zstd", blob, ++serial))
            return 0;
        events = RunningTotalReader(CodingApp::zed, "z").events(since, {folder + "/threads.db"}, &caches[2]);
    }
    }
    for (const TokenUsageEvent& event : events) {
        if (event.tokens < 1)
            __builtin_trap(); // only positive figures become events
    }
    return 0;
}

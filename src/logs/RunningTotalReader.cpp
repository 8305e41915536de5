#include "RunningTotalReader.h"

#include "AssistantLogReader.h"
#include "LogReadCache.h"
#include "LogValues.h"
#include "ReadOnlyDatabase.h"
#include "ResponseUsage.h"
#include "model/DecimalText.h"

#include <QDir>
#include <QFile>

#include <simdjson.h>
#include <zstd.h>

#include <sys/stat.h>

#include <map>
#include <set>

namespace burnboard {

namespace {

using logvalues::counter;
using simdjson::dom::object;

// What one read of a store found.
struct StoreRead {
    // Every session the store holds was listed: a session not among them is gone.
    bool complete = false;
    std::set<QString> present;
    std::vector<SessionFigure> figures;
    // Calls a store itemises, apart from the running totals: counted as they are.
    struct Call {
        std::int64_t id = 0;
        std::int64_t msecs = 0;
        std::int64_t tokens = 0;
    };
    std::vector<Call> calls;
};

struct FileTime {
    std::int64_t nsecs = -1;
    std::int64_t size = 0;
    bool directory = false;
};

FileTime fileTime(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, st.st_size,
            S_ISDIR(st.st_mode)};
}

// A thread's JSON is kept whole; one beyond this is not a thread.
constexpr std::int64_t largestDocument = 64LL * 1024 * 1024;

bool readFile(const std::string& path, std::string& bytes, std::int64_t most) {
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly) || file.size() > most)
        return false;
    const QByteArray content = file.readAll();
    bytes.assign(content.constData(), static_cast<size_t>(content.size()));
    return true;
}

// --- Factory Droid: <sessions>/[<folder per working directory>/]<id>.settings.json, one
// object rewritten whole, its `tokenUsage` the session's running total.

constexpr std::string_view droidSuffix = ".settings.json";

// Input leaves the cache reads and writes out, as Anthropic's figures do.
std::int64_t droidTokens(object root) {
    object usage;
    if (root["tokenUsage"].get_object().get(usage) != simdjson::SUCCESS)
        return 0;
    std::int64_t sum = 0;
    for (std::string_view key : {"inputTokens", "outputTokens", "cacheCreationTokens", "cacheReadTokens"})
        sum = saturatingAdd(sum, counter(usage, key));
    return sum;
}

StoreRead readDroid(const std::string& folder, const QString& store, const RunningTotals& known,
                    std::vector<std::string>* listed) {
    StoreRead read;
    // The newest file of each session: an older release kept them at the top.
    std::map<QString, std::pair<std::string, FileTime>> newest;
    const auto look = [&](const QString& dir) {
        const QStringList names = QDir(dir).entryList({QStringLiteral("*.settings.json")}, QDir::Files);
        for (const QString& name : names) {
            const QString session = name.chopped(static_cast<qsizetype>(droidSuffix.size()));
            const std::string path = QFile::encodeName(dir + QLatin1Char('/') + name).toStdString();
            const FileTime time = fileTime(path);
            if (time.nsecs < 0 || session.isEmpty())
                continue;
            auto [it, added] = newest.try_emplace(session, path, time);
            if (!added && time.nsecs > it->second.second.nsecs)
                it->second = {path, time};
        }
    };
    const QString root = QFile::decodeName(folder.c_str());
    // A folder that cannot be listed says nothing of which sessions are gone.
    read.complete = QDir(root).isReadable();
    look(root);
    for (const QString& sub : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        read.complete = read.complete && QDir(root + QLatin1Char('/') + sub).isReadable();
        look(root + QLatin1Char('/') + sub);
    }
    simdjson::dom::parser parser;
    std::string bytes;
    for (const auto& [session, file] : newest) {
        read.present.insert(session);
        if (listed)
            listed->push_back(file.first);
        const RunningTotal* before = known.find(store, session);
        if (before && before->seen == file.second.nsecs)
            continue;
        object o;
        // A file caught between two writes is read at the next change.
        if (!readFile(file.first, bytes, 16 * 1024 * 1024) || !logvalues::parseObject(parser, bytes, o))
            continue;
        read.figures.push_back({session, droidTokens(o), file.second.nsecs / 1'000'000, file.second.nsecs});
    }
    return read;
}

// --- Zed: threads.db, a row per thread whose `data` is its JSON, compressed with zstd; the
// JSON's `cumulative_token_usage` is the thread's running total.

std::optional<std::string> decompressed(std::string_view blob) {
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (!context)
        return std::nullopt;
    std::string out;
    ZSTD_inBuffer input{blob.data(), blob.size(), 0};
    std::vector<char> chunk(ZSTD_DStreamOutSize());
    bool ok = true;
    size_t hint = 1;
    while (hint != 0) {
        ZSTD_outBuffer output{chunk.data(), chunk.size(), 0};
        hint = ZSTD_decompressStream(context, &output, &input);
        if (ZSTD_isError(hint) || static_cast<std::int64_t>(out.size() + output.pos) > largestDocument) {
            ok = false;
            break;
        }
        out.append(chunk.data(), output.pos);
        // All input taken and nothing more came out: the frame is cut short.
        if (hint != 0 && input.pos == input.size && output.pos < output.size) {
            ok = false;
            break;
        }
    }
    ZSTD_freeDCtx(context);
    return ok ? std::optional(std::move(out)) : std::nullopt;
}

// Every token the thread's requests processed: cache writes and reads are apart from the
// input, as Anthropic reports them; providers without a cache split put it all in the input.
std::int64_t zedTokens(object root) {
    object usage;
    if (root["cumulative_token_usage"].get_object().get(usage) != simdjson::SUCCESS)
        return 0;
    std::int64_t sum = 0;
    for (std::string_view key :
         {"input_tokens", "output_tokens", "cache_creation_input_tokens", "cache_read_input_tokens"})
        sum = saturatingAdd(sum, counter(usage, key));
    return sum;
}

StoreRead readZed(const std::string& path, const QString& store, const RunningTotals& known) {
    StoreRead read;
    ReadOnlyDatabase db(path);
    if (!db || !db.hasColumn("threads", "data") || !db.hasColumn("threads", "data_type"))
        return read;
    if (sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return read;
    // Which threads changed, by their update time; only those are fetched and unpacked.
    struct Row {
        QString id;
        std::int64_t msecs = 0;
    };
    std::vector<Row> changed;
    const bool listedAll = db.each("SELECT id, updated_at FROM threads WHERE ?1 = ?1", 0, [&](sqlite3_stmt* row) {
        const QString id = QString::fromUtf8(column(row, 0));
        if (id.isEmpty())
            return;
        read.present.insert(id);
        const auto msecs = logvalues::isoDateTime(column(row, 1));
        if (!msecs)
            return;
        const RunningTotal* before = known.find(store, id);
        if (!before || before->seen != *msecs)
            changed.push_back({id, *msecs});
    });
    read.complete = listedAll;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT data_type, data FROM threads WHERE id = ?1", -1, &statement, nullptr) ==
        SQLITE_OK) {
        simdjson::dom::parser parser;
        for (const Row& row : changed) {
            const QByteArray id = row.id.toUtf8();
            sqlite3_reset(statement);
            sqlite3_bind_text(statement, 1, id.constData(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(statement) != SQLITE_ROW)
                continue;
            const std::string_view type = column(statement, 0);
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(statement, 1));
            const std::string_view data(blob ? blob : "", static_cast<size_t>(sqlite3_column_bytes(statement, 1)));
            std::string bytes;
            if (type == "zstd") {
                auto json = decompressed(data);
                if (!json)
                    continue;
                bytes = std::move(*json);
            } else if (type == "json") {
                bytes.assign(data);
            } else {
                continue;
            }
            object o;
            if (!logvalues::parseObject(parser, bytes, o))
                continue;
            read.figures.push_back({row.id, zedTokens(o), row.msecs, row.msecs});
        }
        sqlite3_finalize(statement);
    }
    sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    return read;
}

// --- Goose: sessions.db, a row per session with its `accumulated_*` running totals; before
// it, a JSON Lines file per session whose first line holds the same figures. Both live in
// one folder, and the database took over the files' sessions under their names.

// Input includes the cache here; the total is input and output.
std::int64_t gooseTokens(std::optional<std::int64_t> input, std::optional<std::int64_t> output,
                         std::optional<std::int64_t> total) {
    const std::int64_t sum =
        saturatingAdd(std::max<std::int64_t>(input.value_or(0), 0), std::max<std::int64_t>(output.value_or(0), 0));
    return total && *total > sum ? *total : sum;
}

std::optional<std::int64_t> integerColumn(sqlite3_stmt* statement, int index) {
    if (sqlite3_column_type(statement, index) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_column_int64(statement, index);
}

// SQLite's "YYYY-MM-DD HH:MM:SS" is UTC; an internet date-time is taken as it stands.
std::optional<std::int64_t> gooseTime(std::string_view text) {
    if (text.size() >= 19 && text[10] == ' ') {
        std::string iso(text);
        iso[10] = 'T';
        if (iso.size() == 19 || iso.back() != 'Z')
            iso += 'Z';
        return logvalues::isoDateTime(iso);
    }
    return logvalues::isoDateTime(text);
}

// Newer releases also itemise every call in `usage_ledger`, in the same transaction that adds
// it to the session's totals. Those calls count as they are, dated to the second; what the
// totals hold beyond them (history from before the ledger, which a continued session carries
// forward as one row) stays a running total, so it counts as it did before the ledger came.
StoreRead readGooseDatabase(const std::string& path, std::int64_t sinceMsecs) {
    StoreRead read;
    ReadOnlyDatabase db(path);
    if (!db || !db.hasColumn("sessions", "accumulated_input_tokens"))
        return read;
    if (sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return read;
    const bool ledger = db.hasColumn("usage_ledger", "created_timestamp");
    const std::string itemised = db.hasColumn("usage_ledger", "cost_source")
                                     ? " AND (cost_source IS NULL OR cost_source != 'carried_forward')"
                                     : "";
    // A call's tokens as a session's are reckoned: input (cache inside) and output, or the
    // total when larger.
    const std::string spent = "MAX(COALESCE(total_tokens, 0), MAX(COALESCE(input_tokens, 0), 0) + "
                              "MAX(COALESCE(output_tokens, 0), 0))";
    std::map<QString, std::int64_t> calls;
    bool ok = true;
    if (ledger) {
        // TOTAL, not SUM: a row of absurd figures must not stop the reading.
        ok = db.each(
            "SELECT session_id, CAST(TOTAL(" + spent + ") AS INTEGER) FROM usage_ledger WHERE ?1 = ?1" + itemised +
                " GROUP BY session_id",
            0, [&](sqlite3_stmt* row) { calls[QString::fromUtf8(column(row, 0))] = sqlite3_column_int64(row, 1); });
        ok = ok && db.each("SELECT id, created_timestamp, " + spent +
                               " FROM usage_ledger WHERE created_timestamp >= ?1 AND created_timestamp < 100000000000" +
                               itemised,
                           sinceMsecs / 1000 - 1, [&](sqlite3_stmt* row) {
                               read.calls.push_back({sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1) * 1000,
                                                     sqlite3_column_int64(row, 2)});
                           });
    }
    ok = ok && db.each("SELECT id, updated_at, accumulated_input_tokens, accumulated_output_tokens, "
                       "accumulated_total_tokens FROM sessions WHERE ?1 = ?1",
                       0, [&](sqlite3_stmt* row) {
                           const QString id = QString::fromUtf8(column(row, 0));
                           if (id.isEmpty())
                               return;
                           read.present.insert(id);
                           const auto msecs = gooseTime(column(row, 1));
                           if (!msecs)
                               return;
                           const std::int64_t total =
                               gooseTokens(integerColumn(row, 2), integerColumn(row, 3), integerColumn(row, 4));
                           const auto it = calls.find(id);
                           const std::int64_t rest =
                               std::max<std::int64_t>(total - (it == calls.end() ? 0 : it->second), 0);
                           read.figures.push_back({id, rest, *msecs, *msecs});
                       });
    sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    // Half a read would take the itemised calls for growth, or miss them.
    if (!ok)
        return {};
    read.complete = true;
    return read;
}

std::optional<std::int64_t> member(object o, std::string_view key) {
    simdjson::dom::element value;
    if (o[key].get(value) != simdjson::SUCCESS || value.is_null())
        return std::nullopt;
    return logvalues::integerValue(value);
}

StoreRead readGooseFiles(const std::string& folder, const QString& store, const RunningTotals& known,
                         std::vector<std::string>* listed) {
    StoreRead read;
    const QString root = QFile::decodeName(folder.c_str());
    read.complete = QDir(root).isReadable();
    simdjson::dom::parser parser;
    std::string bytes;
    for (const QString& name : QDir(root).entryList({QStringLiteral("*.jsonl")}, QDir::Files)) {
        const QString session = name.chopped(6);
        const std::string path = QFile::encodeName(root + QLatin1Char('/') + name).toStdString();
        const FileTime time = fileTime(path);
        if (time.nsecs < 0 || session.isEmpty())
            continue;
        read.present.insert(session);
        if (listed)
            listed->push_back(path);
        const RunningTotal* before = known.find(store, session);
        if (before && before->seen == time.nsecs)
            continue;
        // The first line is the session's description; the messages follow.
        QFile file(QFile::decodeName(path.c_str()));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = file.readLine(1024 * 1024);
        bytes.assign(line.constData(), static_cast<size_t>(line.size()));
        object o;
        if (!logvalues::parseObject(parser, bytes, o))
            continue;
        read.figures.push_back(
            {session,
             gooseTokens(member(o, "accumulated_input_tokens"), member(o, "accumulated_output_tokens"),
                         member(o, "accumulated_total_tokens")),
             time.nsecs / 1'000'000, time.nsecs});
    }
    return read;
}

StoreRead readGoose(const std::string& folder, const QString& store, const RunningTotals& known,
                    std::vector<std::string>* listed, std::int64_t sinceMsecs) {
    const std::string database = folder + "/sessions.db";
    if (fileTime(database).nsecs < 0)
        return readGooseFiles(folder, store, known, listed);
    return readGooseDatabase(database, sinceMsecs);
}

} // namespace

RunningTotalReader::RunningTotalReader(CodingApp app, QString sourceDescription)
    : m_app(app), m_sourceDescription(std::move(sourceDescription)) {}

std::vector<TokenUsageEvent> RunningTotalReader::events(const QDateTime& since, const QStringList& paths,
                                                        LogReadCache* cache, std::vector<std::string>* listed,
                                                        const QStringList* changedFiles) const {
    LogReadCache scratch;
    std::unique_lock lock(cache ? cache->m_mutex : scratch.m_mutex);
    LogReadCache& state = cache ? *cache : scratch;
    RunningTotals& totals = state.m_runningTotals;
    std::map<QString, RunningStore>& runningStores = state.m_runningStores;
    std::vector<QString> cleanPaths;
    for (const QString& path : paths)
        cleanPaths.push_back(QDir::cleanPath(path));
    const std::int64_t sinceMsecs = since.toMSecsSinceEpoch();
    // A store is a database file (its log beside it) or a folder.
    const auto inAStore = [&](const QString& changed) {
        return std::any_of(cleanPaths.begin(), cleanPaths.end(), [&](const QString& store) {
            return changed.startsWith(store) &&
                   (changed.size() == store.size() || changed[store.size()] == QLatin1Char('/') ||
                    changed[store.size()] == QLatin1Char('-'));
        });
    };
    if (changedFiles && state.m_runningEvents && state.m_runningPaths == cleanPaths &&
        state.m_runningSince == sinceMsecs && std::none_of(changedFiles->begin(), changedFiles->end(), inAStore)) {
        if (listed)
            *listed = state.m_runningListed;
        return *state.m_runningEvents;
    }
    if (listed)
        listed->clear();

    std::vector<QString> stores;
    std::vector<TokenUsageEvent> events;
    for (const QString& store : cleanPaths) {
        const std::string native = QFile::encodeName(store).toStdString();
        const FileTime time = fileTime(native);
        if (time.nsecs < 0)
            continue;
        // A database whose file and log kept their size and time holds what it held.
        const RunningTotalStore kind =
            m_app.description() ? m_app.description()->reading.runningStore : RunningTotalStore::none;
        const bool zed = kind == RunningTotalStore::zedThreads && !time.directory;
        const bool goose = kind == RunningTotalStore::gooseSessions && time.directory;
        const std::string database = zed ? native : goose ? native + "/sessions.db" : std::string();
        RunningStore* kept = nullptr;
        std::array<std::int64_t, 4> written{-1, -1, -1, -1};
        if (!database.empty()) {
            const FileTime file = fileTime(database), log = fileTime(database + "-wal");
            written = {file.nsecs, file.size, log.nsecs, log.size};
            if (file.nsecs >= 0) {
                kept = &runningStores[store];
                if (listed)
                    listed->push_back(database);
                if (kept->written == written && kept->since == sinceMsecs) {
                    stores.push_back(store);
                    events.insert(events.end(), kept->calls.begin(), kept->calls.end());
                    continue;
                }
            }
        }
        StoreRead read;
        if (zed)
            read = readZed(native, store, totals);
        else if (goose)
            read = readGoose(native, store, totals, listed, sinceMsecs);
        else if (kind == RunningTotalStore::droidSettings && time.directory)
            read = readDroid(native, store, totals, listed);
        else
            continue;
        stores.push_back(store);
        const std::string storeName = QFile::encodeName(store).toStdString();
        std::vector<TokenUsageEvent> calls;
        for (const StoreRead::Call& call : read.calls) {
            if (call.msecs < sinceMsecs || call.tokens < 1)
                continue;
            const ResponseKey key =
                ResponseKeyBuilder().add(std::string_view("call")).add(storeName).add(call.id).key();
            calls.push_back(TokenUsageEvent{AssistantLogReader::eventId(m_app, key),
                                            m_app,
                                            QDateTime::fromMSecsSinceEpoch(call.msecs, Qt::UTC),
                                            call.tokens,
                                            m_sourceDescription,
                                            {}});
        }
        events.insert(events.end(), calls.begin(), calls.end());
        if (kept)
            *kept = read.complete ? RunningStore{written, sinceMsecs, std::move(calls)} : RunningStore{};
        for (const SessionFigure& figure : read.figures)
            totals.observe(store, figure);
        if (read.complete)
            totals.keepOnly(store, read.present);
    }
    totals.forgetBefore(sinceMsecs - keptBeforeMsecs);

    for (const QString& store : stores) {
        const auto s = totals.stores.find(store);
        if (s == totals.stores.end())
            continue;
        const std::string storeName = QFile::encodeName(store).toStdString();
        for (const auto& [session, kept] : s->second) {
            const std::string sessionName = session.toStdString();
            for (const RunningTotalStep& step : kept.steps) {
                if (step.atMsecs < sinceMsecs)
                    continue;
                const ResponseKey key = ResponseKeyBuilder()
                                            .add(std::string_view("running"))
                                            .add(storeName)
                                            .add(sessionName)
                                            .add(static_cast<std::int64_t>(step.serial))
                                            .key();
                events.push_back(TokenUsageEvent{AssistantLogReader::eventId(m_app, key),
                                                 m_app,
                                                 QDateTime::fromMSecsSinceEpoch(step.atMsecs, Qt::UTC),
                                                 step.tokens,
                                                 m_sourceDescription,
                                                 {}});
            }
        }
    }
    std::sort(events.begin(), events.end(),
              [](const TokenUsageEvent& a, const TokenUsageEvent& b) { return a.timestamp < b.timestamp; });
    state.m_runningEvents = events;
    state.m_runningPaths = std::move(cleanPaths);
    state.m_runningSince = sinceMsecs;
    state.m_runningListed = listed ? *listed : std::vector<std::string>();
    return events;
}

} // namespace burnboard

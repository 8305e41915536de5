#include "OpenCodeReader.h"

#include "AssistantLogReader.h"
#include "LogFiles.h"
#include "LogReadCache.h"
#include "LogValues.h"
#include "OnAllCores.h"
#include "ReadOnlyDatabase.h"
#include "ResponseUsage.h"
#include "model/DecimalText.h"

#include <QFile>

#include <simdjson.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace burnboard {

namespace {

using logvalues::counter;
using logvalues::text;
using simdjson::dom::element;
using simdjson::dom::object;

// What one record says: an assistant message, one step of an answer, or nothing of use.
struct Record {
    enum Kind : unsigned char { none, message, step } kind = none;
    std::string id;
    std::string messageId; // a step's answer
    std::int64_t msecs = 0;
    std::int64_t tokens = 0;
    bool hasTokens = false;
    std::string file; // where it was read
};

// Input here leaves out the cache reads and writes, and output the reasoning. Rows from
// before reasoning was taken out of the output hold it twice, which their total shows.
std::optional<std::int64_t> spent(object holder) {
    object tokens;
    if (holder["tokens"].get_object().get(tokens) != simdjson::SUCCESS)
        return std::nullopt;
    std::int64_t sum = saturatingAdd(counter(tokens, "input"), counter(tokens, "output"));
    const std::int64_t reasoning = counter(tokens, "reasoning");
    sum = saturatingAdd(sum, reasoning);
    object cache;
    if (tokens["cache"].get_object().get(cache) == simdjson::SUCCESS)
        sum = saturatingAdd(sum, saturatingAdd(counter(cache, "read"), counter(cache, "write")));
    const std::int64_t total = counter(tokens, "total");
    if (reasoning > 0 && total > 0 && sum - reasoning == total)
        return total;
    return sum;
}

std::int64_t timeOf(object holder, std::int64_t fallback) {
    object time;
    if (holder["time"].get_object().get(time) != simdjson::SUCCESS)
        return fallback;
    for (std::string_view key : {"completed", "created"}) {
        element value;
        if (time[key].get(value) == simdjson::SUCCESS) {
            if (const auto msecs = logvalues::dateValue(value))
                return *msecs;
        }
    }
    return fallback;
}

// A message or part object as stored: in a database row its id stands beside it.
Record recordOf(object o, std::string_view id, std::string_view messageId, bool assistantRow, std::int64_t fallback) {
    Record record;
    const std::string_view type = text(o, "type");
    if (type == "step-finish") {
        record.kind = Record::step;
        record.messageId = std::string(messageId.empty() ? text(o, "messageID") : messageId);
    } else if (assistantRow || text(o, "role") == "assistant") {
        record.kind = Record::message;
    } else {
        return {};
    }
    record.id = std::string(id.empty() ? text(o, "id") : id);
    if (record.id.empty())
        return {};
    record.msecs = timeOf(o, fallback);
    if (const auto tokens = spent(o)) {
        record.tokens = *tokens;
        record.hasTokens = true;
    }
    return record;
}

struct Database {
    dev_t device = 0;
    ino_t inode = 0;
    // Size and time of the file and of its write-ahead log at the last read that succeeded:
    // while they stay, nothing was written.
    std::array<std::int64_t, 4> written{-1, -1, -1, -1};
    // Rows updated at or after these times are read again; the others are known.
    std::int64_t messagesFrom = 0;
    std::int64_t partsFrom = 0;
    std::int64_t stepsFrom = 0;
    std::map<std::string, Record> records;
};

struct StorageFile {
    std::int64_t size = 0;
    std::int64_t modifiedNsecs = 0;
    Record record;
};

} // namespace

struct OpenCodeReadState {
    std::map<std::string, Database> databases;
    std::map<std::pair<dev_t, ino_t>, std::pair<std::string, StorageFile>> storage;
    std::vector<std::string> storageRoots;
    std::vector<LogFile> storageListing;
    // The last answer, handed out again while nothing changed.
    std::optional<std::vector<TokenUsageEvent>> events;
    std::int64_t since = 0;
};

namespace {

// Reads the rows of one database updated since the last read into `database`. False when it
// cannot be opened or read (then what was read before stays).
bool readDatabase(const std::string& path, Database& database) {
    ReadOnlyDatabase db(path);
    if (!db)
        return false;
    // One snapshot for every table.
    if (sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    simdjson::dom::parser parser;
    std::string bytes;
    bool ok = true;
    const auto take = [&](Record record, std::int64_t updated, std::int64_t& from) {
        from = std::max(from, updated);
        if (record.kind == Record::none)
            return;
        record.file = path;
        database.records[record.id] = std::move(record);
    };
    // Each table: rows updated at or after the last read's latest (equal times may be new).
    const auto table = [&](const char* name, const std::string& select, const char* where, std::int64_t& from,
                           bool assistantRows, bool steps) {
        if (!db.hasColumn(name, "data"))
            return;
        const bool updates = db.hasColumn(name, "time_updated");
        std::string sql = "SELECT " + select + (updates ? ", time_updated" : ", 0") + " FROM " + name + " WHERE " +
                          (updates ? "time_updated >= ?1" : "?1 = ?1") + where;
        const std::int64_t since = from;
        const bool read = db.each(sql, since, [&](sqlite3_stmt* row) {
            bytes.assign(column(row, 1));
            object root;
            const std::int64_t updated = sqlite3_column_int64(row, steps ? 3 : 2);
            if (!logvalues::parseObject(parser, bytes, root)) {
                from = std::max(from, updated);
                return;
            }
            take(recordOf(root, column(row, 0), steps ? column(row, 2) : std::string_view(), assistantRows, updated),
                 updated, from);
        });
        ok = ok && read;
    };
    // Steps are the parts that finish a step; the filter spares parsing text and tool output.
    table("message", "id, data", "", database.messagesFrom, false, false);
    table("part", "id, data, message_id", " AND data LIKE '%step-finish%'", database.partsFrom, false, true);
    // The newer table: one row per step, the older messages copied under their own ids.
    table("session_message", "id, data", " AND type = 'assistant'", database.stepsFrom, true, false);
    sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    return ok;
}

// Size and modification time of a file, or -1 for one that is not there.
std::pair<std::int64_t, std::int64_t> sizeAndTime(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return {-1, -1};
    return {st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

bool sameFiles(const std::vector<LogFile>& a, const std::vector<LogFile>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const LogFile& x, const LogFile& y) {
        return x.path == y.path && x.device == y.device && x.inode == y.inode && x.size == y.size &&
               x.modifiedNsecs == y.modifiedNsecs;
    });
}

// A step's part is a few hundred bytes; text and tool output can be megabytes.
constexpr std::int64_t largestStepPart = 16 * 1024;

Record readStorageFile(const std::string& path, std::int64_t fallback, simdjson::dom::parser& parser) {
    std::string bytes;
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024)
        return {};
    const QByteArray content = file.readAll();
    bytes.assign(content.constData(), static_cast<size_t>(content.size()));
    object root;
    if (!logvalues::parseObject(parser, bytes, root))
        return {};
    Record record = recordOf(root, {}, {}, false, fallback);
    record.file = path;
    return record;
}

// Reads the storage files that are new or changed since the last read into `state`.
void readStorage(const std::vector<LogFile>& files, OpenCodeReadState& state) {
    std::vector<const Record*> stored(files.size(), nullptr);
    std::vector<Record> fresh(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        auto it = state.storage.find({files[i].device, files[i].inode});
        if (it != state.storage.end() && it->second.first == files[i].path && it->second.second.size == files[i].size &&
            it->second.second.modifiedNsecs == files[i].modifiedNsecs)
            stored[i] = &it->second.second.record;
    }
    std::atomic<size_t> next{0};
    runOnAllCores(files.size(), [&] {
        simdjson::dom::parser parser;
        for (size_t i = next++; i < files.size(); i = next++) {
            if (stored[i])
                continue;
            // Never a step: no need to read it.
            if (files[i].size > largestStepPart && files[i].path.find("/part/") != std::string::npos)
                continue;
            fresh[i] = readStorageFile(files[i].path, files[i].modifiedNsecs / 1'000'000, parser);
        }
    });
    std::map<std::pair<dev_t, ino_t>, std::pair<std::string, StorageFile>> storage;
    for (size_t i = 0; i < files.size(); ++i) {
        StorageFile entry{files[i].size, files[i].modifiedNsecs, stored[i] ? *stored[i] : std::move(fresh[i])};
        storage[{files[i].device, files[i].inode}] = {files[i].path, std::move(entry)};
    }
    state.storage = std::move(storage);
}

} // namespace

OpenCodeReader::OpenCodeReader(QString sourceDescription, CodingApp app)
    : m_sourceDescription(std::move(sourceDescription)), m_app(app) {}

std::vector<TokenUsageEvent> OpenCodeReader::events(const QDateTime& since, const QStringList& paths,
                                                    LogReadCache* cache, const QStringList* changedFiles,
                                                    std::vector<std::string>* listed) const {
    LogReadCache scratch;
    std::unique_lock lock(cache ? cache->m_mutex : scratch.m_mutex);
    LogReadCache& kept = cache ? *cache : scratch;
    if (!kept.m_openCode)
        kept.m_openCode = std::make_shared<OpenCodeReadState>();
    OpenCodeReadState& state = *kept.m_openCode;
    if (listed)
        listed->clear();

    std::vector<std::string> databases, folders;
    for (const QString& path : paths) {
        const std::string native = QFile::encodeName(path).toStdString();
        struct stat st;
        if (::stat(native.c_str(), &st) != 0)
            continue;
        (S_ISDIR(st.st_mode) ? folders : databases).push_back(native);
    }

    // Databases: a file replaced by another (a new install) starts again; one whose file and
    // log kept their size and time is not asked again.
    bool changed = false;
    std::map<std::string, Database> openDatabases;
    for (const std::string& path : databases) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            continue;
        Database database;
        if (auto it = state.databases.find(path);
            it != state.databases.end() && it->second.device == st.st_dev && it->second.inode == st.st_ino)
            database = std::move(it->second);
        database.device = st.st_dev;
        database.inode = st.st_ino;
        const auto [size, time] = sizeAndTime(path);
        const auto [logSize, logTime] = sizeAndTime(path + "-wal");
        const std::array<std::int64_t, 4> written{size, time, logSize, logTime};
        if (written != database.written) {
            changed = true;
            database.written = readDatabase(path, database) ? written : std::array<std::int64_t, 4>{-1, -1, -1, -1};
        }
        if (listed)
            listed->push_back(path);
        openDatabases.emplace(path, std::move(database));
    }
    changed = changed || openDatabases.size() != state.databases.size();
    state.databases = std::move(openDatabases);

    // The older storage: one file per message and per part, each read once while unchanged.
    // When the watcher says which files changed and none is in it, it is not listed again.
    std::vector<std::string> roots;
    for (const std::string& folder : folders)
        for (const char* kind : {"/message", "/part"})
            roots.push_back(folder + kind);
    const auto inStorage = [&](const QString& changedPath) {
        const std::string path = QFile::encodeName(changedPath).toStdString();
        return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
            return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
        });
    };
    const bool storageKnown = changedFiles && roots == state.storageRoots &&
                              std::none_of(changedFiles->begin(), changedFiles->end(), inStorage);
    if (!storageKnown) {
        std::vector<LogFile> files = listLogFiles(roots, LogKinds::any);
        if (roots != state.storageRoots || !sameFiles(files, state.storageListing)) {
            changed = true;
            readStorage(files, state);
            state.storageListing = std::move(files);
            state.storageRoots = roots;
        }
    }
    if (listed)
        for (const LogFile& file : state.storageListing)
            listed->push_back(file.path);
    const std::int64_t sinceMsecs = since.toMSecsSinceEpoch();
    if (!changed && state.events && state.since == sinceMsecs)
        return *state.events;

    // One answer per message id, whichever store holds it; its steps, once each, make its
    // total when there are any.
    struct Answer {
        const Record* message = nullptr;
        std::int64_t steps = 0;
        bool hasSteps = false;
        std::int64_t firstStep = 0;
        const std::string* file = nullptr;
    };
    std::unordered_map<std::string_view, Answer> answers;
    std::unordered_map<std::string_view, bool> stepsSeen;
    const auto add = [&](const Record& record) {
        if (record.kind == Record::message) {
            Answer& answer = answers[record.id];
            // The store with figures wins; otherwise the first one read.
            if (!answer.message || (!answer.message->hasTokens && record.hasTokens))
                answer.message = &record;
        } else if (record.kind == Record::step && !record.messageId.empty() &&
                   stepsSeen.emplace(record.id, true).second) {
            Answer& answer = answers[record.messageId];
            if (!answer.hasSteps || record.msecs < answer.firstStep)
                answer.firstStep = record.msecs;
            answer.hasSteps = true;
            answer.steps = saturatingAdd(answer.steps, record.tokens);
            if (!answer.file)
                answer.file = &record.file;
        }
    };
    for (const auto& [path, database] : state.databases)
        for (const auto& [id, record] : database.records)
            add(record);
    for (const auto& [identity, entry] : state.storage)
        add(entry.second.record);

    // A fork (`run --fork`, and the newer table's fork projection) copies every answer and its
    // steps into the new session under new ids, with the same times and figures: one answer,
    // counted once, under the id it was counted under before the fork. Message ids grow with
    // time, so the original's is the smallest; the newer table keeps a migrated message's id,
    // so a message id goes before an id of that table's own.
    const auto earlier = [](std::string_view a, std::string_view b) {
        const bool aMessage = a.substr(0, 4) == "msg_", bMessage = b.substr(0, 4) == "msg_";
        return aMessage != bMessage ? aMessage : a < b;
    };
    struct Counted {
        std::string_view id;
        std::int64_t tokens;
        std::int64_t msecs;
        const std::string* file;
    };
    std::map<std::pair<std::int64_t, std::int64_t>, Counted> unique;
    for (const auto& [id, answer] : answers) {
        const std::int64_t tokens = answer.hasSteps ? answer.steps : answer.message->tokens;
        const std::int64_t msecs = answer.message ? answer.message->msecs : answer.firstStep;
        if (tokens < 1 || msecs < sinceMsecs)
            continue;
        const std::string* file = answer.message ? &answer.message->file : answer.file;
        const auto [it, added] = unique.try_emplace({msecs, tokens}, Counted{id, tokens, msecs, file});
        if (!added && earlier(id, it->second.id))
            it->second = Counted{id, tokens, msecs, file};
    }

    // Events keyed in the space the description names (OpenCode's as they always were), else in
    // the assistant's name.
    const Assistant* description = m_app.description();
    const std::string space =
        (description && !description->reading.keySpace.isEmpty() ? description->reading.keySpace.toString()
                                                                 : rawValue(m_app))
            .toStdString();
    std::vector<TokenUsageEvent> events;
    for (const auto& [when, counted] : unique) {
        const std::string_view id = counted.id;
        const std::int64_t tokens = counted.tokens;
        const std::int64_t msecs = counted.msecs;
        const std::string& file = *counted.file;
        const ResponseKey key = ResponseKeyBuilder().add(std::string_view(space)).add(id).key();
        events.push_back(TokenUsageEvent{AssistantLogReader::eventId(m_app, key), m_app,
                                         QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC), tokens, m_sourceDescription,
                                         QFile::decodeName(file.c_str())});
    }
    std::sort(events.begin(), events.end(),
              [](const TokenUsageEvent& a, const TokenUsageEvent& b) { return a.timestamp < b.timestamp; });
    state.events = events;
    state.since = sinceMsecs;
    return events;
}

} // namespace burnboard

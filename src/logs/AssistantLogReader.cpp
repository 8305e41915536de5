#include "AssistantLogReader.h"

#include "AssistantLogFormats.h"
#include "LogFiles.h"
#include "OnAllCores.h"
#include "UsageLogParser.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace burnboard {

namespace {

// The reader of each format, and the files it reads: Claude Code keeps saved tool output
// beside its transcripts; Codex compresses idle rollouts; Gemini CLI and Qwen Code keep a
// prompt history and tool output beside their chats; Amp writes a JSON object per thread; Kimi
// CLI keeps the model's context beside its wire log; the VS Code agents keep the API
// conversation and metadata beside a task's messages.
struct FormatReader {
    std::unique_ptr<AssistantLogFormat> format;
    LogKinds kinds;
};

FormatReader formatReader(const AssistantReading& reading) {
    switch (reading.format) {
    case LogFormat::codex: return {std::make_unique<CodexLogFormat>(), LogKinds::rollouts};
    case LogFormat::gemini: return {std::make_unique<GeminiLogFormat>(), LogKinds::chats};
    case LogFormat::copilot: return {std::make_unique<CopilotLogFormat>(), LogKinds::transcripts};
    case LogFormat::amp: return {std::make_unique<AmpLogFormat>(), LogKinds::threads};
    case LogFormat::qwen: return {std::make_unique<QwenLogFormat>(), LogKinds::chats};
    case LogFormat::kimi: return {std::make_unique<KimiLogFormat>(), LogKinds::wires};
    case LogFormat::pi: return {std::make_unique<PiLogFormat>(), LogKinds::transcripts};
    case LogFormat::editorTasks:
        return {std::make_unique<ClineLogFormat>(ClineLogFormat::Rules{reading.wholeInputFrom}), LogKinds::tasks};
    case LogFormat::none:
    case LogFormat::claudeCode: break;
    }
    return {std::make_unique<ClaudeCodeLogFormat>(), LogKinds::transcripts};
}

const AssistantReading& readingOf(CodingApp app) {
    static const AssistantReading none;
    return app.description() ? app.description()->reading : none;
}

} // namespace

namespace {

constexpr std::int64_t anchorBytes = 4096;

// Tells a file that grew from one that was rewritten in place to a larger size: its first
// 4 KiB, and the 4 KiB just before where the last read stopped, where a withdrawn last line is
// replaced by a longer retry or a recent line is edited before more is appended. Reading the
// whole prefix again would cost as much as the reading it saves.
std::uint64_t anchorHash(const std::string& path, std::int64_t length) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    ResponseKeyBuilder key;
    std::string bytes;
    bool ok = true;
    const auto add = [&](std::int64_t from, std::int64_t count) {
        bytes.resize(static_cast<size_t>(count));
        ok = ok && ::pread(fd, bytes.data(), bytes.size(), from) == count;
        key.add(std::string_view(bytes));
    };
    add(0, std::min(length, anchorBytes));
    if (length > anchorBytes) {
        const std::int64_t tail = std::max(anchorBytes, length - anchorBytes);
        add(tail, length - tail);
    }
    ::close(fd);
    if (!ok)
        return 0;
    const ResponseKey hash = key.key();
    return hash.high ^ hash.low;
}

} // namespace

QUuid AssistantLogReader::eventId(CodingApp app, const ResponseKey& key) {
    const ResponseKey id = ResponseKeyBuilder()
                               .add(static_cast<std::int64_t>(app.id()))
                               .add(static_cast<std::int64_t>(key.high))
                               .add(static_cast<std::int64_t>(key.low))
                               .key();
    QUuid uuid;
    uuid.data1 = static_cast<uint>(id.high >> 32);
    uuid.data2 = static_cast<ushort>(id.high >> 16);
    uuid.data3 = static_cast<ushort>((id.high & 0x0fff) | 0x8000);
    uuid.data4[0] = static_cast<uchar>(((id.low >> 56) & 0x3f) | 0x80); // RFC 4122 variant
    for (int i = 1; i < 8; ++i)
        uuid.data4[i] = static_cast<uchar>(id.low >> (8 * (7 - i)));
    return uuid;
}

AssistantLogReader::AssistantLogReader(CodingApp app, QString sourceDescription)
    : m_app(app), m_sourceDescription(std::move(sourceDescription)) {}

namespace {

// Keyless lines each count: named by their place in their file, they never meet another.
ResponseKey placeKey(std::string_view kind, const LogFile& file, size_t index) {
    return ResponseKeyBuilder()
        .add(kind)
        .add(static_cast<std::int64_t>(file.device))
        .add(static_cast<std::int64_t>(file.inode))
        .add(static_cast<std::int64_t>(index))
        .key();
}

ResponseUsage keyed(const ResponseUsage& usage, const LogFile& file, size_t index) {
    if (usage.key)
        return usage;
    ResponseUsage named = usage;
    named.key = placeKey("line", file, index);
    return named;
}

// Adds lines to the tally and notes per entry the file its line comes from, when the
// response has a name of its own (a keyless line's name changes when its file is rewritten).
void tallyFrom(ResponseTally& tally, std::vector<QString>& fileOf, const LogFile& file,
               const std::vector<ResponseUsage>& responses, size_t from, std::vector<size_t>* touched) {
    QString name;
    for (size_t i = from; i < responses.size(); ++i) {
        const std::optional<size_t> position = tally.add(keyed(responses[i], file, i));
        if (!position)
            continue;
        if (fileOf.size() <= *position)
            fileOf.resize(*position + 1);
        if (responses[i].key && name.isNull())
            name = QFile::decodeName(file.path.c_str());
        fileOf[*position] = responses[i].key ? name : QString();
        if (touched)
            touched->push_back(*position);
    }
}

enum class Change : unsigned char { gone, unchanged, grown, read };

// The last listing with the changed files looked at again; none when a changed file was not
// listed (the caller's knowledge is incomplete, so everything is listed again).
std::optional<std::vector<LogFile>> relisted(std::vector<LogFile> files, const std::vector<std::string>& roots,
                                             const QStringList& changed, LogKinds kinds) {
    for (const QString& changedPath : changed) {
        const std::string path = QFile::encodeName(changedPath).toStdString();
        // Not a log of ours (saved tool output, say): no reason to list again.
        if (!isLogPath(path, kinds))
            continue;
        // Another assistant's file.
        if (std::none_of(roots.begin(), roots.end(), [&](const std::string& root) {
                return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                                        (root.back() == '/' || path[root.size()] == '/'));
            }))
            continue;
        auto it = std::find_if(files.begin(), files.end(), [&](const LogFile& file) { return file.path == path; });
        if (it == files.end())
            return std::nullopt;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            files.erase(it);
            continue;
        }
        const bool sameFile = it->device == st.st_dev && it->inode == st.st_ino;
        if (!sameFile && std::any_of(files.begin(), files.end(), [&](const LogFile& other) {
                return other.device == st.st_dev && other.inode == st.st_ino;
            }))
            return std::nullopt; // now a second name of another listed file
        *it = LogFile{path, st.st_dev, st.st_ino, static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    }
    return files;
}

} // namespace

std::vector<TokenUsageEvent> AssistantLogReader::events(const QDateTime& since, const QStringList& roots,
                                                        LogReadCache* cache, const QStringList* changedFiles,
                                                        std::vector<std::string>* listed) const {
    std::vector<std::string> nativeRoots;
    for (const QString& root : roots)
        nativeRoots.push_back(QFile::encodeName(root).toStdString());
    const AssistantReading& reading = readingOf(m_app);
    const UsageLogParser generic(m_app, m_sourceDescription,
                                 reading.genericSkips.isEmpty() ? QStringList()
                                                                : QStringList{reading.genericSkips.toString()});
    const LogKinds kinds = formatReader(reading).kinds;
    const std::int64_t sinceMsecs = since.toMSecsSinceEpoch();

    LogReadCache scratch;
    std::unique_lock lock(cache ? cache->m_mutex : scratch.m_mutex);
    LogReadCache& kept = cache ? *cache : scratch;
    // Listing every file costs a stat each: a large tree is thousands.
    std::optional<std::vector<LogFile>> known;
    if (changedFiles && kept.m_roots == nativeRoots)
        known = relisted(kept.m_listing, nativeRoots, *changedFiles, kinds);
    const std::vector<LogFile> files = known ? std::move(*known) : listLogFiles(nativeRoots, kinds);
    kept.m_roots = nativeRoots;
    kept.m_listing = files;
    if (listed) {
        listed->clear();
        for (const LogFile& file : files)
            listed->push_back(file.path);
    }
    if (kept.m_since != sinceMsecs) { // a new month starts from scratch
        kept.m_files.clear();
        kept.m_tally.clear();
        kept.m_fileOf.clear();
        kept.m_events.reset();
        kept.m_since = sinceMsecs;
    }
    std::vector<std::shared_ptr<const CachedLogFile>> before(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        auto it = kept.m_files.find({files[i].device, files[i].inode});
        if (it != kept.m_files.end())
            before[i] = it->second;
    }

    std::vector<std::shared_ptr<const CachedLogFile>> perFile(files.size());
    std::vector<Change> changes(files.size(), Change::gone);
    std::atomic<size_t> next{0};
    auto work = [&] {
        const std::unique_ptr<AssistantLogFormat> format = formatReader(reading).format;
        for (size_t i = next++; i < files.size(); i = next++) {
            const LogFile& file = files[i];
            // A renamed file is read again: its name may be part of what it says.
            const std::shared_ptr<const CachedLogFile> old =
                before[i] && before[i]->path == file.path ? before[i] : nullptr;
            if (old && old->size == file.size && old->modifiedNsecs == file.modifiedNsecs) {
                perFile[i] = old;
                changes[i] = Change::unchanged;
                continue;
            }
            auto result = std::make_shared<CachedLogFile>();
            result->path = file.path;
            result->size = file.size;
            result->modifiedNsecs = file.modifiedNsecs;
            // A file that only grew is read on from where the last read stopped.
            Change change = Change::read;
            // A compressed rollout is rewritten whole, never appended to.
            const bool compressed = isCompressedLog(file.path);
            if (old && !compressed && old->responses.knownFormat && !old->responses.rewrittenWhole &&
                file.size > old->size && old->responses.readTo <= old->size &&
                anchorHash(file.path, old->responses.readTo) == old->anchorHash) {
                result->responses = old->responses;
                change = Change::grown;
            }
            if (!format->read(file.path, file.modifiedNsecs / 1'000'000, result->responses))
                continue; // unreadable: contributes nothing
            result->anchorHash = anchorHash(file.path, result->responses.readTo);
            if (!result->responses.knownFormat && !compressed && file.size <= UsageLogParser::maxScannedFileSize) {
                try {
                    result->generic = generic.events(since, QFile::decodeName(file.path.c_str()));
                } catch (const std::exception&) {
                    // removed meanwhile
                }
                // Named by their place in the file, so that they too keep their ids.
                for (size_t n = 0; n < result->generic.size(); ++n)
                    result->generic[n].id = eventId(m_app, placeKey("generic", file, n));
            }
            perFile[i] = std::move(result);
            changes[i] = change;
        }
    };
    runOnAllCores(files.size(), work);

    // The tally goes on from the last one when every file read last time is still there
    // and at most grew; otherwise it starts again.
    size_t carried = 0;
    bool anyChange = false;
    for (size_t i = 0; i < files.size(); ++i) {
        if (before[i] && (changes[i] == Change::unchanged || changes[i] == Change::grown))
            ++carried;
        anyChange = anyChange || changes[i] != Change::unchanged;
    }
    const bool goesOn = cache && kept.m_events && carried == kept.m_files.size();
    if (goesOn && !anyChange)
        return *kept.m_events;
    if (!goesOn) {
        kept.m_tally.clear();
        kept.m_fileOf.clear();
    }
    std::vector<size_t> touched;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!perFile[i])
            continue;
        if (!goesOn || changes[i] == Change::read)
            tallyFrom(kept.m_tally, kept.m_fileOf, files[i], perFile[i]->responses.responses, 0,
                      goesOn ? &touched : nullptr);
        else if (changes[i] == Change::grown)
            tallyFrom(kept.m_tally, kept.m_fileOf, files[i], perFile[i]->responses.responses,
                      before[i]->responses.responses.size(), &touched);
    }
    // The month's events of the tally: brought up to date where it changed, or made again.
    const std::vector<ResponseUsage>& tallied = kept.m_tally.responses();
    const auto eventOf = [&](size_t position) {
        const ResponseUsage& response = tallied[position];
        return TokenUsageEvent{eventId(m_app, response.key),
                               m_app,
                               QDateTime::fromMSecsSinceEpoch(response.msecs, Qt::UTC),
                               response.tokens,
                               m_sourceDescription,
                               kept.m_fileOf[position]};
    };
    bool remake = !goesOn;
    kept.m_eventOf.resize(tallied.size(), -1);
    for (size_t position : touched) {
        const ResponseUsage& response = tallied[position];
        std::int32_t& at = kept.m_eventOf[position];
        if (response.msecs >= sinceMsecs && at < 0) {
            at = static_cast<std::int32_t>(kept.m_tallyEvents.size());
            kept.m_tallyEvents.push_back(eventOf(position));
        } else if (response.msecs >= sinceMsecs) {
            kept.m_tallyEvents[static_cast<size_t>(at)] = eventOf(position);
        } else if (at >= 0) {
            remake = true; // moved before the month: rare enough to start again
            break;
        }
    }
    if (remake) {
        kept.m_tallyEvents.clear();
        kept.m_eventOf.assign(tallied.size(), -1);
        for (size_t position = 0; position < tallied.size(); ++position) {
            if (tallied[position].msecs >= sinceMsecs) {
                kept.m_eventOf[position] = static_cast<std::int32_t>(kept.m_tallyEvents.size());
                kept.m_tallyEvents.push_back(eventOf(position));
            }
        }
    }
    // Files gone since the last read are forgotten.
    if (!goesOn)
        kept.m_files.clear();
    size_t genericCount = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!perFile[i])
            continue;
        if (!goesOn || changes[i] != Change::unchanged)
            kept.m_files[{files[i].device, files[i].inode}] = perFile[i];
        genericCount += perFile[i]->generic.size();
    }

    auto events = std::make_shared<std::vector<TokenUsageEvent>>();
    events->reserve(genericCount + kept.m_tallyEvents.size());
    events->insert(events->end(), kept.m_tallyEvents.begin(), kept.m_tallyEvents.end());
    for (const auto& result : perFile) {
        if (result)
            events->insert(events->end(), result->generic.begin(), result->generic.end());
    }
    kept.m_events = events;
    return *events;
}

} // namespace burnboard

#include "AssistantLogReader.h"

#include "AssistantLogFormats.h"
#include "LogFiles.h"
#include "OnAllCores.h"
#include "UsageLogParser.h"
#include "model/RandomUuid.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace burnboard {

namespace {

std::unique_ptr<AssistantLogFormat> makeFormat(CodingApp app) {
    if (app == CodingApp::codex)
        return std::make_unique<CodexLogFormat>();
    return std::make_unique<ClaudeCodeLogFormat>();
}

} // namespace

// What one file contributed when it was last read.
struct CachedLogFile {
    std::int64_t size = 0;
    std::int64_t modifiedNsecs = 0;
    std::uint64_t headHash = 0; // of the bytes before `responses.readTo`, at most the first 4 KiB
    FileResponses responses;
    std::vector<TokenUsageEvent> generic;
};

namespace {

constexpr std::int64_t headBytes = 4096;

// Tells a file that grew from one that was rewritten to a larger size.
std::uint64_t headHash(const std::string& path, std::int64_t length) {
    length = std::min(length, headBytes);
    std::string head(static_cast<size_t>(length), '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
    ::close(fd);
    if (n != length)
        return 0;
    const ResponseKey key = ResponseKeyBuilder().add(std::string_view(head)).key();
    return key.high ^ key.low;
}

} // namespace

LogReadCache::LogReadCache() = default;
LogReadCache::~LogReadCache() = default;

void LogReadCache::clear() {
    const std::lock_guard lock(m_mutex);
    m_files.clear();
}

AssistantLogReader::AssistantLogReader(CodingApp app, QString sourceDescription, QStringList genericSkippedMembers)
    : m_app(app), m_sourceDescription(std::move(sourceDescription)),
      m_genericSkippedMembers(std::move(genericSkippedMembers)) {}

std::vector<TokenUsageEvent> AssistantLogReader::events(const QDateTime& since, const QStringList& roots,
                                                        LogReadCache* cache) const {
    std::vector<std::string> nativeRoots;
    for (const QString& root : roots)
        nativeRoots.push_back(QFile::encodeName(root).toStdString());
    const std::vector<LogFile> files = listLogFiles(nativeRoots);
    const UsageLogParser generic(m_app, m_sourceDescription, m_genericSkippedMembers);
    const std::int64_t sinceMsecs = since.toMSecsSinceEpoch();

    std::unique_lock<std::mutex> lock;
    std::vector<std::shared_ptr<const CachedLogFile>> before(files.size());
    if (cache) {
        lock = std::unique_lock(cache->m_mutex);
        if (cache->m_since != sinceMsecs) { // a new month starts from scratch
            cache->m_files.clear();
            cache->m_since = sinceMsecs;
        }
        for (size_t i = 0; i < files.size(); ++i) {
            auto it = cache->m_files.find({files[i].device, files[i].inode});
            if (it != cache->m_files.end())
                before[i] = it->second;
        }
    }

    std::vector<std::shared_ptr<const CachedLogFile>> perFile(files.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        const std::unique_ptr<AssistantLogFormat> format = makeFormat(m_app);
        for (size_t i = next++; i < files.size(); i = next++) {
            const LogFile& file = files[i];
            const std::shared_ptr<const CachedLogFile>& old = before[i];
            if (old && old->size == file.size && old->modifiedNsecs == file.modifiedNsecs) {
                perFile[i] = old; // unchanged
                continue;
            }
            auto result = std::make_shared<CachedLogFile>();
            result->size = file.size;
            result->modifiedNsecs = file.modifiedNsecs;
            // A file that only grew is read on from where the last read stopped.
            if (old && old->responses.knownFormat && file.size > old->size && old->responses.readTo <= old->size &&
                headHash(file.path, old->responses.readTo) == old->headHash)
                result->responses = old->responses;
            if (!format->read(file.path, file.modifiedNsecs / 1'000'000, result->responses))
                continue; // unreadable: contributes nothing
            result->headHash = headHash(file.path, result->responses.readTo);
            if (!result->responses.knownFormat && file.size <= UsageLogParser::maxScannedFileSize) {
                try {
                    result->generic = generic.events(since, QFile::decodeName(file.path.c_str()));
                } catch (const std::exception&) {
                    // removed meanwhile
                }
            }
            perFile[i] = std::move(result);
        }
    };
    runOnAllCores(files.size(), work);

    if (cache) {
        // Files gone since the last read are forgotten.
        cache->m_files.clear();
        for (size_t i = 0; i < files.size(); ++i) {
            if (perFile[i])
                cache->m_files[{files[i].device, files[i].inode}] = perFile[i];
        }
        lock.unlock();
    }

    // Every response once across the whole tree, then the month's.
    std::vector<ResponseUsage> responses;
    size_t genericCount = 0;
    for (const auto& result : perFile) {
        if (!result)
            continue;
        responses.insert(responses.end(), result->responses.responses.begin(), result->responses.responses.end());
        genericCount += result->generic.size();
    }
    keepLargestPerResponse(responses);
    std::vector<TokenUsageEvent> events;
    events.reserve(genericCount + responses.size());
    for (const ResponseUsage& response : responses) {
        if (response.msecs >= sinceMsecs)
            events.push_back(TokenUsageEvent{randomUuid(), m_app, QDateTime::fromMSecsSinceEpoch(response.msecs, Qt::UTC),
                                             response.tokens, m_sourceDescription});
    }
    for (const auto& result : perFile) {
        if (!result)
            continue;
        for (const TokenUsageEvent& event : result->generic)
            events.push_back(TokenUsageEvent{randomUuid(), event.app, event.timestamp, event.tokens, event.sourceDescription});
    }
    return events;
}

} // namespace burnboard

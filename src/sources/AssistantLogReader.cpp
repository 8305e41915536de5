#include "AssistantLogReader.h"

#include "AssistantLogFormats.h"
#include "LogFiles.h"
#include "OnAllCores.h"
#include "UsageLogParser.h"
#include "model/RandomUuid.h"

#include <QFile>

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

// What one file contributes: responses in the assistant's format, or the generic parser's events.
struct FileResult {
    std::vector<ResponseUsage> responses;
    std::vector<TokenUsageEvent> generic;
};

} // namespace

AssistantLogReader::AssistantLogReader(CodingApp app, QString sourceDescription, QStringList genericSkippedMembers)
    : m_app(app), m_sourceDescription(std::move(sourceDescription)),
      m_genericSkippedMembers(std::move(genericSkippedMembers)) {}

std::vector<TokenUsageEvent> AssistantLogReader::events(const QDateTime& since, const QStringList& roots) const {
    std::vector<std::string> nativeRoots;
    for (const QString& root : roots)
        nativeRoots.push_back(QFile::encodeName(root).toStdString());
    const std::vector<LogFile> files = listLogFiles(nativeRoots);
    const UsageLogParser generic(m_app, m_sourceDescription, m_genericSkippedMembers);

    std::vector<FileResult> perFile(files.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        const std::unique_ptr<AssistantLogFormat> format = makeFormat(m_app);
        FileResponses read;
        for (size_t i = next++; i < files.size(); i = next++) {
            const LogFile& file = files[i];
            read.knownFormat = false;
            read.responses.clear();
            if (!format->read(file.path, file.modifiedNsecs / 1'000'000, read))
                continue; // unreadable: contributes nothing
            if (read.knownFormat) {
                perFile[i].responses = read.responses;
            } else if (file.size <= UsageLogParser::maxScannedFileSize) {
                try {
                    perFile[i].generic = generic.events(since, QFile::decodeName(file.path.c_str()));
                } catch (const std::exception&) {
                    // removed meanwhile
                }
            }
        }
    };
    runOnAllCores(files.size(), work);

    // Every response once across the whole tree, then the month's.
    std::vector<ResponseUsage> responses;
    size_t genericCount = 0;
    for (FileResult& result : perFile) {
        responses.insert(responses.end(), result.responses.begin(), result.responses.end());
        std::vector<ResponseUsage>().swap(result.responses);
        genericCount += result.generic.size();
    }
    keepLargestPerResponse(responses);
    const std::int64_t sinceMsecs = since.toMSecsSinceEpoch();
    std::vector<TokenUsageEvent> events;
    events.reserve(genericCount + responses.size());
    for (const ResponseUsage& response : responses) {
        if (response.msecs >= sinceMsecs)
            events.push_back(TokenUsageEvent{randomUuid(), m_app, QDateTime::fromMSecsSinceEpoch(response.msecs, Qt::UTC),
                                             response.tokens, m_sourceDescription});
    }
    for (FileResult& result : perFile)
        std::move(result.generic.begin(), result.generic.end(), std::back_inserter(events));
    return events;
}

} // namespace burnboard

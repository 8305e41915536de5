#pragma once

#include "UsageAdapter.h"
#include "model/AppData.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace burnboard {

// An assistant whose data lies in files on this computer, found and read as its description
// (src/assistants) says.
class LocalLogAdapter final : public UsageAdapter {
public:
    // `app`: a known assistant read from files.
    LocalLogAdapter(CodingApp app, UsageSourceSettings settings);

    CodingApp app() const override { return m_app; }
    QString explainDataSource() const override;
    QCoro::Task<AdapterAvailability> detectAvailability() override;
    QCoro::Task<std::vector<TokenUsageEvent>> fetchUsageSince(QDateTime date) override;

    // Expanded candidate locations, in the order they are tried.
    QStringList candidatePaths() const;
    // The canonical log folders; finding one makes detection exact.
    QStringList logFolders() const;
    // The existing folders (or files) that are read, or none.
    QStringList fetchPaths() const;
    // The folders whose coming into being is worth a refresh: the log folders by default.
    QStringList awaitedFolders() const;
    // What the last read found, kept by the caller between fetches.
    void setReadCache(std::shared_ptr<class LogReadCache> cache) { m_cache = std::move(cache); }
    // For the next fetch: since the last one only these log files changed (see
    // AssistantLogReader::events). Used with a read cache only.
    void setChangedFiles(std::optional<QStringList> files) { m_changedFiles = std::move(files); }
    // After a fetch that succeeded: every file it read (native paths), even those that held
    // nothing of the month.
    std::shared_ptr<const std::vector<std::string>> readFiles() const { return m_readFiles; }
    // After a fetch with a read cache, of a source that keeps running totals: the sessions as
    // this read left them, for the document.
    const std::optional<RunningTotals>& runningTotals() const { return m_runningTotals; }

private:
    // Reads `paths` (from fetchPaths) off the calling thread, with the readers its description names.
    std::vector<TokenUsageEvent> read(const QDateTime& since, const QStringList& paths, LogReadCache* cache,
                                      const QStringList* changedFiles, std::vector<std::string>* listed) const;

    CodingApp m_app;
    const Assistant* m_description;
    UsageSourceSettings m_settings;
    std::shared_ptr<class LogReadCache> m_cache;
    std::optional<QStringList> m_changedFiles;
    std::shared_ptr<const std::vector<std::string>> m_readFiles;
    std::optional<RunningTotals> m_runningTotals;
};

// Every assistant read from this computer's files, in the order of every list of them.
std::vector<std::unique_ptr<LocalLogAdapter>> localLogAdapters(const UsageSourceSettings& settings);

} // namespace burnboard

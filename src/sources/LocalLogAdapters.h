#pragma once

#include "UsageAdapter.h"
#include "model/AppData.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace burnboard {

// An assistant whose logs lie in folders under the home folder, read in its own format.
class LocalLogAdapter : public UsageAdapter {
public:
    CodingApp app() const override { return m_app; }
    QCoro::Task<AdapterAvailability> detectAvailability() override;
    QCoro::Task<std::vector<TokenUsageEvent>> fetchUsageSince(QDateTime date) override;

    // Expanded candidate locations, in the order they are tried.
    virtual QStringList candidatePaths() const = 0;
    // The canonical log folders; finding one makes detection exact.
    virtual QStringList logFolders() const = 0;
    // The existing folders that are read, or none.
    virtual QStringList fetchPaths() const = 0;
    // What the last read found, kept by the caller between fetches.
    void setReadCache(std::shared_ptr<class LogReadCache> cache) { m_cache = std::move(cache); }
    // For the next fetch: since the last one only these log files changed (see
    // AssistantLogReader::events). Used with a read cache only.
    void setChangedFiles(std::optional<QStringList> files) { m_changedFiles = std::move(files); }
    // After a fetch that succeeded: every file it read (native paths), even those that held
    // nothing of the month.
    std::shared_ptr<const std::vector<std::string>> readFiles() const { return m_readFiles; }

protected:
    struct Texts {
        QString notFound;
        QString found;
    };
    LocalLogAdapter(CodingApp app, UsageSourceSettings settings, Texts texts, QStringList skippedMembers = {});

private:
    CodingApp m_app;
    UsageSourceSettings m_settings;
    Texts m_texts;
    QStringList m_skippedMembers;
    std::shared_ptr<LogReadCache> m_cache;
    std::optional<QStringList> m_changedFiles;
    std::shared_ptr<const std::vector<std::string>> m_readFiles;
};

class ClaudeCodeUsageAdapter final : public LocalLogAdapter {
public:
    explicit ClaudeCodeUsageAdapter(UsageSourceSettings settings);
    QString explainDataSource() const override;
    QStringList candidatePaths() const override;
    QStringList logFolders() const override;
    QStringList fetchPaths() const override;
    // Where Claude Code keeps its data: each entry of $CLAUDE_CONFIG_DIR (a comma-separated
    // list), then ~/.config/claude and ~/.claude.
    static QStringList configFolders();
};

class CodexUsageAdapter final : public LocalLogAdapter {
public:
    explicit CodexUsageAdapter(UsageSourceSettings settings);
    QString explainDataSource() const override;
    QStringList candidatePaths() const override;
    QStringList logFolders() const override;
    QStringList fetchPaths() const override;
    // $CODEX_HOME, then ~/.codex.
    static QStringList homeFolders();
};

} // namespace burnboard

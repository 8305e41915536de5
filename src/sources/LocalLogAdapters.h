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
    // The existing folders (or files) that are read, or none.
    virtual QStringList fetchPaths() const = 0;
    // The folders whose coming into being is worth a refresh: the log folders by default.
    virtual QStringList awaitedFolders() const { return logFolders(); }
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

protected:
    // Reads `paths` (from fetchPaths) off the calling thread: in the assistant's log format by default.
    virtual std::vector<TokenUsageEvent> read(const QDateTime& since, const QStringList& paths, LogReadCache* cache,
                                              const QStringList* changedFiles, std::vector<std::string>* listed) const;

    virtual bool keepsRunningTotals() const { return false; }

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
    std::shared_ptr<class LogReadCache> m_cache;
    std::optional<QStringList> m_changedFiles;
    std::shared_ptr<const std::vector<std::string>> m_readFiles;
    std::optional<RunningTotals> m_runningTotals;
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
    QStringList awaitedFolders() const override;
};

class GeminiCliUsageAdapter final : public LocalLogAdapter {
public:
    explicit GeminiCliUsageAdapter(UsageSourceSettings settings);
    QString explainDataSource() const override;
    QStringList candidatePaths() const override;
    QStringList logFolders() const override;
    QStringList fetchPaths() const override;
    // $GEMINI_CLI_HOME/.gemini, then ~/.gemini.
    static QStringList homeFolders();
};

class OpenCodeUsageAdapter final : public LocalLogAdapter {
public:
    explicit OpenCodeUsageAdapter(UsageSourceSettings settings);
    QString explainDataSource() const override;
    QStringList candidatePaths() const override;
    QStringList logFolders() const override;
    // Its databases (opencode*.db, or $OPENCODE_DB) and its older storage folder.
    QStringList fetchPaths() const override;
    QStringList awaitedFolders() const override { return {dataFolder()}; }
    // $XDG_DATA_HOME/opencode, else ~/.local/share/opencode.
    static QString dataFolder();

protected:
    std::vector<TokenUsageEvent> read(const QDateTime& since, const QStringList& paths, LogReadCache* cache,
                                      const QStringList* changedFiles, std::vector<std::string>* listed) const override;
};

class CopilotCliUsageAdapter final : public LocalLogAdapter {
public:
    explicit CopilotCliUsageAdapter(UsageSourceSettings settings);
    QString explainDataSource() const override;
    QStringList candidatePaths() const override;
    QStringList logFolders() const override;
    QStringList fetchPaths() const override;
    // $COPILOT_HOME, then ~/.copilot.
    static QStringList homeFolders();
};

class AmpUsageAdapter final : public LocalLogAdapter {
public:
    explicit AmpUsageAdapter(UsageSourceSettings settings);
    QString explainDataSource() const override;
    QStringList candidatePaths() const override;
    QStringList logFolders() const override;
    QStringList fetchPaths() const override;
    // $XDG_DATA_HOME/amp, else ~/.local/share/amp.
    static QString dataFolder();
};

class QwenCodeUsageAdapter final : public LocalLogAdapter {
public:
    explicit QwenCodeUsageAdapter(UsageSourceSettings settings);
    QString explainDataSource() const override;
    QStringList candidatePaths() const override;
    QStringList logFolders() const override;
    QStringList fetchPaths() const override;
    // $QWEN_HOME, then ~/.qwen.
    static QStringList homeFolders();
};

class KimiCliUsageAdapter final : public LocalLogAdapter {
public:
    explicit KimiCliUsageAdapter(UsageSourceSettings settings);
    QString explainDataSource() const override;
    QStringList candidatePaths() const override;
    QStringList logFolders() const override;
    QStringList fetchPaths() const override;
    // $KIMI_SHARE_DIR, then ~/.kimi.
    static QStringList homeFolders();
};

// An agent that lives in VS Code (or one of its forks) and keeps a folder per task in the
// editor's storage for extensions.
class VsCodeAgentUsageAdapter : public LocalLogAdapter {
public:
    QString explainDataSource() const override;
    QStringList candidatePaths() const override;
    QStringList logFolders() const override;
    QStringList fetchPaths() const override;
    // The editors' user-data folders: $VSCODE_PORTABLE/user-data, then each product's folder
    // (Code, Code - Insiders, VSCodium, Cursor, Windsurf, Code - OSS) in $XDG_CONFIG_HOME
    // (default ~/.config).
    static QStringList editorFolders();

protected:
    // `extension`: the extension's id as its storage folder is named (lower case); `own`:
    // folders the agent keeps outside the editor.
    VsCodeAgentUsageAdapter(CodingApp app, QString extension, UsageSourceSettings settings, QStringList own = {});

private:
    QStringList storageFolders() const;

    QString m_extension;
    QStringList m_own;
};

class ClineUsageAdapter final : public VsCodeAgentUsageAdapter {
public:
    explicit ClineUsageAdapter(UsageSourceSettings settings);
    // Its own data folder, for its command line and newer sessions: $CLINE_DATA_DIR, else
    // $CLINE_DIR/data, else ~/.cline/data.
    static QString dataFolder();
};

class RooCodeUsageAdapter final : public VsCodeAgentUsageAdapter {
public:
    explicit RooCodeUsageAdapter(UsageSourceSettings settings);
};

// Kilo Code's older extension keeps task folders; Kilo Code 7 (its CLI, and the extension
// built on it) keeps an OpenCode-shaped database: $KILO_DB, else kilo.db or
// kilo-<channel>.db in $XDG_DATA_HOME/kilo. Both are read: the newer one imports old tasks
// with no figures, so nothing counts twice.
class KiloCodeUsageAdapter final : public VsCodeAgentUsageAdapter {
public:
    explicit KiloCodeUsageAdapter(UsageSourceSettings settings);
    QStringList candidatePaths() const override;
    QStringList logFolders() const override;
    QStringList fetchPaths() const override;
    QStringList awaitedFolders() const override;
    // $XDG_DATA_HOME/kilo, else ~/.local/share/kilo.
    static QString dataFolder();

protected:
    std::vector<TokenUsageEvent> read(const QDateTime& since, const QStringList& paths, LogReadCache* cache,
                                      const QStringList* changedFiles, std::vector<std::string>* listed) const override;
};

// An assistant that keeps only a running total per session (see RunningTotalReader).
class RunningTotalAdapter : public LocalLogAdapter {
protected:
    using LocalLogAdapter::LocalLogAdapter;
    bool keepsRunningTotals() const override { return true; }
    std::vector<TokenUsageEvent> read(const QDateTime& since, const QStringList& paths, LogReadCache* cache,
                                      const QStringList* changedFiles, std::vector<std::string>* listed) const override;
};

class FactoryDroidUsageAdapter final : public RunningTotalAdapter {
public:
    explicit FactoryDroidUsageAdapter(UsageSourceSettings settings);
    QString explainDataSource() const override;
    QStringList candidatePaths() const override;
    QStringList logFolders() const override;
    QStringList fetchPaths() const override;
};

class ZedUsageAdapter final : public RunningTotalAdapter {
public:
    explicit ZedUsageAdapter(UsageSourceSettings settings);
    QString explainDataSource() const override;
    QStringList candidatePaths() const override;
    QStringList logFolders() const override;
    // Its threads database.
    QStringList fetchPaths() const override;
    // $XDG_DATA_HOME/zed (default ~/.local/share/zed), then the Flatpak's.
    static QStringList dataFolders();
};

class GooseUsageAdapter final : public RunningTotalAdapter {
public:
    explicit GooseUsageAdapter(UsageSourceSettings settings);
    QString explainDataSource() const override;
    QStringList candidatePaths() const override;
    QStringList logFolders() const override;
    QStringList fetchPaths() const override;
    // $GOOSE_PATH_ROOT/data, else $XDG_DATA_HOME/goose (default ~/.local/share/goose).
    static QString dataFolder();
};

// Every assistant read from this computer's files, in the order of every list of them.
std::vector<std::unique_ptr<LocalLogAdapter>> localLogAdapters(const UsageSourceSettings& settings);

} // namespace burnboard

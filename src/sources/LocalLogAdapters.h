#pragma once

#include "UsageAdapter.h"
#include "model/AppData.h"

#include <QStringList>

namespace burnboard {

// An assistant whose logs lie in a folder under the home folder, read by the log parser.
class LocalLogAdapter : public UsageAdapter {
public:
    CodingApp app() const override { return m_app; }
    QCoro::Task<AdapterAvailability> detectAvailability() override;
    QCoro::Task<std::vector<TokenUsageEvent>> fetchUsageSince(QDateTime date) override;

    // Expanded candidate locations, in the order they are tried.
    virtual QStringList candidatePaths() const = 0;
    // The folder handed to the parser, or empty when there is none.
    virtual QString fetchPath() const = 0;

protected:
    struct Texts {
        QString exactSuffix;
        QString notFound;
        QString found;
    };
    LocalLogAdapter(CodingApp app, UsageSourceSettings settings, Texts texts, QStringList skippedMembers = {});

private:
    CodingApp m_app;
    UsageSourceSettings m_settings;
    Texts m_texts;
    QStringList m_skippedMembers;
};

class ClaudeCodeUsageAdapter final : public LocalLogAdapter {
public:
    explicit ClaudeCodeUsageAdapter(UsageSourceSettings settings);
    QString explainDataSource() const override;
    QStringList candidatePaths() const override;
    QString fetchPath() const override;
};

class CodexUsageAdapter final : public LocalLogAdapter {
public:
    explicit CodexUsageAdapter(UsageSourceSettings settings);
    QString explainDataSource() const override;
    QStringList candidatePaths() const override;
    QString fetchPath() const override;
};

} // namespace burnboard

#pragma once

#include "UsageAdapter.h"
#include "model/AppData.h"

#include <QJsonValue>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace burnboard {

struct CursorUsagePage {
    std::vector<TokenUsageEvent> events;
    bool hasNextPage = false;
};

// Cursor keeps no token log on disk: usage comes from the Cursor Admin API, with a team
// admin key from the system keyring, in 29-day windows fetched page by page.
class CursorUsageAdapter final : public UsageAdapter {
public:
    static constexpr qint64 windowMsecs = 2'505'600'000;
    static constexpr int pageSize = 25;
    static constexpr int maxPagesPerWindow = 100;
    static QUrl defaultBaseURL() { return QUrl(QStringLiteral("https://api.cursor.com")); }

    // `network` must outlive the adapter and live on the calling thread.
    CursorUsageAdapter(UsageSourceSettings settings, QNetworkAccessManager* network, QUrl baseURL = defaultBaseURL());

    CodingApp app() const override { return CodingApp::cursor; }
    QCoro::Task<AdapterAvailability> detectAvailability() override;
    QCoro::Task<std::vector<TokenUsageEvent>> fetchUsageSince(QDateTime date) override;
    QString explainDataSource() const override;

    QCoro::Task<std::vector<TokenUsageEvent>> fetchCursorUsageSince(QDateTime date, QString apiKey);
    QCoro::Task<std::vector<TokenUsageEvent>> fetchCursorUsageWindow(QDateTime startDate, QDateTime endDate,
                                                                     QString apiKey, int pageSize);
    QCoro::Task<CursorUsagePage> fetchCursorUsagePage(QDateTime startDate, QDateTime endDate, QString apiKey, int page,
                                                      int pageSize);

    static QString cursorAPIErrorMessage(std::optional<int> statusCode, const QByteArray& data);
    static qint64 intValue(const QJsonValue& value);
    static std::optional<QDateTime> dateValue(const QJsonValue& value);
    static std::optional<bool> boolValue(const QJsonValue& value);

private:
    std::optional<TokenUsageEvent> eventFrom(const QJsonValue& element, const QDateTime& windowStart) const;

    UsageSourceSettings m_settings;
    QNetworkAccessManager* m_network;
    QUrl m_endpoint;
};

} // namespace burnboard

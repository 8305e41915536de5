#include "CursorUsageAdapter.h"

#include "SourceExplanations.h"

#include "assistants/LocalPaths.h"
#include "logs/UsageAdapterError.h"
#include "model/DateRange.h"
#include "model/DecimalText.h"
#include "storage/KeychainStore.h"
#include "sync/TransportFailure.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <charconv>
#include <cmath>
#include <memory>

namespace burnboard {

namespace {

const QString fallbackMessage = QStringLiteral(
    "Cursor API failed. Check that your key is a Cursor Admin API key for a team account, then try again.");

std::optional<qint64> msecsFromDouble(double ms) {
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e18)
        return std::nullopt;
    return static_cast<qint64>(std::floor(ms));
}

qint64 clampToInt64(double value) {
    const double t = std::trunc(value);
    if (t >= 9223372036854775808.0)
        return INT64_MAX;
    if (t < -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<qint64>(t);
}

std::optional<QString> trimmedText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString().trimmed();
}

} // namespace

CursorUsageAdapter::CursorUsageAdapter(UsageSourceSettings settings, QNetworkAccessManager* network, QUrl baseURL)
    : m_settings(std::move(settings)), m_network(network), m_endpoint(std::move(baseURL)) {
    m_endpoint.setPath(QStringLiteral("/teams/filtered-usage-events"));
}

QString CursorUsageAdapter::explainDataSource() const { return sourceExplanation(CodingApp::cursor); }

QCoro::Task<AdapterAvailability> CursorUsageAdapter::detectAvailability() {
    struct Found {
        QStringList paths;
        bool hasKey;
    };
    QFuture<Found> future = QtConcurrent::run([] {
        Found result{{}, ConnectionSecrets::hasAPIKey(CodingApp::cursor)};
        for (const QString& path : assistants::cursor.files.candidates()) {
            if (LocalPaths::exists(path))
                result.paths << path;
        }
        return result;
    });
    const Found found = co_await future;
    const QString message = QString::fromUtf8(found.hasKey ? assistants::cursor.found : assistants::cursor.notFound);
    co_return AdapterAvailability{CodingApp::cursor, found.hasKey, found.hasKey, message, found.paths};
}

QCoro::Task<std::vector<TokenUsageEvent>> CursorUsageAdapter::fetchUsageSince(QDateTime date) {
    QFuture<ConnectionSecrets::KeyRead> future = QtConcurrent::run([] {
        ConnectionSecrets::KeyRead read = ConnectionSecrets::readAPIKey(CodingApp::cursor, Unlock::wait);
        // A locked keyring is asked to open once while the app runs, never at every refresh.
        static std::atomic<bool> asked{false};
        if (read.locked && !asked.exchange(true))
            read = ConnectionSecrets::readAPIKey(CodingApp::cursor, Unlock::ask);
        return read;
    });
    const ConnectionSecrets::KeyRead read = co_await future;
    if (read.locked)
        throw UsageAdapterError::keyringLocked();
    if (!read.key)
        co_return {};
    const QString key = *read.key;
    co_return co_await fetchCursorUsageSince(date, key);
}

QCoro::Task<std::vector<TokenUsageEvent>> CursorUsageAdapter::fetchCursorUsageSince(QDateTime date, QString apiKey) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<TokenUsageEvent> events;
    QDateTime start = date;
    while (start <= now) {
        const QDateTime end = std::min(start.addMSecs(windowMsecs), now);
        std::vector<TokenUsageEvent> window = co_await fetchCursorUsageWindow(start, end, apiKey, pageSize);
        std::move(window.begin(), window.end(), std::back_inserter(events));
        if (end >= now)
            break;
        start = end.addMSecs(1);
    }
    co_return events;
}

QCoro::Task<std::vector<TokenUsageEvent>>
CursorUsageAdapter::fetchCursorUsageWindow(QDateTime startDate, QDateTime endDate, QString apiKey, int pageSize) {
    std::vector<TokenUsageEvent> events;
    bool more = true;
    for (int page = 1; more && page <= maxPagesPerWindow; ++page) {
        CursorUsagePage result = co_await fetchCursorUsagePage(startDate, endDate, apiKey, page, pageSize);
        std::move(result.events.begin(), result.events.end(), std::back_inserter(events));
        more = result.hasNextPage;
    }
    co_return events;
}

QCoro::Task<CursorUsagePage> CursorUsageAdapter::fetchCursorUsagePage(QDateTime startDate, QDateTime endDate,
                                                                      QString apiKey, int page, int pageSize) {
    QJsonObject body{
        {QStringLiteral("startDate"), startDate.toMSecsSinceEpoch()},
        {QStringLiteral("endDate"), endDate.toMSecsSinceEpoch()},
        {QStringLiteral("page"), page},
        {QStringLiteral("pageSize"), pageSize},
    };
    if (m_settings.apiAccountEmails) {
        auto email = m_settings.apiAccountEmails->find(CodingApp::cursor);
        if (email != m_settings.apiAccountEmails->end() && !email->second.isEmpty())
            body.insert(QStringLiteral("email"), email->second);
    }
    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Basic " + (apiKey + QLatin1Char(':')).toUtf8().toBase64());
    request.setTransferTimeout(60'000);
    // The key travels in our own header; Qt's credential handling would stall on a 401.
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);

    std::unique_ptr<QNetworkReply> reply(m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray data = reply->readAll();
    // A connection that dropped or timed out after the headers leaves half a body.
    if (const auto failure = incompleteAnswer(*reply, data))
        throw UsageAdapterError::unavailable(*failure);
    if (!status.isValid())
        throw UsageAdapterError::unavailable(reply->errorString()); // no HTTP answer at all
    const int code = status.toInt();
    if (code < 200 || code > 299)
        throw UsageAdapterError::unavailable(cursorAPIErrorMessage(code, data));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw UsageAdapterError::unavailable(parseError.errorString());
    CursorUsagePage result;
    if (!document.isObject())
        co_return result;
    const QJsonObject root = document.object();
    const QJsonValue usageEvents = root.value(QStringLiteral("usageEvents"));
    if (!usageEvents.isArray())
        co_return result;
    const QJsonArray elements = usageEvents.toArray();
    if (!std::all_of(elements.begin(), elements.end(), [](const QJsonValue& e) { return e.isObject(); }))
        co_return result;
    for (const QJsonValue& element : elements) {
        if (auto event = eventFrom(element, startDate))
            result.events.push_back(std::move(*event));
    }
    const QJsonObject pagination = root.value(QStringLiteral("pagination")).toObject();
    if (auto hasNext = boolValue(pagination.value(QStringLiteral("hasNextPage"))))
        result.hasNextPage = *hasNext;
    else
        result.hasNextPage = intValue(pagination.value(QStringLiteral("currentPage"))) <
                             intValue(pagination.value(QStringLiteral("numPages")));
    co_return result;
}

std::optional<TokenUsageEvent> CursorUsageAdapter::eventFrom(const QJsonValue& element,
                                                             const QDateTime& windowStart) const {
    const QJsonObject event = element.toObject();
    const QJsonValue usageValue = event.value(QStringLiteral("tokenUsage"));
    if (!usageValue.isObject())
        return std::nullopt;
    const QJsonObject usage = usageValue.toObject();
    const qint64 total = intValue(usage.value(QStringLiteral("totalTokens")));
    qint64 sum = 0;
    for (const char* key : {"inputTokens", "outputTokens", "cacheWriteTokens", "cacheReadTokens"})
        sum = saturatingAdd(sum, intValue(usage.value(QLatin1String(key))));
    const qint64 tokens = total > 0 ? total : sum;
    if (tokens <= 0)
        return std::nullopt;
    const QDateTime date =
        dateValue(event.value(QStringLiteral("timestamp"))).value_or(QDateTime::currentDateTimeUtc());
    if (date < windowStart)
        return std::nullopt;
    return TokenUsageEvent::make(CodingApp::cursor, date, tokens, explainDataSource());
}

QString CursorUsageAdapter::cursorAPIErrorMessage(std::optional<int> statusCode, const QByteArray& data) {
    const QString status = statusCode ? QStringLiteral("HTTP %1").arg(*statusCode) : QStringLiteral("No HTTP status");
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject object = document.object();
        const std::optional<QString> code = trimmedText(object, QStringLiteral("code"));
        const std::optional<QString> message = trimmedText(object, QStringLiteral("message"));
        if (statusCode == 401 || statusCode == 403)
            return QStringLiteral("Cursor API rejected the key (%1). Use a Cursor team Admin API key, not a personal "
                                  "account key.")
                .arg(status);
        if (code == QStringLiteral("internal") && (!message || *message == QStringLiteral("Error")))
            return QStringLiteral("Cursor API returned a temporary internal error (%1). Try Refresh again; if it "
                                  "keeps happening, verify the Admin API key has team access and remove the optional "
                                  "email filter.")
                .arg(status);
        QStringList details;
        for (const auto& part : {code, message}) {
            if (part && !part->isEmpty())
                details << *part;
        }
        if (details.isEmpty())
            return fallbackMessage + QStringLiteral(" (") + status + QStringLiteral(").");
        return QStringLiteral("Cursor API failed (") + status + QStringLiteral("): ") +
               details.join(QStringLiteral(": "));
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(decoder.decode(data)).trimmed();
    if (!decoder.hasError() && !text.isEmpty())
        return QStringLiteral("Cursor API failed (") + status + QStringLiteral("): ") + text;
    return fallbackMessage + QStringLiteral(" (") + status + QStringLiteral(").");
}

qint64 CursorUsageAdapter::intValue(const QJsonValue& value) {
    if (value.isDouble()) {
        constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
        const qint64 exact = value.toInteger(sentinel);
        if (exact != sentinel)
            return exact;
        return clampToInt64(value.toDouble());
    }
    if (value.isString())
        return parseSignedDecimal(value.toString().toStdString()).value_or(0);
    return 0;
}

std::optional<QDateTime> CursorUsageAdapter::dateValue(const QJsonValue& value) {
    double ms = 0;
    if (value.isDouble()) {
        ms = value.toDouble();
    } else if (value.isString()) {
        std::string text = value.toString().toStdString();
        // A leading "+" reads like any other number text; from_chars alone refuses it.
        if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
            text.erase(0, 1);
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
        if (ec != std::errc() || end != text.data() + text.size() || text.empty())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (auto msecs = msecsFromDouble(ms); msecs && isWithinDateRange(*msecs))
        return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
    return std::nullopt;
}

std::optional<bool> CursorUsageAdapter::boolValue(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString text = value.toString().toLower();
        if (text == QStringLiteral("true") || text == QStringLiteral("1"))
            return true;
        if (text == QStringLiteral("false") || text == QStringLiteral("0"))
            return false;
    }
    return std::nullopt;
}

} // namespace burnboard

#include "SyncClient.h"

#include "TransportFailure.h"

#include "model/DecodingError.h"
#include "model/Handle.h"
#include "model/JsonFields.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>

#include <memory>

namespace burnboard {

SyncClient::SyncClient(QNetworkAccessManager* network, std::chrono::milliseconds transferTimeout)
    : m_network(network ? network : new QNetworkAccessManager), m_ownsNetwork(network == nullptr),
      m_transferTimeout(transferTimeout) {}

SyncClient::~SyncClient() {
    if (m_ownsNetwork)
        delete m_network;
}

QNetworkRequest SyncClient::request(const QString& path, const QString& backendURL) const {
    const QUrl base(backendURL, QUrl::StrictMode);
    if (backendURL.isEmpty() || !base.isValid())
        throw SyncError::invalidURL();
    // A path starting with "/" replaces the whole path of the backend URL (RFC 3986).
    const QUrl reference(path, QUrl::StrictMode);
    const QUrl url = base.resolved(reference);
    if (!reference.isValid() || !url.isValid())
        throw SyncError::invalidURL();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(static_cast<int>(m_transferTimeout.count()));
    return request;
}

void SyncClient::setComputerKey(const QUuid& user, const ComputerKey& key) { m_keys.insert(user, key); }

std::optional<ComputerKey> SyncClient::computerKey(const QUuid& user) const {
    if (const auto it = m_keys.constFind(user); it != m_keys.constEnd())
        return *it;
    return std::nullopt;
}

void SyncClient::forgetComputerKey(const QUuid& user) { m_keys.remove(user); }

void SyncClient::authorize(QNetworkRequest& request, const QUuid& user) const {
    if (const auto it = m_keys.constFind(user); !user.isNull() && it != m_keys.constEnd())
        request.setRawHeader("Authorization", "Bearer " + it->key.toLatin1());
}

QCoro::Task<QByteArray> SyncClient::post(QString path, QString backendURL, QJsonObject body, QUuid user) {
    QNetworkRequest built = request(path, backendURL);
    authorize(built, user);
    co_return co_await send(built, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QCoro::Task<QByteArray> SyncClient::get(QString path, QString backendURL, QUuid user) {
    QNetworkRequest built = request(path, backendURL);
    authorize(built, user);
    const QString key = built.url().toString();
    if (const auto tagged = m_tagged.find(key); tagged != m_tagged.end())
        built.setRawHeader("If-None-Match", tagged->second.etag);
    const Answer answer = co_await exchange(built, "GET", {});
    // Looked up again: another request may have changed what is kept meanwhile.
    const auto kept = m_tagged.find(key);
    if (answer.status == 304 && kept != m_tagged.end()) {
        const QByteArray data = kept->second.data;
        co_return data;
    }
    validate(answer.status, answer.data);
    if (!answer.etag.isEmpty()) {
        if (m_tagged.size() >= maxTagged && !m_tagged.count(key))
            m_tagged.clear(); // a viewer asks for a handful of addresses; this is another profile's or server's
        m_tagged[key] = {answer.etag, answer.data};
    } else {
        m_tagged.erase(key);
    }
    co_return answer.data;
}

QCoro::Task<SyncClient::Answer> SyncClient::exchange(QNetworkRequest request, QByteArray method, QByteArray body) {
    // Handed back to Qt, not deleted here: a reply that timed out or failed in its handshake
    // can still have events on their way to it.
    const auto later = [](QNetworkReply* finished) { finished->deleteLater(); };
    std::unique_ptr<QNetworkReply, decltype(later)> reply(
        method == "POST" ? m_network->post(request, body) : m_network->get(request), later);
    co_await reply.get();
    // Qt's words for its own time-out are "Operation canceled": say what happened.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        throw SyncError::transport(QStringLiteral("The server did not answer within %1 seconds.")
                                       .arg(QString::number(double(m_transferTimeout.count()) / 1000.0, 'g', 3)));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray data = reply->readAll();
    // A connection that dropped or timed out after the headers leaves half a body.
    if (const auto failure = incompleteAnswer(*reply, data))
        throw SyncError::transport(*failure);
    if (!status.isValid()) {
        // No HTTP answer at all: the network layer's own words.
        if (reply->error() != QNetworkReply::NoError)
            throw SyncError::transport(reply->errorString());
        throw SyncError::invalidResponse();
    }
    co_return Answer{status.toInt(), data, reply->rawHeader("ETag")};
}

QCoro::Task<QByteArray> SyncClient::send(QNetworkRequest request, QByteArray method, QByteArray body) {
    const Answer answer = co_await exchange(std::move(request), std::move(method), std::move(body));
    validate(answer.status, answer.data);
    co_return answer.data;
}

void SyncClient::validate(std::optional<int> statusCode, const QByteArray& data) {
    if (!statusCode)
        throw SyncError::invalidResponse();
    if (*statusCode >= 200 && *statusCode <= 299)
        return;
    QString reason;
    if (auto value = wire::parseValue(data); value && value->isObject())
        reason = value->toObject().value(QStringLiteral("reason")).toString();
    throw SyncError::server(serverErrorMessage(data).value_or(QStringLiteral("HTTP %1").arg(*statusCode)), *statusCode,
                            reason);
}

std::optional<QString> SyncClient::serverErrorMessage(const QByteArray& data) {
    if (auto value = wire::parseValue(data); value && value->isObject()) {
        const QJsonObject object = value->toObject();
        if (object.value(QStringLiteral("error")).isString())
            return object.value(QStringLiteral("error")).toString();
        if (object.value(QStringLiteral("message")).isString())
            return object.value(QStringLiteral("message")).toString();
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(decoder.decode(data)).trimmed();
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

QJsonValue SyncClient::decode(const QByteArray& data) {
    QString error;
    if (auto value = wire::parseValue(data, &error))
        return *value;
    throw DecodingError(QStringLiteral("The backend's answer is not valid JSON: ") + error);
}

QString SyncClient::friendsPath(const UserProfile& profile) {
    return QStringLiteral("/friends/") + json::uuidText(profile.id);
}

QString SyncClient::leaderboardPath(const UserProfile& profile, Timeframe timeframe) {
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(rawValue(timeframe)));
    return QStringLiteral("/leaderboard/") + json::uuidText(profile.id) + QStringLiteral("?timeframe=") + encoded;
}

QCoro::Task<UserProfile> SyncClient::upsertUser(UserProfile profile, QString backendURL, bool keepPicture,
                                                QString deviceName) {
    if (!m_keys.contains(profile.id) && m_makesKeys)
        m_keys.insert(profile.id, ComputerKey{QUuid::createUuid(), ComputerKey::make()});
    const QJsonObject body = wire::upsertUserRequest(profile, keepPicture, computerKey(profile.id),
                                                     deviceName.isEmpty() ? QStringLiteral("Computer") : deviceName);
    QCoro::Task<QByteArray> sent = post(QStringLiteral("/users"), backendURL, body, profile.id);
    const QByteArray data = co_await sent;
    co_return wire::userProfile(decode(data));
}

QCoro::Task<std::vector<SyncedFriend>> SyncClient::sendFriendRequest(UserProfile profile, QString handleOrInviteCode,
                                                                     QString backendURL) {
    const QByteArray data = co_await post(QStringLiteral("/friends/request"), backendURL,
                                          wire::friendRequest(profile, handleOrInviteCode), profile.id);
    co_return wire::syncedFriends(decode(data));
}

QCoro::Task<std::vector<SyncedFriend>> SyncClient::respondToRequest(UserProfile profile, QUuid friendId,
                                                                    FriendRequestStatus status, QString backendURL) {
    const QByteArray data = co_await post(QStringLiteral("/friends/respond"), backendURL,
                                          wire::respondRequest(profile, friendId, status), profile.id);
    co_return wire::syncedFriends(decode(data));
}

QCoro::Task<std::vector<SyncedFriend>> SyncClient::removeFriend(UserProfile profile, QUuid friendId,
                                                                QString backendURL) {
    const QByteArray data = co_await post(QStringLiteral("/friends/remove"), backendURL,
                                          wire::removeRequest(profile, friendId), profile.id);
    co_return wire::syncedFriends(decode(data));
}

QCoro::Task<std::vector<SyncedFriend>> SyncClient::declineAllRequests(UserProfile profile, QString backendURL) {
    const QByteArray data =
        co_await post(QStringLiteral("/friends/decline-all"), backendURL, wire::declineAllRequest(profile), profile.id);
    co_return wire::syncedFriends(decode(data));
}

QCoro::Task<std::vector<SyncedFriend>> SyncClient::fetchFriends(UserProfile profile, QString backendURL) {
    const QByteArray data = co_await get(friendsPath(profile), backendURL, profile.id);
    co_return wire::syncedFriends(decode(data));
}

QCoro::Task<> SyncClient::uploadAggregates(UserProfile profile, std::vector<TokenAggregate> aggregates,
                                           QString backendURL, std::optional<ThisComputer> computer) {
    const QByteArray data = co_await post(QStringLiteral("/usage"), backendURL,
                                          wire::uploadRequest(profile, aggregates, computer), profile.id);
    (void)decode(data); // any JSON will do, but it must be JSON
}

// Bodies and tasks are named locals: GCC 12 mishandles temporaries inside a co_await expression.
QCoro::Task<TransferCode> SyncClient::createTransferCode(UserProfile profile, QString backendURL) {
    const QJsonObject body{{QStringLiteral("userId"), json::uuidText(profile.id)}};
    QCoro::Task<QByteArray> sent = post(QStringLiteral("/devices/code"), backendURL, body, profile.id);
    const QByteArray data = co_await sent;
    co_return wire::transferCode(decode(data));
}

QCoro::Task<UserProfile> SyncClient::redeemTransferCode(QString code, QString backendURL,
                                                        std::optional<ComputerKey> key, QString deviceName) {
    if (!key && m_makesKeys)
        key = ComputerKey{QUuid::createUuid(), ComputerKey::make()};
    QJsonObject body{{QStringLiteral("code"), code}};
    if (key) {
        body.insert(QStringLiteral("computerKey"), key->key);
        body.insert(QStringLiteral("deviceId"), json::uuidText(key->device));
        body.insert(QStringLiteral("deviceName"), deviceName.isEmpty() ? QStringLiteral("Computer") : deviceName);
    }
    QCoro::Task<QByteArray> sent = post(QStringLiteral("/devices/redeem"), backendURL, body);
    const QByteArray data = co_await sent;
    UserProfile profile = wire::userProfile(decode(data));
    if (key)
        m_keys.insert(profile.id, *key);
    co_return profile;
}

QCoro::Task<std::vector<ProfileComputer>> SyncClient::fetchComputers(UserProfile profile, QString backendURL) {
    const QString path = QStringLiteral("/devices/") + json::uuidText(profile.id);
    QCoro::Task<QByteArray> sent = get(path, backendURL, profile.id);
    const QByteArray data = co_await sent;
    co_return wire::profileComputers(decode(data));
}

QCoro::Task<std::vector<ProfileComputer>> SyncClient::renameComputer(UserProfile profile, QUuid computer, QString name,
                                                                     QString backendURL) {
    const QJsonObject body{{QStringLiteral("userId"), json::uuidText(profile.id)},
                           {QStringLiteral("deviceId"), json::uuidText(computer)},
                           {QStringLiteral("name"), name}};
    QCoro::Task<QByteArray> sent = post(QStringLiteral("/devices/rename"), backendURL, body, profile.id);
    const QByteArray data = co_await sent;
    co_return wire::profileComputers(decode(data));
}

QCoro::Task<std::vector<ProfileComputer>> SyncClient::removeComputer(UserProfile profile, QUuid computer,
                                                                     QString backendURL) {
    const QJsonObject body{{QStringLiteral("userId"), json::uuidText(profile.id)},
                           {QStringLiteral("deviceId"), json::uuidText(computer)}};
    QCoro::Task<QByteArray> sent = post(QStringLiteral("/devices/remove"), backendURL, body, profile.id);
    const QByteArray data = co_await sent;
    co_return wire::profileComputers(decode(data));
}

QCoro::Task<std::vector<LeaderboardRow>> SyncClient::fetchLeaderboard(UserProfile profile, Timeframe timeframe,
                                                                      QString backendURL) {
    const QByteArray data = co_await get(leaderboardPath(profile, timeframe), backendURL, profile.id);
    co_return wire::leaderboardRows(decode(data));
}

QCoro::Task<QString> SyncClient::inviterHandle(QString inviteCode, QString backendURL) {
    const QString path = QStringLiteral("/invites/") + QString::fromLatin1(QUrl::toPercentEncoding(inviteCode));
    const QByteArray data = co_await get(path, backendURL);
    const QString handle =
        json::string(json::required(json::object(decode(data), QStringLiteral("invite")), QStringLiteral("handle")),
                     QStringLiteral("handle"));
    if (!Handle::isValid(handle))
        throw DecodingError(QStringLiteral("The server sent a handle that is not valid."));
    co_return handle;
}

} // namespace burnboard

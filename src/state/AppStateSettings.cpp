// The settings operations of AppState.
#include "AppState.h"

#include "storage/KeychainStore.h"

namespace burnboard {

void AppState::setDemoMode(bool on) {
    m_data.demoMode = on;
    saveAndRefreshMenuTitle();
    followUp([this] { return refreshUsage(); });
}

void AppState::setBackendURL(const QString& url) {
    if (url.trimmed() != m_data.backendURL)
        m_data.computerRemoved = false; // removed on that server, not on this one
    m_data.backendURL = url.trimmed();
    // A key goes to the server that took it, never to another.
    applyComputerKey();
    saveAndRefreshMenuTitle();
}

void AppState::setAppEnabled(CodingApp app, bool enabled) {
    forgetWhatWasRead();
    if (enabled)
        m_data.sourceSettings.enabledApps.insert(app);
    else
        m_data.sourceSettings.enabledApps.erase(app);
    saveAndRefreshMenuTitle();
    followUp([this] { return refreshUsage(); });
}

void AppState::setCustomPath(const std::optional<QString>& path, CodingApp app) {
    forgetWhatWasRead();
    if (path && !path->isEmpty())
        m_data.sourceSettings.customPaths[app] = *path;
    else
        m_data.sourceSettings.customPaths.erase(app);
    saveAndRefreshMenuTitle();
    followUp([this]() -> QCoro::Task<> {
        co_await detectAdapters();
        co_await refreshUsage();
    });
}

void AppState::setTimeframe(Timeframe timeframe) {
    m_selectedTimeframe = timeframe;
    emit selectedTimeframeChanged();
    rebuildLeaderboard();
    followUp([this] { return registerAndRefresh(); });
}

void AppState::saveAPIConnection(CodingApp app, const QString& apiKey, const std::optional<QString>& accountEmail) {
    const QString key = apiKey.trimmed();
    if (key.isEmpty())
        return;
    try {
        ConnectionSecrets::saveAPIKey(key, app);
    } catch (const KeychainError& error) {
        setSyncStatus(error.description()); // never the key itself
        return;
    }
    m_data.sourceSettings.enabledApps.insert(app);
    m_data.demoMode = false;
    setSourceHealth(app, {}); // a new key is connected once a read with it succeeds
    setAPIAccountEmail(accountEmail, app);
    refreshAPIKeyConnections();
    setSyncStatus(shortName(app) + QStringLiteral(" connected"));
    saveAndRefreshMenuTitle();
    followUp([this]() -> QCoro::Task<> {
        co_await detectAdapters();
        co_await refreshUsage();
    });
}

void AppState::setAPIAccountEmail(const std::optional<QString>& email, CodingApp app) {
    AppTextMap emails = m_data.sourceSettings.apiAccountEmails.value_or(AppTextMap{});
    const QString normalized = email.value_or(QString()).trimmed().toLower();
    if (normalized.isEmpty())
        emails.erase(app);
    else
        emails[app] = normalized;
    m_data.sourceSettings.apiAccountEmails = emails;
    saveAndRefreshMenuTitle();
}

void AppState::removeAPIConnection(CodingApp app) {
    ConnectionSecrets::deleteAPIKey(app);
    setSourceHealth(app, {});
    setAPIAccountEmail(std::nullopt, app);
    refreshAPIKeyConnections();
    followUp([this]() -> QCoro::Task<> {
        co_await detectAdapters();
        co_await refreshUsage();
    });
}

void AppState::refreshAPIKeyConnections() {
    std::map<CodingApp, bool> connections;
    for (CodingApp app : allCodingApps)
        connections[app] = ConnectionSecrets::hasAPIKey(app);
    m_apiKeyConnections = std::move(connections);
    emit apiKeyConnectionsChanged();
}

void AppState::setProfileAvatarDataURL(const std::optional<QString>& dataURL) {
    if (!m_data.profile)
        return;
    m_data.profile->avatarDataURL = dataURL;
    m_data.pictureUnsent = true;
    saveAndRefreshMenuTitle();
    rebuildLeaderboard();
    followUp([this] { return registerAndRefresh(); });
}

void AppState::setAutoRefresh(bool on) {
    if (m_data.autoRefresh == on)
        return;
    m_data.autoRefresh = on;
    saveAndRefreshMenuTitle();
}

void AppState::resetLocalProfile() {
    // The server chosen stays chosen: a new profile there is the likely next step.
    const QString server = m_data.backendURL;
    if (m_data.profile)
        m_syncClient->forgetComputerKey(m_data.profile->id);
    m_computerKeys.clear();
    m_computerKeyUnread = false;
    m_registrationWaitsForKeyring = false;
    m_data = AppData::empty();
    m_data.backendURL = server;
    // Gone for good: a later start must not bring it back from the keyring.
    ProfileSecret::forget(m_store->filePath());
    m_keyringWriteDue = false;
    setComputers({});
    m_otherComputers.clear();
    m_uploadProblem.clear();
    m_inviteToSend.reset();
    keepGivenHandle();
    ++m_profileGeneration;
    saveAndRefreshMenuTitle();
    rebuildLeaderboard();
}

} // namespace burnboard

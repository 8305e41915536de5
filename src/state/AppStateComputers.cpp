// One profile on several computers: the code that brings it to another, the list of its
// computers, and the copy of the profile in the keyring.
#include "AppState.h"

#include "storage/KeychainStore.h"
#include "sync/SyncError.h"

#include <QSysInfo>

namespace burnboard {

ThisComputer AppState::thisComputer() const {
    QString name = QSysInfo::machineHostName().trimmed().left(64);
    if (name.isEmpty())
        name = QStringLiteral("Computer");
    return {m_data.deviceId.value_or(QUuid()), name};
}

void AppState::ensureDeviceId() {
    if (!m_data.deviceId)
        m_data.deviceId = QUuid::createUuid();
}

void AppState::keepProfileInKeyring(Unlock unlock) {
    m_keyringWriteDue = false;
    if (!m_data.profile) {
        if (m_data.keyringCopy) {
            ProfileSecret::forget(m_store->filePath());
            m_data.keyringCopy.reset();
        }
        return;
    }
    // The copy holds the key: written before the key was read, it would lose it.
    if (m_computerKeyUnread) {
        m_keyringWriteDue = true;
        return;
    }
    const ProfileSecret::Kept kept{*m_data.profile, m_data.backendURL, m_data.deviceId, m_computerKeys};
    const QString digest = ProfileSecret::digest(kept);
    if (m_data.keyringCopy == digest)
        return;
    // Found locked a moment ago: asking the keyring again on every change would not help;
    // its unlock (or a minute) tells when to try.
    const QDateTime at = QDateTime::currentDateTimeUtc();
    if (unlock == Unlock::wait && m_keyringFoundLocked && m_keyringFoundLocked->secsTo(at) < 60) {
        m_keyringWriteDue = true;
        return;
    }
    if (!ProfileSecret::keep(m_store->filePath(), kept, unlock)) {
        m_keyringWriteDue = true;
        m_keyringFoundLocked = at;
        return;
    }
    m_keyringFoundLocked.reset();
    m_data.keyringCopy = digest;
    m_data.computerKeysKept = m_data.computerKeysKept || !m_computerKeys.empty();
    m_saver->request();
}

void AppState::keyringChanged() {
    m_keyringFoundLocked.reset();
    if (m_computerKeyUnread)
        readComputerKey();
    if (m_registrationWaitsForKeyring && !m_computerKeyUnread) {
        m_registrationWaitsForKeyring = false;
        syncInBackground();
    }
    if (m_keyringWriteDue)
        keepProfileInKeyring(Unlock::wait);
    if (m_keyWaitsForKeyring) {
        m_keyWaitsForKeyring = false;
        requestRefresh();
    }
}

void AppState::restoreProfileFromKeyring() {
    if (m_data.profile)
        return;
    std::optional<ProfileSecret::Kept> kept = ProfileSecret::read(m_store->filePath());
    if (!kept)
        return;
    m_data.profile = kept->profile;
    if (!kept->backendURL.isEmpty())
        m_data.backendURL = kept->backendURL;
    m_data.demoMode = false;
    m_data.deviceId = kept->deviceId;
    m_computerKeys = kept->computerKeys;
    m_data.keyringCopy = ProfileSecret::digest(*kept);
    ensureDeviceId();
    m_restoredProfileNotice =
        QStringLiteral("Your profile @%1 was restored from the system keyring: the state file %2.")
            .arg(kept->profile.handle,
                 m_unreadableStateFile ? QStringLiteral("could not be read") : QStringLiteral("was missing"));
    m_syncStatus = *m_restoredProfileNotice;
    m_saver->request();
}

void AppState::readComputerKey() {
    m_computerKeyUnread = false;
    if (!m_data.profile)
        return;
    KeychainStore::Presence presence = KeychainStore::Presence::absent;
    try {
        presence = KeychainStore::presence(ConnectionSecrets::service(), ProfileSecret::account(m_store->filePath()));
    } catch (const KeychainError&) {
        // No keyring, or one that does not answer yet: a key kept there before is waited for.
        m_computerKeyUnread = m_data.computerKeysKept;
        return applyComputerKey();
    }
    if (presence == KeychainStore::Presence::locked) {
        m_computerKeyUnread = true;
        return;
    }
    if (presence == KeychainStore::Presence::readable) {
        const std::optional<ProfileSecret::Kept> kept = ProfileSecret::read(m_store->filePath());
        if (!kept) {
            m_computerKeyUnread = m_data.computerKeysKept;
            return;
        }
        takeKeysFrom(*kept);
    }
    applyComputerKey();
}

void AppState::takeKeysFrom(const ProfileSecret::Kept& kept) {
    // The copy of this profile on this computer only: a key opens one computer's place.
    if (kept.profile.id == m_data.profile->id && kept.deviceId == m_data.deviceId)
        m_computerKeys = kept.computerKeys;
}

AppState::KeyReady AppState::ensureComputerKey(Unlock unlock) {
    if (!m_data.profile)
        return KeyReady::none;
    if (m_computerKeyUnread) {
        readComputerKey(); // never asks
        if (m_computerKeyUnread && unlock == Unlock::ask) {
            // The user acts: reading may ask to unlock.
            if (const auto kept = ProfileSecret::read(m_store->filePath())) {
                m_computerKeyUnread = false;
                takeKeysFrom(*kept);
            }
        }
        if (m_computerKeyUnread)
            return KeyReady::waiting;
    }
    if (currentComputerKey()) {
        applyComputerKey();
        return KeyReady::ready;
    }
    ensureDeviceId();
    std::map<QString, QString> keys = m_computerKeys;
    const QString key = ComputerKey::make();
    keys[m_data.backendURL] = key;
    const ProfileSecret::Kept kept{*m_data.profile, m_data.backendURL, m_data.deviceId, keys};
    switch (ProfileSecret::keepTelling(m_store->filePath(), kept, unlock)) {
    case ProfileSecret::Outcome::kept:
        m_computerKeys = std::move(keys);
        m_data.keyringCopy = ProfileSecret::digest(kept);
        m_data.computerKeysKept = true;
        m_keyringWriteDue = false;
        m_saver->request();
        applyComputerKey();
        return KeyReady::ready;
    case ProfileSecret::Outcome::locked: return KeyReady::waiting;
    case ProfileSecret::Outcome::noKeyring: break;
    }
    return KeyReady::none;
}

std::optional<QString> AppState::currentComputerKey() const {
    const auto it = m_computerKeys.find(m_data.backendURL);
    if (it == m_computerKeys.end())
        return std::nullopt;
    return it->second;
}

void AppState::applyComputerKey() {
    if (!m_data.profile)
        return;
    if (const auto key = currentComputerKey(); key && m_data.deviceId)
        m_syncClient->setComputerKey(m_data.profile->id, ComputerKey{*m_data.deviceId, *key});
    else
        m_syncClient->forgetComputerKey(m_data.profile->id);
}

QString AppState::computerRemovedStatus() {
    return QStringLiteral("This computer was removed from your profile on another computer. To count it here "
                          "again, reset in Settings and add it with a code from a computer that still has the "
                          "profile.");
}

void AppState::noteRemoval(const Error& error) {
    const auto* sync = dynamic_cast<const SyncError*>(&error);
    if (!sync || !sync->computerRemoved() || m_data.computerRemoved || !m_data.profile)
        return;
    m_data.computerRemoved = true;
    m_computers.clear();
    emit computersChanged();
    setSyncStatus(computerRemovedStatus());
    saveAndRefreshMenuTitle();
    rebuildLeaderboard();
}

QCoro::Task<std::optional<TransferCode>> AppState::addAnotherComputer() {
    if (!m_data.profile)
        co_return std::nullopt;
    // The user acts: a copy that waited for the keyring may ask for it now.
    keepProfileInKeyring(Unlock::ask);
    if (!hasServer()) {
        setSyncStatus(QStringLiteral("Another computer needs a server to share the profile: choose one in the "
                                     "settings first."));
        co_return std::nullopt;
    }
    if (m_data.computerRemoved) {
        setSyncStatus(computerRemovedStatus());
        co_return std::nullopt;
    }
    const UserProfile profile = *m_data.profile;
    const QString backendURL = m_data.backendURL;
    const quint64 generation = m_profileGeneration;
    try {
        QCoro::Task<TransferCode> made = m_syncClient->createTransferCode(profile, backendURL);
        TransferCode code = co_await made;
        if (!isCurrentProfile(generation))
            co_return std::nullopt;
        co_return code;
    } catch (const Error& error) {
        noteRemoval(error);
        if (isCurrentProfile(generation))
            setSyncStatus(QStringLiteral("Backend offline: ") + error.description());
    }
    co_return std::nullopt;
}

QCoro::Task<bool> AppState::useProfileWithCode(QString code) {
    if (!hasServer()) {
        setSyncStatus(QStringLiteral("Choose the server your profile is on (“Use another server”) first."));
        co_return false;
    }
    const QString backendURL = m_data.backendURL;
    const quint64 generation = m_profileGeneration;
    // A computer of its own, with its own key: the totals of the one that made the code stay
    // that one's. Without a keyring to keep a key in, it joins as computers did before keys.
    std::optional<ComputerKey> key;
    try {
        KeychainStore::storeIsLocked();
        key = ComputerKey{QUuid::createUuid(), ComputerKey::make()};
    } catch (const KeychainError&) {
    }
    try {
        QCoro::Task<UserProfile> redeemed =
            m_syncClient->redeemTransferCode(code.trimmed(), backendURL, key, thisComputer().name);
        const UserProfile profile = co_await redeemed;
        // A profile made here meanwhile, or another server chosen, is not replaced.
        if (m_profileGeneration != generation || m_data.profile || m_data.backendURL != backendURL)
            co_return false;
        m_data.profile = profile;
        ++m_profileGeneration;
        m_data.deviceId = key ? key->device : QUuid::createUuid();
        m_computerKeys.clear();
        if (key)
            m_computerKeys[backendURL] = key->key;
        m_computerKeyUnread = false;
        m_data.computerRemoved = false;
        applyComputerKey();
        m_data.demoMode = false;
        clearPendingJoin();
        setSyncStatus(QStringLiteral("Using @%1 on this computer too.").arg(profile.handle));
        keepProfileInKeyring(Unlock::ask);
        saveAndRefreshMenuTitle();
        rebuildLeaderboard();
        followUp([this] { return refreshAll(); });
        co_return true;
    } catch (const Error& error) {
        noteRemoval(error);
        setSyncStatus(error.description());
    }
    co_return false;
}

QCoro::Task<> AppState::refreshComputers() {
    if (!m_data.profile || !actsOnServer())
        co_return;
    const UserProfile profile = *m_data.profile;
    const quint64 generation = m_profileGeneration;
    try {
        QCoro::Task<std::vector<ProfileComputer>> fetched = m_syncClient->fetchComputers(profile, m_data.backendURL);
        std::vector<ProfileComputer> computers = co_await fetched;
        if (isCurrentProfile(generation))
            setComputers(std::move(computers));
    } catch (const Error& error) {
        noteRemoval(error);
        if (isCurrentProfile(generation))
            setSyncStatus(QStringLiteral("Backend offline: ") + error.description());
    }
}

QCoro::Task<> AppState::renameComputer(QUuid computer, QString name) {
    if (!m_data.profile || !actsOnServer() || name.trimmed().isEmpty())
        co_return;
    const UserProfile profile = *m_data.profile;
    const quint64 generation = m_profileGeneration;
    try {
        QCoro::Task<std::vector<ProfileComputer>> renamed =
            m_syncClient->renameComputer(profile, computer, name.trimmed(), m_data.backendURL);
        std::vector<ProfileComputer> computers = co_await renamed;
        if (isCurrentProfile(generation))
            setComputers(std::move(computers));
    } catch (const Error& error) {
        noteRemoval(error);
        if (isCurrentProfile(generation))
            setSyncStatus(QStringLiteral("Backend offline: ") + error.description());
    }
}

QCoro::Task<> AppState::removeComputer(QUuid computer) {
    if (!m_data.profile || !actsOnServer())
        co_return;
    const UserProfile profile = *m_data.profile;
    const quint64 generation = m_profileGeneration;
    try {
        QCoro::Task<std::vector<ProfileComputer>> removed =
            m_syncClient->removeComputer(profile, computer, m_data.backendURL);
        std::vector<ProfileComputer> computers = co_await removed;
        if (!isCurrentProfile(generation))
            co_return;
        setComputers(std::move(computers));
        // Its share leaves the boards at once.
        followUp([this] { return refreshBoards(); });
    } catch (const Error& error) {
        noteRemoval(error);
        if (isCurrentProfile(generation))
            setSyncStatus(QStringLiteral("Backend offline: ") + error.description());
    }
}

void AppState::setComputers(std::vector<ProfileComputer> computers) {
    if (computers == m_computers)
        return;
    m_computers = std::move(computers);
    emit computersChanged();
}

} // namespace burnboard

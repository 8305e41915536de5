#include "DocumentSaver.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace burnboard {

DocumentSaver::DocumentSaver(Document document, Write write, std::chrono::milliseconds usageDelay, QObject* parent)
    : QObject(parent), m_document(std::move(document)), m_write(std::move(write)), m_usageDelay(usageDelay),
      m_usageTimer(new QTimer(this)) {
    m_usageTimer->setSingleShot(true);
    connect(m_usageTimer, &QTimer::timeout, this, [this] {
        m_usageDue = true;
        request();
    });
}

DocumentSaver::~DocumentSaver() { m_save.waitForFinished(); }

void DocumentSaver::request() {
    if (m_finished)
        return;
    m_wanted = true;
    if (m_running)
        return;
    // Changes made in the same turn of the event loop are written once.
    m_running = true;
    QTimer::singleShot(0, this, [this] { start(); });
}

void DocumentSaver::finish() {
    m_finished = true;
    m_usageTimer->stop();
    m_save.waitForFinished();
    if (m_wanted && !sameDocument(m_document(), m_written))
        m_write(m_document());
    m_wanted = false;
    m_running = false;
}

bool DocumentSaver::sameDocument(const AppData& data, const std::optional<AppData>& written) {
    if (!written)
        return false;
    return ignoringTimes(data, *written) == *written;
}

// The time of a refresh or a board fetch that found nothing new is no reason to write; it
// goes with the next change.
AppData DocumentSaver::ignoringTimes(AppData data, const AppData& reference) {
    data.lastRefreshAt = reference.lastRefreshAt;
    if (data.friendTotals && reference.friendTotals)
        for (KeptBoard& board : data.friendTotals->boards)
            if (const KeptBoard* other = reference.friendTotals->board(board.timeframe))
                board.fetchedAt = other->fetchedAt;
    return data;
}

bool DocumentSaver::onlyUsageChanged() const {
    if (!m_handedToSave)
        return false;
    AppData compared = ignoringTimes(m_document(), *m_handedToSave);
    compared.usageEvents = m_handedToSave->usageEvents;
    return compared == *m_handedToSave;
}

void DocumentSaver::start() {
    if (m_finished)
        return;
    if (!m_wanted) {
        m_running = false;
        return;
    }
    if (m_usageDelay.count() > 0 && !m_usageDue && onlyUsageChanged()) {
        // Written when the delay is over (not restarted by later changes), or with the next
        // other change.
        if (!m_usageTimer->isActive())
            m_usageTimer->start(m_usageDelay);
        m_running = false;
        return;
    }
    m_usageTimer->stop();
    m_usageDue = false;
    m_wanted = false;
    m_running = true;
    m_handedToSave = m_document();
    // A month of heavy use is a large document: encoding it must not stall the interface.
    m_save = QtConcurrent::run([this, snapshot = *m_handedToSave] {
        // Only this job and finish() touch what was written; saves never overlap.
        if (sameDocument(snapshot, m_written))
            return;
        if (m_write(snapshot))
            m_written = snapshot;
        else
            m_written.reset();
    });
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_running = false;
        if (m_wanted)
            start(); // the latest document, since something changed meanwhile
    });
    watcher->setFuture(m_save);
}

} // namespace burnboard

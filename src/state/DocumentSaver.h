#pragma once

#include "model/AppData.h"

#include <QFuture>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace burnboard {

// Writes the application document without blocking the interface: a snapshot is written on
// a worker thread, changes made in one turn of the event loop are written once, saves never
// overlap, and a document equal to the one last written (its fetch and refresh times aside)
// is not written again. A change of the usage events alone may wait `usageDelay`: the logs
// still hold them, and a session being written changes them every few seconds.
class DocumentSaver : public QObject {
    Q_OBJECT
public:
    using Document = std::function<const AppData&()>;
    // Runs on a worker thread; true when the document is on disk.
    using Write = std::function<bool(const AppData&)>;

    DocumentSaver(Document document, Write write, std::chrono::milliseconds usageDelay, QObject* parent = nullptr);
    ~DocumentSaver() override;

    // The document changed: write it soon.
    void request();
    // Nothing is lost on quit: finishes the write in flight, then writes what waits.
    void finish();
    // A save is being written or waits to be.
    bool isSaving() const { return m_running; }

    // `data` with the times that are no reason to write taken from `reference`.
    static AppData ignoringTimes(AppData data, const AppData& reference);

private:
    void start();
    static bool sameDocument(const AppData& data, const std::optional<AppData>& written);
    // Only the usage events (or the times) differ from the last snapshot handed over.
    bool onlyUsageChanged() const;

    Document m_document;
    Write m_write;
    std::chrono::milliseconds m_usageDelay;
    QTimer* m_usageTimer;
    bool m_usageDue = false;
    bool m_running = false;
    bool m_wanted = false;
    bool m_finished = false;
    QFuture<void> m_save;
    std::optional<AppData> m_written;      // the document last written, while it is on disk
    std::optional<AppData> m_handedToSave; // the last snapshot given to a save (main thread)
};

} // namespace burnboard

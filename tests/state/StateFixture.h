#pragma once

// An AppState over a temporary home, with the real adapters and a sync client of its own.
#include "model/JsonFields.h"
#include "sources/CursorUsageAdapter.h"
#include "sources/LocalLogAdapters.h"
#include "state/AppState.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace burnboard::test {

inline const Calendar utcMonday{QTimeZone::utc(), Qt::Monday};

// A temporary home with small logs, a state folder and captured log lines.
struct Home {
    TempDir dir;
    QByteArray oldHome = qgetenv("HOME");
    QStringList log;
    Home() { qputenv("HOME", dir.path().toUtf8()); }
    ~Home() { qputenv("HOME", oldHome); }

    void writeLogs(const QDateTime& when) const {
        const QByteArray stamp = json::dateText(when).toUtf8();
        dir.write(".claude/projects/app/session.jsonl",
                  "{\"timestamp\":\"" + stamp + "\",\"message\":{\"usage\":{\"input_tokens\":100,\"output_tokens\":50}}}\n");
        dir.write(".codex/sessions/2026/12/01/rollout-a.jsonl",
                  "{\"timestamp\":\"" + stamp + "\",\"payload\":{\"info\":{\"total_token_usage\":{\"total_tokens\":900},"
                  "\"last_token_usage\":{\"total_tokens\":40}}}}\n");
    }
    QString stateFolder() const { return dir.filePath("state"); }
    std::unique_ptr<LocalStore> store() {
        return std::make_unique<LocalStore>(stateFolder(), [this](const QString& m) { log << m; });
    }
};

// Waits until every follow-up job has ended.
inline void settle(AppState& state) {
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while ((state.runningJobs() > 0 || state.isSaving()) && clock.elapsed() < 30'000);
    ASSERT_EQ(state.runningJobs(), 0);
    ASSERT_FALSE(state.isSaving());
}

struct Fixture {
    Home home;
    QNetworkAccessManager network;
    SyncClient client{&network, std::chrono::seconds(10)};
    std::unique_ptr<AppState> state;
    QDateTime clock = QDateTime::currentDateTimeUtc();
    QUrl cursorURL = QUrl("http://127.0.0.1:1");
    std::chrono::milliseconds usageSaveDelay{0};

    void start(const QString& backend = {}) {
        AppState::Seams seams;
        seams.usageSaveDelay = usageSaveDelay;
        seams.store = home.store();
        seams.syncClient = &client;
        seams.clock = [this] { return clock; };
        seams.calendar = [] { return utcMonday; };
        seams.adapters = [this](const UsageSourceSettings& settings) {
            std::vector<std::unique_ptr<UsageAdapter>> adapters;
            adapters.push_back(std::make_unique<CursorUsageAdapter>(settings, &network, cursorURL));
            adapters.push_back(std::make_unique<ClaudeCodeUsageAdapter>(settings));
            adapters.push_back(std::make_unique<CodexUsageAdapter>(settings));
            return adapters;
        };
        state = std::make_unique<AppState>(std::move(seams));
        if (!backend.isEmpty())
            state->setBackendURL(backend);
    }
    ~Fixture() {
        if (state)
            settle(*state);
    }
};

} // namespace burnboard::test

// How many times the document is written for a run of changes, the usage delay and quitting.
#include "state/DocumentSaver.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

using namespace burnboard;
using namespace std::chrono_literals;

namespace {

struct Saving {
    AppData data = AppData::empty();
    std::atomic<int> writes = 0;
    std::atomic<bool> writing = false; // a write has begun (and waits at the gate if held)
    std::mutex gate;                   // held by a test to keep a write in flight
    std::unique_ptr<DocumentSaver> saver;

    explicit Saving(std::chrono::milliseconds usageDelay) {
        saver = std::make_unique<DocumentSaver>([this]() -> const AppData& { return data; },
                                                [this](const AppData&) {
                                                    writing = true;
                                                    const std::lock_guard hold(gate);
                                                    ++writes;
                                                    return true;
                                                },
                                                usageDelay);
    }
    void change() {
        data.backendURL += QLatin1Char('x');
        saver->request();
    }
    void changeUsage() {
        data.usageEvents.append(TokenUsageEvent::make(CodingApp::codex, QDateTime::currentDateTimeUtc(), 10, "codex"));
        saver->request();
    }
    void changeRefreshTime() {
        data.lastRefreshAt = QDateTime::currentDateTimeUtc().addSecs(data.usageEvents.size() + 1);
        saver->request();
    }
    // Lets the event loop turn until no save is running or waiting to start.
    void idle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !saver->isSaving(); }, 10'000));
    }
};

} // namespace

TEST(DocumentSaver, WritesOncePerTurnNeverTheSameDocumentAgainAndNothingIsLostOnQuit) {
    const struct Case {
        const char* name;
        std::chrono::milliseconds usageDelay;
        std::function<void(Saving&)> steps;
        int writesBeforeQuit; // -1: either
        int writesInAll;
    } cases[] = {
        {"three changes in one turn", 0ms,
         [](Saving& s) {
             s.change();
             s.change();
             s.change();
             s.idle();
         },
         1, 1},
        {"a change in each of two turns", 0ms,
         [](Saving& s) {
             s.change();
             s.idle();
             s.change();
             s.idle();
         },
         2, 2},
        {"asked again with nothing changed", 0ms,
         [](Saving& s) {
             s.saver->request();
             s.idle();
         },
         0, 0},
        {"only the refresh time changed", 0ms,
         [](Saving& s) {
             s.changeRefreshTime();
             s.idle();
         },
         0, 0},
        {"usage without a delay", 0ms,
         [](Saving& s) {
             s.changeUsage();
             s.idle();
         },
         1, 1},
        {"usage waits for its delay", 1h,
         [](Saving& s) {
             s.changeUsage();
             s.changeUsage();
             s.idle();
         },
         0, 1},
        {"usage written when the delay is over", 50ms,
         [](Saving& s) {
             s.changeUsage();
             ASSERT_TRUE(QTest::qWaitFor([&] { return s.writes == 1; }, 10'000));
         },
         1, 1},
        {"usage goes with the next other change", 1h,
         [](Saving& s) {
             s.changeUsage();
             s.idle();
             s.change();
             s.idle();
         },
         1, 1},
        {"quit while a write is in flight and another waits", 0ms,
         [](Saving& s) {
             std::unique_lock hold(s.gate);
             s.change();
             ASSERT_TRUE(QTest::qWaitFor([&] { return s.writing.load(); }, 10'000));
             s.change();
             hold.unlock();
         },
         -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Saving s(c.usageDelay);
        s.change(); // the document as it was last written
        s.idle();
        ASSERT_EQ(s.writes, 1);
        s.writes = 0;
        s.writing = false;
        c.steps(s);
        if (c.writesBeforeQuit >= 0) {
            EXPECT_EQ(s.writes, c.writesBeforeQuit) << "before quit";
        }
        s.saver->finish();
        EXPECT_EQ(s.writes, c.writesInAll) << "with quit";
    }
}

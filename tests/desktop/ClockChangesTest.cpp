// The day's timers run on the monotonic clock: a new time zone must reach them another way.
#include "desktop/ClockChanges.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace burnboard;
using burnboard::test::TempDir;

// Tools change the zone by replacing the link in one rename; other files come and go beside
// it. Only a link that now leads elsewhere is a change.
TEST(ClockChanges, ANewTimeZoneIsToldOnceAndOtherFilesBesideItAreNot) {
    TempDir etc;
    etc.write("zoneinfo/Europe/Berlin", "TZif berlin");
    etc.write("zoneinfo/Asia/Tokyo", "TZif tokyo");
    const QString link = etc.filePath("localtime");
    ASSERT_EQ(::symlink("zoneinfo/Europe/Berlin", QFile::encodeName(link).constData()), 0);
    ClockChanges changes(nullptr, link);
    QSignalSpy told(&changes, &ClockChanges::changed);
    const auto replaceLink = [&](const char* target) {
        const QByteArray next = QFile::encodeName(etc.filePath("localtime.new"));
        ASSERT_EQ(::symlink(target, next.constData()), 0);
        ASSERT_EQ(std::rename(next.constData(), QFile::encodeName(link).constData()), 0);
    };

    const struct {
        const char* what;
        std::function<void()> change;
        int told;
    } steps[] = {
        {"another file written beside the link", [&] { etc.write("hostname", "desk"); }, 0},
        {"the link replaced by one to the same zone", [&] { replaceLink("zoneinfo/Europe/Berlin"); }, 0},
        {"the link replaced by one to another zone", [&] { replaceLink("zoneinfo/Asia/Tokyo"); }, 1},
        {"and back", [&] { replaceLink("zoneinfo/Europe/Berlin"); }, 2},
    };
    for (const auto& step : steps) {
        step.change();
        if (step.told > told.count())
            EXPECT_TRUE(QTest::qWaitFor([&] { return told.count() == step.told; }, 5'000)) << step.what;
        else
            QTest::qWait(300); // what the watcher would report meanwhile
        EXPECT_EQ(told.count(), step.told) << step.what;
    }
}

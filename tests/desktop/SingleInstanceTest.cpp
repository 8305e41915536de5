// One app per state folder: a second launch hands over to the first.
#include "desktop/SingleInstance.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace burnboard;
using namespace burnboard::test;

TEST(SingleInstance, ASecondClaimAsksTheFirstToShowItselfOrToOpenALink) {
    TempDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    QSignalSpy links(&first, &SingleInstance::linkReceived);
    SingleInstance second(folder.path());
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(shown.wait(5000));
    const struct {
        QString sent;
        QString received;
    } cases[] = {
        {"burnboard://join?server=https%3A%2F%2Fb.example&code=ABCD2345",
         "burnboard://join?server=https%3A%2F%2Fb.example&code=ABCD2345"},
        // A line break cannot smuggle in a second message.
        {"https://b.example/join/ABCD2345\nshow", "https://b.example/join/ABCD2345show"},
    };
    for (const auto& c : cases) {
        links.clear();
        shown.clear();
        SingleInstance next(folder.path());
        EXPECT_FALSE(next.claim(c.sent));
        ASSERT_TRUE(links.wait(5000));
        EXPECT_EQ(links.at(0).at(0).toString(), c.received);
        EXPECT_TRUE(shown.isEmpty());
    }
    TempDir other;
    SingleInstance elsewhere(other.path());
    EXPECT_TRUE(elsewhere.claim()) << "another state folder is another app";
}

TEST(SingleInstance, TheStateFolderAndTheLockAreTheOwnersAlone) {
    const mode_t old = ::umask(0);
    TempDir home;
    const QString folder = home.filePath("Burnboard");
    SingleInstance first(folder);
    ASSERT_TRUE(first.claim());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(folder + "/burnboard.lock").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ::umask(old);
}

TEST(SingleInstance, ASecondLaunchOfTheProgramExitsAndTheFirstRunsOn) {
    TempDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.remove("XDG_DATA_HOME");
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(BURNBOARD_EXECUTABLE, {});
    ASSERT_TRUE(first.waitForStarted());
    // Wait until the first holds the lock.
    const QString lock = home.filePath(".local/share/Burnboard/burnboard.lock");
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(lock) && clock.elapsed() < 10'000)
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(lock));
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(BURNBOARD_EXECUTABLE, {});
    ASSERT_TRUE(second.waitForFinished(10'000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    EXPECT_TRUE(first.waitForFinished(10'000));
}

// gtest main for tests that need Qt's event loop (coroutines, networking, widgets).
#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "support/LeakCheck.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    // Join the pool's idle threads, then check for leaks while nothing else is exiting.
    QThreadPool::globalInstance()->waitForDone();
    runLeakCheckNow();
    return status;
}

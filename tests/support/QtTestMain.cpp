// gtest main for tests that need Qt's event loop (coroutines, networking, widgets).
#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    // Join the pool's idle threads now: one still exiting while the leak check runs at exit
    // can crash the sanitizer's tracer.
    QThreadPool::globalInstance()->waitForDone();
    return status;
}

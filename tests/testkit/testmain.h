#pragma once

#include "coreplayer_processend.h"

#include <QtTest>

// The main() of a test program that plays or records sound in its own
// process. It ends the way the player does, through corePlayerEndProcess
// once the test object and the application are gone, so that the sound
// plugin's teardown at exit cannot abort a run whose cases all passed.
#define ZENTAVO_TEST_MAIN_WITH(ApplicationClass, TestObject) \
    int main(int argc, char** argv) \
    { \
        const int code = [&] { \
            ApplicationClass app(argc, argv); \
            QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true); \
            TestObject test; \
            QTEST_SET_MAIN_SOURCE_PATH \
            return QTest::qExec(&test, argc, argv); \
        }(); \
        corePlayerEndProcess(code); \
    }

#define ZENTAVO_TEST_GUILESS_MAIN(TestObject) ZENTAVO_TEST_MAIN_WITH(QCoreApplication, TestObject)
#define ZENTAVO_TEST_MAIN(TestObject) ZENTAVO_TEST_MAIN_WITH(QApplication, TestObject)

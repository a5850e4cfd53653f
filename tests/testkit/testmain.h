#pragma once

#include "coreplayer_processend.h"

#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <type_traits>

class QApplication;

// The main() of a test program that plays or records sound in its own
// process. It ends the way the player does, through corePlayerEndProcess
// once the test object and the application are gone, so that the sound
// plugin's teardown at exit cannot abort a run whose cases all passed.
namespace TestMain {

// With newHome, HOME is an empty folder of the run's own, set before the
// application object reads its settings there.
template <class ApplicationClass, class TestObject>
[[noreturn]] void run(int argc, char** argv, bool newHome)
{
    const int code = [&] {
        std::optional<QTemporaryDir> home;
        if (newHome) {
            home.emplace();
            qputenv("HOME", home->path().toUtf8());
        }
        ApplicationClass app(argc, argv);
        if constexpr (std::is_same_v<ApplicationClass, QApplication>)
            QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true); // as QTEST_MAIN does
        TestObject test;
        return QTest::qExec(&test, argc, argv);
    }();
    corePlayerEndProcess(code);
}

} // namespace TestMain

#define ZENTAVO_TEST_GUILESS_MAIN(TestObject) \
    int main(int argc, char** argv) { TestMain::run<QCoreApplication, TestObject>(argc, argv, false); }
#define ZENTAVO_TEST_MAIN(TestObject) \
    int main(int argc, char** argv) { TestMain::run<QApplication, TestObject>(argc, argv, false); }
#define ZENTAVO_TEST_MAIN_IN_NEW_HOME(ApplicationClass, TestObject) \
    int main(int argc, char** argv) { TestMain::run<ApplicationClass, TestObject>(argc, argv, true); }

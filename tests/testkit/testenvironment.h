#pragma once

#include <QString>
#include <QtTest>

// What a test needs from the machine it runs on: a sound sink to record, an
// X display, the OCR tool, a window manager. A developer running a single
// program without them gets a skip; the suite as the README runs it
// (scripts/test.sh exports ZENTAVO_TEST_STRICT=1) and any CI run (CI=true)
// get a failure instead, because CTest counts a program whose every case
// skipped as passed.
namespace TestEnvironment {

bool strict();

} // namespace TestEnvironment

// Skips the current test when `available` is false, or fails it in a strict
// run; `why` tells what is missing. Use inside a test function (or init()).
#define ZENTAVO_REQUIRE(available, why)                                                            \
    do {                                                                                           \
        if (!(available)) {                                                                        \
            if (TestEnvironment::strict())                                                         \
                QFAIL(qPrintable(QStringLiteral("required for this run: ") + (why)));              \
            QSKIP(qPrintable(why));                                                                \
        }                                                                                          \
    } while (false)

// The usual case: the test sink of scripts/test.sh.
#define ZENTAVO_REQUIRE_SINK()                                                                     \
    do {                                                                                           \
        QString zentavoWhy;                                                                        \
        ZENTAVO_REQUIRE(SinkRecorder::available(&zentavoWhy), zentavoWhy);                         \
    } while (false)

#include "coreplayer_processend.h"

#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

// The player ends through corePlayerEndProcess so that exit handlers which
// can abort (the sound plugin's teardown) never run. A child of this test
// stands in for such a handler with one that aborts outright.
class ProcessEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsWithItsCodeAndOutputWithoutExitHandlers();
};

void ProcessEndTest::endsWithItsCodeAndOutputWithoutExitHandlers()
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--end-with-failing-exit-handler")});
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 3);
    // Still in the buffers when the process ended.
    QCOMPARE(child.readAllStandardOutput(), QByteArray("written, not flushed"));
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--end-with-failing-exit-handler") == 0) {
        std::atexit([] { std::abort(); });
        // A pipe is fully buffered: nothing reaches it before the flush.
        std::fputs("written, not flushed", stdout);
        corePlayerEndProcess(3);
    }
    QCoreApplication app(argc, argv);
    ProcessEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_processend.moc"

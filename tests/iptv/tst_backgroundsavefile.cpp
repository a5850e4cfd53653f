/*
 * Checks that saving through BackgroundSaveFile replaces the target only on a commit and otherwise
 * leaves the old content. Each test works in its own temporary folder, where small helpers write
 * the target and read it back. Writes and commits finish after the calls that start them, so the
 * tests wait in the event loop before comparing.
 */
#include "backgroundsavefile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file that cannot be opened gives a marker text, so it cannot pass for an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

} // namespace

class BackgroundSaveFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replacesTheTargetOnlyWhenCommitted();
    void cancelledOrRefusedLeavesTheTarget();
};

// Many pieces, written on the thread in their order; the target keeps the
// old content until the commit, and the jobs around the replacement see
// the old and the new file.
void BackgroundSaveFileTest::replacesTheTargetOnlyWhenCommitted()
{
    QTemporaryDir dir;
    const QString target = dir.filePath("guide.data");
    writeFile(target, "old guide");

    BackgroundSaveFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QSignalSpy written(&file, &QIODevice::bytesWritten);
    QByteArray expected;
    for (int i = 0; i < 2000; ++i) {
        // Lengths and digits vary, so a lost or swapped piece shows: piece 0 has 51 bytes, piece
        // 1999 has 4 * 649 + 1 = 2597.
        const QByteArray piece = QByteArray::number(i).repeated(50 + i % 700) + '\n';
        QCOMPARE(file.write(piece), qint64(piece.size()));
        expected += piece;
    }
    // Once nothing is pending, an unchanged target proves that written data alone does not replace
    // it.
    QTRY_COMPARE(file.bytesToWrite(), qint64(0));
    QCOMPARE(contents(target), QByteArray("old guide"));

    QByteArray seenBefore, seenAfter;
    QSignalSpy committed(&file, &BackgroundSaveFile::committed);
    // Both jobs fill locals by reference, so the test has to wait for them before it ends.
    file.commit([&] { seenBefore = contents(target); }, [&] { seenAfter = contents(target); });
    // No more once committing.
    QCOMPARE(file.write("late"), qint64(-1));
    QVERIFY(committed.wait(10000));
    QCOMPARE(committed.at(0).at(0).toBool(), true);
    QCOMPARE(seenBefore, QByteArray("old guide"));
    QVERIFY(seenAfter == expected);
    QVERIFY(contents(target) == expected);
    const auto writtenTotal = [&] {
        qint64 sum = 0;
        for (const QList<QVariant>& args : written)
            sum += args.at(0).toLongLong();
        return sum;
    };
    QTRY_COMPARE(writtenTotal(), qint64(expected.size()));
    // No temporary file may stay beside the target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"guide.data"});
}

void BackgroundSaveFileTest::cancelledOrRefusedLeavesTheTarget()
{
    QTemporaryDir dir;
    const QString target = dir.filePath("guide.data");
    writeFile(target, "old guide");
    {
        // The block ends the object's life before the target is checked below.
        BackgroundSaveFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1 << 20, 'x'));
        file.cancelWriting();
        QCOMPARE(file.write("more"), qint64(-1));
    }
    {
        // Dropped without a commit: the same.
        BackgroundSaveFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1 << 20, 'y'));
    }
    QCOMPARE(contents(target), QByteArray("old guide"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"guide.data"});

    // A folder that is not there: refused at the open, and a commit says so.
    BackgroundSaveFile nowhere(dir.filePath("missing/guide.data"));
    QVERIFY(!nowhere.open(QIODevice::WriteOnly));
    QVERIFY(!nowhere.errorString().isEmpty());
    // The spy must exist before the commit. Its wait() counts only signals that arrive while it
    // runs, so the result has to come after commit() has returned.
    QSignalSpy committed(&nowhere, &BackgroundSaveFile::committed);
    nowhere.commit();
    QVERIFY(committed.wait(5000));
    QCOMPARE(committed.at(0).at(0).toBool(), false);
}

QTEST_GUILESS_MAIN(BackgroundSaveFileTest)
#include "tst_backgroundsavefile.moc"

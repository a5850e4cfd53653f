// Channel lists as a hostile server could send them: control characters,
// right-to-left marks, huge names, line breaks and "|" in odd places, shell
// text and local paths as addresses. Nothing may crash, nothing may be run,
// and every address may only ever be opened as media.
#include "coreplayer_address.h"
#include "programlist_files.h"
#include "testengine.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const char kMarker[] = "/tmp/zentavo-hostile-list-ran";

// Child processes of this process: a list entry must never start one.
int childProcesses()
{
    int children = 0;
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the command may hold blanks and ")".
        const QByteArray text = stat.readAll();
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest.at(1) == self.toLatin1())
            ++children;
    }
    return children;
}

struct Hostile {
    QString name;
    QString url;
};

QList<Hostile> hostileEntries()
{
    const QString marker = QString::fromLatin1(kMarker);
    return {
        {QStringLiteral("\x01\x07\x1b[31mRed\x1b[0m\x7f"), QStringLiteral("http://127.0.0.1:1/control.ts")},
        {QStringLiteral("\u202Egnp.exe\u202C \u200F\u061C"), QStringLiteral("http://127.0.0.1:1/rtl.ts")},
        {QString(100 * 1024, QChar(0x0416)), QStringLiteral("http://127.0.0.1:1/huge-name.ts")},
        {QStringLiteral("Lone\rreturn"), QStringLiteral("http://127.0.0.1:1/cr.ts")},
        {QStringLiteral("Header|injection"),
         QStringLiteral("http://127.0.0.1:1/a.ts|User-Agent=x%0D%0AHost:%20evil&X%0A=1&Referer=ok")},
        {QStringLiteral("Bars"), QStringLiteral("http://127.0.0.1:1/b.ts||&&=|=&|")},
        {QStringLiteral("Shell in the address"), QStringLiteral("http://127.0.0.1:1/$(touch${IFS}%1)").arg(marker)},
        {QStringLiteral("Local file URL"), QStringLiteral("file:///etc/passwd")},
        {QStringLiteral("Local path"), QStringLiteral("/etc/hostname")},
        {QStringLiteral("Shell path"), QStringLiteral("/bin/sh -c 'touch %1'").arg(marker)},
    };
}

QByteArray m3u(const QList<Hostile>& entries)
{
    QByteArray text = "#EXTM3U\n";
    for (const Hostile& e : entries)
        text += "#EXTINF:-1 group-title=\"G\"," + e.name.toUtf8() + "\n" + e.url.toUtf8() + "\n";
    // Addresses that no "#EXTINF" line names are ignored.
    text += QByteArray("`touch ") + kMarker + "`\n";
    return text;
}

QByteArray textList(const QList<Hostile>& entries)
{
    QByteArray text;
    for (const Hostile& e : entries)
        text += ProgramListFiles::escapeField(e.name).toUtf8() + "," + ProgramListFiles::escapeField(e.url).toUtf8()
            + "\n";
    text += QByteArray("Backticks,`touch ") + kMarker + "`\n";
    text += "Semicolon,; touch " + QByteArray(kMarker) + " #\n";
    return text;
}

} // namespace

class HostileListsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QFile::remove(QString::fromLatin1(kMarker)); }
    void listsLoadSaveAndReadBack_data();
    void listsLoadSaveAndReadBack();
    void headersNeverBreakTheRequest();
    void everyAddressIsOnlyOpenedAsMedia();
};

void HostileListsTest::listsLoadSaveAndReadBack_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("extra"); // entries beyond the hostile ones
    QTest::newRow("m3u") << "m3u" << m3u(hostileEntries()) << 0;
    QTest::newRow("text") << "txt" << textList(hostileEntries()) << 2;
}

void HostileListsTest::listsLoadSaveAndReadBack()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, content);
    QFETCH(int, extra);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("downloaded.") + suffix);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
    file.close();

    ProgramListFiles lists(dir.filePath(QStringLiteral("data")));
    QVERIFY(lists.loadIPTVChannelListFile(path));
    const QList<Hostile> expected = hostileEntries();
    const QList<ProgramListItem> channels = lists.iptvChannels();
    QCOMPARE(channels.size(), expected.size() + extra);
    for (int i = 0; i < expected.size(); ++i) {
        // Names and addresses are taken as they are, nothing cut or added
        // (the M3U reader trims the blanks around a name).
        QCOMPARE(channels.at(i).name, suffix == QLatin1String("m3u") ? expected.at(i).name.trimmed()
                                                                     : expected.at(i).name);
        QCOMPARE(channels.at(i).url, expected.at(i).url);
    }
    QCOMPARE(channels.at(2).name.size(), 100 * 1024);

    // Kept in the data folder and read at the next start: the same list.
    QVERIFY(lists.updateIPTVChannelFile());
    ProgramListFiles next(dir.filePath(QStringLiteral("data")));
    QVERIFY(next.loadIPTVChannelListLocalFile());
    QCOMPARE(next.iptvChannels(), channels);
    QVERIFY(!QFile::exists(QString::fromLatin1(kMarker)));
}

void HostileListsTest::headersNeverBreakTheRequest()
{
    const CorePlayerAddress injected = CorePlayerAddress::parse(hostileEntries().at(4).url.toUtf8());
    QCOMPARE(injected.url, QByteArray("http://127.0.0.1:1/a.ts"));
    // The pair whose value would start a header of its own is left out;
    // what is left holds no line break anywhere.
    QStringList headers;
    for (const auto& header : injected.headers) {
        QVERIFY(!header.first.contains('\n') && !header.first.contains('\r'));
        QVERIFY(!header.second.contains('\n') && !header.second.contains('\r'));
        headers << QString::fromLatin1(header.first + ": " + header.second);
    }
    QCOMPARE(headers, (QStringList{"X: 1", "Referer: ok"}));
    const CorePlayerAddress bars = CorePlayerAddress::parse(hostileEntries().at(5).url.toUtf8());
    QCOMPARE(bars.url, QByteArray("http://127.0.0.1:1/b.ts"));
    QVERIFY(bars.headers.isEmpty());
}

void HostileListsTest::everyAddressIsOnlyOpenedAsMedia()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("downloaded.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(textList(hostileEntries()));
    file.close();
    ProgramListFiles lists(dir.filePath(QStringLiteral("data")));
    QVERIFY(lists.loadIPTVChannelListFile(path));

    const int childrenBefore = childProcesses();
    TestEngine engine;
    for (const ProgramListItem& channel : lists.iptvChannels()) {
        // None of them is media: each must end in a failure, soon.
        if (engine.open(channel.url) == 0) {
            QTRY_VERIFY2_WITH_TIMEOUT(!engine.failures.isEmpty() || !engine.playFailures.isEmpty(),
                                      qPrintable(channel.url.left(80)), 10000);
            QVERIFY2(engine.finished.isEmpty(), qPrintable(channel.url.left(80)));
        }
        QCOMPARE(childProcesses(), childrenBefore);
        engine.close();
    }
    QVERIFY(!QFile::exists(QString::fromLatin1(kMarker)));
    qInfo("%d hostile entries opened: all failed as media, no process started, nothing run",
          int(lists.iptvChannels().size()));
}

ZENTAVO_TEST_GUILESS_MAIN(HostileListsTest)
#include "tst_hostilelists.moc"

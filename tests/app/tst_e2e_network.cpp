// The real zentavo program playing from servers on this machine: streams
// that die, drop their connection or end, channel lists and addresses named
// on the command line, channel logos.

#include "e2ekit.h"

#include "programlist_files.h"
#include "testmedia.h"
#include "udpstreamsender.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrl>
#include <QtTest>

#include <cmath>

class NetworkTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void lostStreamServerIsReported();
    void droppedStreamConnectionIsResumed();
    void networkStreamEndPlaysNothingNext();
    void channelListFromTheCommandLine();
    void addressFromTheCommandLine_data();
    void addressFromTheCommandLine();
    void loginStaysOffScreenOutOfTheLogAndFiles();
    void channelLogosShowAsIcons();
};

void NetworkTest::init()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
}

void NetworkTest::lostStreamServerIsReported()
{
    SKIP_WITHOUT_OCR();
    const QString path = streamedMedium();
    QVERIFY(!path.isEmpty());
    LoopbackHttpServer::Options options = pacedServing(path);
    // Six seconds of it (served in under five): room for more than the
    // second and a half heard below even when the player is slow to start.
    options.dieAfterBytes = streamBytes(path, 6);
    LoopbackHttpServer server(path, options);
    const QString url = server.start();
    QVERIFY(!url.isEmpty());
    QTemporaryDir home;
    QVERIFY(rememberLastItem(base(home), "e2e-stream.mkv", url));
    // The report stays on the screen while the OCR reads it (by default it
    // goes after 3 s, which a slow reading can miss).
    QVERIFY(writeUserConfig(base(home), kKeepMessages));
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    Player player(home.path());
    QVERIFY(player.start());
    QTRY_VERIFY_WITH_TIMEOUT(server.dead(), 15000);
    QElapsedTimer sinceDeath;
    sinceDeath.start();
    // It died while the stream was playing, not while it was being opened.
    const double heardBefore = recorder.stop().audibleSeconds();
    QVERIFY2(heardBefore > 1.5, qPrintable(QString::number(heardBefore)));

    QString text;
    // (After what was buffered has played and the reconnections have been
    // tried; each reading of the screen takes a good part of a second.)
    const bool shown = player.waitForText("Failed to play: e2e-stream.mkv", 15000, &text);
    qInfo("%s %.1f s after the server died (%.1f s had been heard)", shown ? "reported" : "not reported",
          sinceDeath.elapsed() / 1000.0, heardBefore);
    if (!shown)
        player.showLog();
    QVERIFY2(shown, qPrintable(text));
    // The reason on the line below.
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    int at = 0;
    while (at < lines.size() && !lines[at].contains("Failed to play: e2e-stream.mkv"))
        ++at;
    QVERIFY2(lines.value(at + 1).count(QRegularExpression("[A-Za-z]")) >= 4, qPrintable(text));
    QVERIFY(player.quit());
}

void NetworkTest::droppedStreamConnectionIsResumed()
{
    SKIP_WITHOUT_OCR();
    const QString path = streamedMedium();
    QVERIFY(!path.isEmpty());
    LoopbackHttpServer::Options options = pacedServing(path);
    options.dropOnceAfterBytes = streamBytes(path, 3);
    LoopbackHttpServer server(path, options);
    const QString url = server.start();
    QVERIFY(!url.isEmpty());
    QTemporaryDir home;
    QVERIFY(rememberLastItem(base(home), "e2e-stream.mkv", url));
    // A failure message would stay on the screen until it is looked for
    // (by default it goes after 3 s, before the look below).
    QVERIFY(writeUserConfig(base(home), kKeepMessages));
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    Player player(home.path());
    QVERIFY(player.start());
    QTRY_VERIFY_WITH_TIMEOUT(server.drops() == 1, 15000);
    // A failure would be on screen by now.
    QTest::qWait(3000);
    bool ocr = false;
    const QString text = player.screenText(&ocr);
    // The rest of the stream, to its end: the time it takes, and then until
    // the sink is quiet (however late a slow start or the reconnection put
    // the end).
    QTest::qWait(int((kStreamSeconds - 3) * 1000) - 1000);
    waitUntil([] { return silentFor(500); }, 20000);
    const Recording recording = recorder.stop();

    const double first = recording.firstAudible();
    const double span = recording.audibleSeconds();
    const double gap = recording.longestGap();
    const double last = first + span;
    const double endTone = recording.slice(last - 0.45, last - 0.05).frequency(0);
    const QString heard = QString("heard %1 s of the %2 s stream, longest gap %3 s, last tone %4 Hz; "
                                  "%5 requests; on screen: %6")
                              .arg(span, 0, 'f', 2).arg(kStreamSeconds).arg(gap, 0, 'f', 3)
                              .arg(endTone, 0, 'f', 1).arg(server.requests()).arg(text);
    qInfo("%s", qPrintable(heard));
    // The last second's tone: played to the end ...
    const bool toTheEnd = std::fabs(endTone - (300 + 40 * (kStreamSeconds - 1))) < 5;
    // ... and all of it once: the reconnection went on where the drop was.
    const bool allOnce = std::fabs(span - gap - kStreamSeconds) < 0.5;
    if (!toTheEnd || !allOnce)
        player.showLog();
    QVERIFY(player.quit());
    QVERIFY(first >= 0);
    QVERIFY(ocr);
    QVERIFY2(!text.contains("Failed to play"), qPrintable(heard));
    QVERIFY2(gap < 2.0, qPrintable(heard));
    QVERIFY2(toTheEnd, qPrintable(heard));
    QVERIFY2(allOnce, qPrintable(heard));
}

void NetworkTest::networkStreamEndPlaysNothingNext()
{
    QTemporaryDir home;
    LoopbackHttpServer server(e2eClip("e2e-short.mkv"));
    const QString url = server.start();
    QVERIFY(!url.isEmpty());
    QVERIFY(rememberLastItem(base(home), "stream", url));
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    Player player(home.path());
    QVERIFY(player.start());
    // From when it is heard (seconds after the window on a busy machine):
    // its one second, and two more in which nothing may follow.
    QVERIFY(waitUntil([] { return recordFor(300).firstAudible() >= 0; }, 30000));
    QTest::qWait(3000);
    const Recording recording = recorder.stop();
    // The one second of the stream was heard, and then nothing else.
    const double start = recording.firstAudible();
    QVERIFY2(start >= 0, "nothing was heard");
    QVERIFY2(std::fabs(recording.audibleSeconds() - 1.0) < 0.2, qPrintable(QString::number(recording.audibleSeconds())));
    QCOMPARE(player.title(), QString("Zentavo (1.7.6) stream"));
    QVERIFY(player.quit());
    const auto history = ProgramListFiles::readTextList(base(home) + "/data/historylist.txt");
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.first().url, url);
}

void NetworkTest::channelListFromTheCommandLine()
{
    SKIP_WITHOUT_OCR();
    // An HTTP MPEG-TS channel, an HLS channel and one whose server is down.
    const QString ts = toneMedium("e2e-channel-a.ts", 500, 30);
    QVERIFY(!ts.isEmpty());
    LoopbackHttpServer tsServer(ts);
    const QString tsUrl = tsServer.start();
    QVERIFY(!tsUrl.isEmpty());
    const QString hls = hlsFolder("e2e-channel-b", 700, 30);
    QVERIFY(!hls.isEmpty());
    LoopbackHttpServer hlsServer(hls);
    const QString hlsRoot = hlsServer.start();
    QVERIFY(!hlsRoot.isEmpty());
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString goneUrl = QString("http://127.0.0.1:%1/gone.ts").arg(closed.serverPort());
    closed.close();

    QTemporaryDir home;
    // The dock stays up while the test reads it.
    // The toolkit's own look: the OCR reads the list's dark print on white
    // (the default skin's light print on dark grey it misreads). Messages
    // stay until the next one, so that the OCR reads the failure however
    // long that takes (they are drawn over the picture, above the rows the
    // dock is read in).
    QVERIFY(writeUserConfig(base(home), "programdock.timeout=100\ntheme=system\n" + kKeepMessages));
    const QString list = home.filePath("channels.m3u");
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QString("#EXTM3U\n"
                       "#EXTINF:-1 group-title=\"News\",Alpha News\n%1\n"
                       "#EXTINF:-1 group-title=\"Movies\",Gone Channel\n%2\n"
                       "#EXTINF:-1 group-title=\"News\",Beta Live\n%3index.m3u8\n")
                   .arg(tsUrl, goneUrl, hlsRoot)
                   .toUtf8());
    file.close();

    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    Player player(home.path());
    QVERIFY(player.start({list}));
    // The list's first channel plays.
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), QString("Zentavo (1.7.6) Alpha News"), 5000);
    // Once it is heard (a stream takes seconds to open on a busy machine),
    // and then for the half second looked at.
    QVERIFY(waitUntil([] { return recordFor(300).firstAudible() >= 0; }, 30000));
    QTest::qWait(700);
    double heard = heardFrequency(recorder);
    if (std::fabs(heard - 500) >= 5)
        player.showLog(40);
    QVERIFY2(std::fabs(heard - 500) < 5, qPrintable(QString::number(heard)));

    // The dock shows the groups of the list under IPTV, in the order they
    // first appear; a double click on a group opens it.
    QImage shown = player.grab();
    const QRect dockArea(0, 0, shown.width() / 2, shown.height());
    // IPTV is the last group, below Disk Images (whose name reads more
    // surely). The channel that plays is in the History group too: only
    // what is below is looked at.
    QRect iptv;
    waitUntil([&] { return !(iptv = ScreenText::find(shown = player.grab(), dockArea, "Disk Images")).isEmpty(); },
              15000);
    QVERIFY2(!iptv.isEmpty(), "the dock does not show the groups");
    auto below = [&](const QRect& row) {
        return QRect(0, row.bottom() + 1, dockArea.width(), dockArea.height() - row.bottom() - 1);
    };
    QRect news = ScreenText::find(shown, below(iptv), "News");
    QRect movies = ScreenText::find(shown, below(iptv), "Movies");
    QVERIFY2(!news.isEmpty() && !movies.isEmpty() && news.top() < movies.top(), "the groups are not shown");
    QVERIFY(news.left() > iptv.left());
    // Movies first: the row clicked last shows selected, which the OCR
    // reads badly, and News stays above it.
    player.doubleClick(movies.center());
    QTest::qWait(500);
    player.doubleClick(news.center());
    // Read once both groups have opened and been painted (later on a busy
    // machine).
    QRect alpha, beta, gone;
    waitUntil(
        [&] {
            shown = player.grab();
            alpha = ScreenText::find(shown, below(iptv), "Alpha News");
            gone = ScreenText::find(shown, below(iptv), "Gone Channel");
            return !alpha.isEmpty() && !gone.isEmpty();
        },
        15000);
    beta = ScreenText::find(shown, below(iptv), "Beta Live");
    movies = ScreenText::find(shown, below(iptv), "Movies");
    if (alpha.isEmpty() || beta.isEmpty() || gone.isEmpty() || movies.isEmpty())
        shown.save(QDir::temp().filePath("zentavo-e2e-dock.png"));
    QVERIFY2(!alpha.isEmpty() && !beta.isEmpty() && !gone.isEmpty() && !movies.isEmpty(),
             "the dock does not show the channels");
    // In the order of the list within their groups, and under them.
    QVERIFY(alpha.top() < beta.top() && beta.top() < movies.top() && movies.top() < gone.top());
    QVERIFY(alpha.left() > movies.left() && gone.left() > movies.left());

    // A channel whose server is down says so; the next one still plays.
    player.doubleClick(gone.center());
    QString text;
    QVERIFY2(player.waitForText("Failed to play: Gone Channel", 10000, &text), qPrintable(text));
    QVERIFY(recorder.start(&error));
    player.doubleClick(beta.center());
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), QString("Zentavo (1.7.6) Beta Live"), 5000);
    // Once it is heard (an HLS channel fetches its list and a segment
    // first: seconds on a busy machine), and then for the second looked at.
    QVERIFY(waitUntil([] { return recordFor(300).firstAudible() >= 0; }, 30000));
    QTest::qWait(2200);
    // A second into the channel: what it plays once it has started.
    const Recording betaHeard = recorder.stop();
    const double betaStart = betaHeard.firstAudible();
    QVERIFY2(betaStart >= 0, "nothing was heard");
    heard = betaHeard.slice(betaStart + 1.0, betaStart + 2.0).frequency(0);
    QVERIFY2(std::fabs(heard - 700) < 5, qPrintable(QString::number(heard)));
    QVERIFY(hlsServer.requests() >= 2); // the playlist and its segments
    // The list keeps the window's keys while it has the focus: a click on
    // the picture gives them back.
    player.click(QPoint(shown.width() * 3 / 4, shown.height() / 2));
    QVERIFY(player.quit());

    // The list is kept as the channel list of the next start.
    QStringList urls;
    for (const ProgramListItem& item : ProgramListFiles::readTextList(base(home) + "/data/iptvlist.txt"))
        urls << item.url;
    QCOMPARE(urls, (QStringList{tsUrl, goneUrl, hlsRoot + "index.m3u8"}));
}

void NetworkTest::addressFromTheCommandLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("http") << "http";
    QTest::newRow("udp") << "udp";
}

// A stream address named on the command line plays, before the item of the
// last run.
void NetworkTest::addressFromTheCommandLine()
{
    QFETCH(QString, kind);
    const QString ts = toneMedium("e2e-address.ts", 600, 20);
    QVERIFY(!ts.isEmpty());
    LoopbackHttpServer server(ts);
    UdpStreamSender sender;
    QString url;
    if (kind == "http") {
        url = server.start();
    } else {
        const quint16 port = UdpStreamSender::freePort();
        QString error;
        QVERIFY2(sender.start(ts, port, 30, &error), qPrintable(error));
        url = sender.url();
    }
    QVERIFY(!url.isEmpty());
    QTemporaryDir home;
    QVERIFY(rememberLastItem(base(home), "e2e-clip", e2eClip("e2e-clip.mkv")));
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    Player player(home.path());
    QVERIFY(player.start({url}));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), "Zentavo (1.7.6) " + url, 5000);
    // A live stream is analysed for some seconds before it plays (more on
    // a busy machine): until it is heard, and then for the two seconds
    // looked at.
    QVERIFY(waitUntil([] { return recordFor(300).firstAudible() >= 0; }, 40000));
    QTest::qWait(2200);
    const Recording recording = recorder.stop();
    const double start = recording.firstAudible();
    QVERIFY(start >= 0);
    const double heard = recording.slice(start + 0.05, start + 0.6).frequency(0);
    QVERIFY2(std::fabs(heard - 600) < 5, qPrintable(QString::number(heard)));
    // (How smoothly a live stream starts is a figure of the playback
    // benchmark, measured on an idle machine.)
    qInfo("longest gap in the first two seconds: %.1f ms", recording.slice(start, start + 2.0).longestGap() * 1000);
    QVERIFY(player.quit());
    QFile lastPlay(base(home) + "/data/lastplay.txt");
    QVERIFY(lastPlay.open(QIODevice::ReadOnly));
    QVERIFY(lastPlay.readAll().contains("url=" + url.toUtf8()));
}

// A provider's address carries the login in its path: it plays, but the
// window's title, a --verbose log and the files the program writes show it
// without the password.
void NetworkTest::loginStaysOffScreenOutOfTheLogAndFiles()
{
    const QString ts = toneMedium("e2e-address.ts", 600, 20);
    QVERIFY(!ts.isEmpty());
    LoopbackHttpServer server(ts);
    const QString root = server.start();
    QVERIFY(!root.isEmpty());
    const QString url = root.section('/', 0, 2) + "/live/alice/hunter2/101.ts";
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({"--verbose", url}));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(),
                              "Zentavo (1.7.6) " + root.section('/', 0, 2) + "/live/***/***/101.ts", 5000);
    QVERIFY(waitUntil([] { return std::fabs(frequencyNow() - 600) < 5; }, 15000));
    QVERIFY(player.quit());
    const QByteArray log = player.output();
    // The log does name what played (so its silence on the password means
    // something), and never the password.
    QVERIFY(log.contains("/live/***/***/101.ts"));
    QVERIFY2(!log.contains("hunter2"), log.mid(qMax(0, log.indexOf("hunter2") - 200), 400).constData());
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY2(!file.fileName().contains("hunter2"), qPrintable(file.fileName()));
        if (file.open(QIODevice::ReadOnly)) {
            ++read;
            QVERIFY2(!file.readAll().contains("hunter2"), qPrintable(file.fileName()));
        }
    }
    QVERIFY(read > 0);
}

// Logos of a list's channels come from their servers and show beside the
// names; one whose server never answers holds nothing up.
void NetworkTest::channelLogosShowAsIcons()
{
    SKIP_WITHOUT_OCR();
    QTemporaryDir logos;
    QImage green(48, 48, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    QVERIFY(green.save(logos.filePath("green.png")));
    LoopbackHttpServer logoServer(logos.path());
    const QString logoRoot = logoServer.start();
    QVERIFY(!logoRoot.isEmpty());
    // Takes connections (the system does, for a listening socket) and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    silent.pauseAccepting();
    const QString silentLogo = QString("http://127.0.0.1:%1/never.png").arg(silent.serverPort());

    const QString clip = e2eClip("e2e-logo-clip.mkv", 20);
    QTemporaryDir home;
    // The toolkit's own look: the OCR reads the list's dark print on white
    // (the default skin's light print on dark grey it misreads).
    QVERIFY(writeUserConfig(base(home), "programdock.timeout=100\ntheme=system\n"));
    const QString list = home.filePath("logos.m3u");
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QString("#EXTM3U\n"
                       "#EXTINF:-1 tvg-logo=\"%1\",Silent Logo\n%3\n"
                       "#EXTINF:-1 tvg-logo=\"%2green.png\",Green Logo\n%3\n"
                       "#EXTINF:-1,Plain Entry\n%3?second\n")
                   .arg(silentLogo, logoRoot, QUrl::fromLocalFile(clip).toString())
                   .toUtf8());
    file.close();

    Player player(home.path());
    QVERIFY(player.start({list}));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), QString("Zentavo (1.7.6) Silent Logo"), 5000);
    QImage shown = player.grab();
    const QRect dockArea(0, 0, shown.width() / 2, shown.height());
    // Read once the dock is painted (later on a busy machine).
    QRect disk;
    waitUntil([&] { return !(disk = ScreenText::find(shown = player.grab(), dockArea, "Disk Images")).isEmpty(); },
              15000);
    shown.save(QDir::temp().filePath("zentavo-e2e-logos.png"));
    QVERIFY(!disk.isEmpty());
    // The channels stand directly under IPTV (they have no group).
    const QRect greenRow = ScreenText::find(shown, QRect(0, disk.bottom(), dockArea.width(), dockArea.height()),
                                            "Green Logo");
    QVERIFY(!greenRow.isEmpty());
    // The green logo, left of its name, within a few seconds.
    const QRect iconArea(0, greenRow.top() - 4, greenRow.left(), greenRow.height() + 8);
    QElapsedTimer timer;
    timer.start();
    int greenPixels = 0;
    while (timer.elapsed() < 8000 && greenPixels < 100) {
        greenPixels = pixelsLike(player.grab().copy(iconArea), QColor(0, 255, 0), 40);
        QTest::qWait(200);
    }
    player.grab().save(QDir::temp().filePath("zentavo-e2e-logos.png"));
    QVERIFY2(greenPixels >= 100, qPrintable(QString::number(greenPixels)));
    QVERIFY(logoServer.requests() >= 1);

    // The silent server has not answered (its 10 s are not over), and the
    // window plays another channel at once.
    shown = player.grab();
    const QRect plain = ScreenText::find(shown, QRect(0, disk.bottom(), dockArea.width(), dockArea.height()),
                                         "Plain Entry");
    QVERIFY(!plain.isEmpty());
    QElapsedTimer answer;
    answer.start();
    player.doubleClick(plain.center());
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), QString("Zentavo (1.7.6) Plain Entry"), 2000);
    qInfo("the window answered in %lld ms while a logo transfer hung", answer.elapsed());
    player.click(QPoint(shown.width() * 3 / 4, shown.height() / 2));
    QVERIFY(player.quit());
}

QTEST_MAIN(NetworkTest)
#include "tst_e2e_network.moc"

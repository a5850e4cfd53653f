/*
 * Exercises the test kit against real media, sockets and the sound sink. Each case makes its input
 * through TestMedia, drives one helper and compares what comes out with the file's bytes or the
 * recipe's numbers. The HTTP cases go through fetch(), a blocking client that reads until the
 * connection closes, and hold its body against readFile(). Cases share no objects, only the media
 * folder, where the same name and recipe give the same file.
 */
#include "coreplayer_ffmpeg.h"
#include "loopbackhttpserver.h"
#include "sinkrecorder.h"
#include "testenvironment.h"
#include "testmedia.h"
#include "udpstreamsender.h"

#include <QFileInfo>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

namespace {

// One GET of the server's file from `from` on, read until the server closes
// the connection: the status line and the body. *connected: whether the
// server took the connection at all.
struct Reply {
    bool connected = false;
    QByteArray status;
    QByteArray body;
};

// A negative `from` sends no Range header and so asks for the whole file; 0 would ask for a range
// starting at the first byte.
Reply fetch(quint16 port, qint64 from = -1)
{
    Reply reply;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    reply.connected = socket.waitForConnected(3000);
    if (!reply.connected)
        return reply;
    QByteArray request = "GET /file HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (from >= 0)
        request += "Range: bytes=" + QByteArray::number(from) + "-\r\n";
    socket.write(request + "\r\n");
    QByteArray all;
    // The loop ends when the server closes or stays silent for five seconds. Bytes that arrived
    // together with the close can still sit in the buffer, so the read after the loop is needed.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        all += socket.readAll();
    all += socket.readAll();
    const int split = all.indexOf("\r\n\r\n");
    reply.status = all.left(all.indexOf("\r\n"));
    // The 4 skips the blank line that ends the headers; without that line the body stays empty.
    reply.body = split >= 0 ? all.mid(split + 4) : QByteArray();
    return reply;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestKitTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void madeMediaHoldWhatWasAskedForAndAreMadeOnce();
    void failedRecipeReportsFfmpegsMessage();
    void recordingCatchesWhatIsPlayed();
    void httpServerDropsOnceAndAnswersTheRest();
    void httpServerDiesAndComesBackAtItsPort();
    void httpServerPacesTheBody();
    void udpSenderSendsTransportStreamPackets();
};

void TestKitTest::madeMediaHoldWhatWasAskedForAndAreMadeOnce()
{
    QString error;
    const QStringList recipe = TestMedia::testPicture(320, 240, 25, 2)
        + TestMedia::sineTone(440, 44100, 2)
        + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"};
    const QString path = TestMedia::make("clip.mp4", recipe, &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));

    AVFormatContextPtr input = openAndProbeInput(path, &error);
    QVERIFY2(input, qPrintable(error));
    QCOMPARE(input->nb_streams, 2u);
    QCOMPARE(input->streams[0]->codecpar->codec_id, AV_CODEC_ID_H264);
    QCOMPARE(input->streams[0]->codecpar->width, 320);
    QCOMPARE(input->streams[1]->codecpar->codec_id, AV_CODEC_ID_AAC);
    // The duration counts AV_TIME_BASE units per second. An AAC frame of 1024 samples lasts 23 ms
    // at 44100 Hz, so the length need not be exactly 2 s.
    QVERIFY(qAbs(input->duration / double(AV_TIME_BASE) - 2.0) < 0.1);

    // Asked again: the same file, not made anew.
    const QDateTime made = QFileInfo(path).lastModified();
    // Without the pause, a file written again could carry the same modification time and go
    // unnoticed.
    QTest::qWait(20);
    QCOMPARE(TestMedia::make("clip.mp4", recipe), path);
    QCOMPARE(QFileInfo(path).lastModified(), made);

    // Another recipe under the same name is another file.
    const QString other = TestMedia::make("clip.mp4", TestMedia::testPicture(160, 120, 25, 1));
    QVERIFY(!other.isEmpty());
    QVERIFY(other != path);
}

void TestKitTest::failedRecipeReportsFfmpegsMessage()
{
    QString error;
    // ffmpeg knows no such source and exits with an error, which sends make() down its failure
    // path.
    const QString path =
        TestMedia::make("broken.mp4", {"-f", "lavfi", "-i", "nosuchsource=x"}, &error);
    QVERIFY(path.isEmpty());
    QVERIFY2(error.contains("nosuchsource"), qPrintable(error));
}

void TestKitTest::recordingCatchesWhatIsPlayed()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);

    const QString tone = TestMedia::make(
        "tone1k.wav", TestMedia::sineTone(1000, 48000, 1) + QStringList{"-ac", "2"}, &why);
    QVERIFY2(!tone.isEmpty(), qPrintable(why));

    SinkRecorder recorder;
    // start() returns once samples arrive, so the player is started after it and the beginning of
    // the tone is not missed.
    QVERIFY2(recorder.start(&why), qPrintable(why));
    QProcess player;
    player.start("paplay", {"--device=" + SinkRecorder::sinkName(), tone});
    QVERIFY(player.waitForFinished(15000));
    QCOMPARE(player.exitCode(), 0);
    // Gives the end of the tone time to reach the recording before stop() ends it.
    QTest::qWait(200);
    const Recording recording = recorder.stop();

    QCOMPARE(recording.sampleRate, 48000);
    QCOMPARE(recording.channels, 2);
    QVERIFY2(qAbs(recording.frequency(0) - 1000.0) < 10.0,
             qPrintable(QString::number(recording.frequency(0))));
    QVERIFY2(qAbs(recording.audibleSeconds() - 1.0) < 0.1,
             qPrintable(QString::number(recording.audibleSeconds())));
}

void TestKitTest::httpServerDropsOnceAndAnswersTheRest()
{
    const QString path = TestMedia::make("kit-noise.wav", TestMedia::sineTone(440, 48000, 1)
                                                              + QStringList{"-c:a", "pcm_s16le"});
    QVERIFY(!path.isEmpty());
    const QByteArray file = readFile(path);
    LoopbackHttpServer::Options options;
    // One second of mono 16-bit sound at 48000 Hz is 96000 bytes plus a header, so 30000 falls
    // well inside the file.
    options.dropOnceAfterBytes = 30000;
    LoopbackHttpServer server(path, options);
    QVERIFY(!server.start().isEmpty());

    const Reply first = fetch(server.port());
    QCOMPARE(first.status, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(first.body, file.left(30000));
    QCOMPARE(server.drops(), 1);
    // The client asks for the rest, and gets it; no second drop.
    const Reply rest = fetch(server.port(), 30000);
    QCOMPARE(rest.status, QByteArray("HTTP/1.1 206 Partial Content"));
    QCOMPARE(rest.body, file.mid(30000));
    // This full reply passes byte 30000 again, which shows that the drop was spent on the first
    // request.
    QCOMPARE(fetch(server.port()).body, file);
    QCOMPARE(server.drops(), 1);
    QVERIFY(!server.dead());
    QCOMPARE(server.requests(), 3);
}

void TestKitTest::httpServerDiesAndComesBackAtItsPort()
{
    const QString path = TestMedia::make("kit-noise.wav", TestMedia::sineTone(440, 48000, 1)
                                                              + QStringList{"-c:a", "pcm_s16le"});
    const QByteArray file = readFile(path);
    // Kept outside the scope below, whose end destroys the first server before the second one asks
    // for the same port.
    quint16 port = 0;
    {
        LoopbackHttpServer server(path, 20000);
        QVERIFY(!server.start().isEmpty());
        port = server.port();
        // A part past the point of death is served while the server lives.
        QCOMPARE(fetch(port, 30000).body, file.mid(30000));
        QVERIFY(!server.dead());
        // A reply from the start crosses byte 20000: it is cut there, and from then on the port
        // takes no connection.
        QCOMPARE(fetch(port).body, file.left(20000));
        QVERIFY(server.dead());
        QVERIFY(!fetch(port).connected);
    }
    LoopbackHttpServer::Options options;
    options.port = port;
    LoopbackHttpServer again(path, options);
    // The same port makes the same URL, so an address handed out earlier works again.
    QCOMPARE(again.start(), QString("http://127.0.0.1:%1/%2").arg(port).arg(QFileInfo(path).fileName()));
    QCOMPARE(fetch(port, 100).body, file.mid(100));
}

void TestKitTest::httpServerPacesTheBody()
{
    const QString path = TestMedia::make("kit-noise.wav", TestMedia::sineTone(440, 48000, 1)
                                                              + QStringList{"-c:a", "pcm_s16le"});
    const QByteArray file = readFile(path);
    LoopbackHttpServer::Options options;
    options.bytesPerSecond = file.size() * 2; // half a second for all of it
    LoopbackHttpServer server(path, options);
    QVERIFY(!server.start().isEmpty());
    QElapsedTimer timer;
    timer.start();
    const Reply reply = fetch(server.port(), file.size() / 2);
    // The second half at that pace: never sooner than a quarter second.
    QVERIFY2(timer.elapsed() >= 240, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(reply.body, file.mid(file.size() / 2));
}

void TestKitTest::udpSenderSendsTransportStreamPackets()
{
    QString error;
    const QString ts = TestMedia::make(
        "kit-live.ts", TestMedia::testPicture(160, 120, 25, 2) + TestMedia::sineTone(440, 48000, 2)
                           + QStringList{"-c:v", "mpeg2video", "-c:a", "mp2"},
        &error);
    QVERIFY2(!ts.isEmpty(), qPrintable(error));
    const quint16 port = UdpStreamSender::freePort();
    QVERIFY(port);
    QUdpSocket receiver;
    // Bound before the sender starts, so that the first datagrams have a receiver.
    QVERIFY(receiver.bind(QHostAddress::LocalHost, port));
    UdpStreamSender sender;
    QVERIFY2(sender.start(ts, port, 10, &error), qPrintable(error));
    QCOMPARE(sender.url(), QString("udp://127.0.0.1:%1").arg(port));
    // Datagrams of seven 188-byte packets, each starting with the sync byte.
    int datagrams = 0;
    // The inner loop empties the queue before the next wait and may run past 20, hence the check
    // for at least 20 afterwards.
    while (datagrams < 20 && receiver.waitForReadyRead(3000)) {
        while (receiver.hasPendingDatagrams()) {
            const QByteArray datagram = receiver.receiveDatagram().data();
            // 7 * 188 = 1316, so the steps of 188 below land on packet starts.
            QCOMPARE(datagram.size(), 1316);
            for (int i = 0; i < datagram.size(); i += 188)
                QCOMPARE(quint8(datagram[i]), quint8(0x47));
            ++datagrams;
        }
    }
    QVERIFY2(datagrams >= 20, qPrintable(QString::number(datagrams)));
    // Stopped: nothing arrives any more.
    sender.stop();
    // Datagrams sent before stop() may still be queued; left there, they would pass for new
    // traffic in the last check.
    while (receiver.hasPendingDatagrams())
        receiver.receiveDatagram();
    QVERIFY(!receiver.waitForReadyRead(500));
}

// A QCoreApplication is enough, as no case opens a window. The moc file is included below because
// the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestKitTest)
#include "tst_testkit.moc"

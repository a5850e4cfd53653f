// Past programmes played through the engine from a provider's archive on
// 127.0.0.1 (tests/iptv/catchup-server.py), in each catch-up mode. The
// archive holds a tone that changes every second, so what is heard tells
// which second of it plays: the programme must start at its own start.

#include "catchupaddress.h"
#include "childprocess.h"
#include "sinkrecorder.h"
#include "testengine.h"
#include "testenvironment.h"
#include "testmain.h"
#include "testmedia.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kArchiveSeconds = 200;
// The programme: archive seconds 60 to 180.
constexpr int kProgrammeOffset = 60;
constexpr int kProgrammeLength = 120;

} // namespace

class CatchupPlayTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void playsFromTheStart_data();
    void playsFromTheStart();
    void refusedRequestPlaysNothing();

private:
    CatchupRequest request(const QString& mode, const QString& path, const QString& source) const;

    QTemporaryDir m_work;
    ChildProcess m_server;
    QString m_base;
    qint64 m_start = 0;
};

void CatchupPlayTest::initTestCase()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    const QString archive = TestMedia::make("catchup-archive.wav", TestMedia::steppingTone(kArchiveSeconds), &why);
    QVERIFY2(!archive.isEmpty(), qPrintable(why));

    // An hour ago, on a whole minute (the xc address names minutes only).
    m_start = (QDateTime::currentSecsSinceEpoch() - 3600) / 60 * 60;
    const qint64 epoch = m_start - kProgrammeOffset;
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start("python3", {CATCHUP_SERVER, "--archive", archive, "--epoch", QString::number(epoch), "--length",
                               QString::number(kArchiveSeconds), "--start", QString::number(m_start), "--duration",
                               QString::number(kProgrammeLength), "--work", m_work.path()});
    QVERIFY(m_server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine(), 10000);
    const QByteArray line = m_server.readLine().trimmed();
    QVERIFY2(line.startsWith("port "), line.constData());
    m_base = "http://127.0.0.1:" + QString::fromLatin1(line.mid(5));
}

void CatchupPlayTest::cleanupTestCase()
{
    m_server.kill();
    m_server.waitForFinished();
}

CatchupRequest CatchupPlayTest::request(const QString& mode, const QString& path, const QString& source) const
{
    CatchupRequest r;
    r.channelUrl = m_base + path;
    r.mode = mode;
    r.source = QString(source).replace("BASE", m_base);
    r.days = 2;
    r.start = QDateTime::fromSecsSinceEpoch(m_start, Qt::UTC);
    r.stop = r.start.addSecs(kProgrammeLength);
    r.now = QDateTime::currentDateTimeUtc();
    return r;
}

void CatchupPlayTest::playsFromTheStart_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("channel"); // the live address, on the server
    QTest::addColumn<QString>("source");

    QTest::newRow("default") << "default" << "/live/ch1.ts" << "BASE/default/ch1.ts?start=${start}&end={utcend}";
    QTest::newRow("append") << "append" << "/append/ch1.ts" << "?utc={utc}&minutes={duration:60}";
    QTest::newRow("shift") << "shift" << "/shift/ch1.ts" << "";
    QTest::newRow("flussonic") << "flussonic" << "/flussonic/ch1/mpegts" << "";
    QTest::newRow("fs (HLS)") << "fs" << "/fs/ch1/index.m3u8" << "";
    QTest::newRow("xc") << "xc" << "/live/viewer/s3cret/42.ts" << "";
}

void CatchupPlayTest::playsFromTheStart()
{
    QFETCH(QString, mode);
    QFETCH(QString, channel);
    QFETCH(QString, source);

    const CatchupAddress address = buildCatchupAddress(request(mode, channel, source));
    QVERIFY2(address.ok(), qPrintable(address.message()));

    QString why;
    SinkRecorder recorder;
    QVERIFY2(recorder.start(&why), qPrintable(why));
    TestEngine engine;
    QCOMPARE(engine.open(address.url), 0);
    QTRY_VERIFY_WITH_TIMEOUT(engine.is()->audio_stream >= 0 || !engine.failures.isEmpty(), 20000);
    QVERIFY2(engine.failures.isEmpty(), qPrintable(engine.failures.join("; ")));
    // Two seconds of the programme and a little more.
    QTest::qWait(2500);
    const Recording recording = recorder.stop();
    engine.close();

    const Recording::StepSeconds seconds = recording.stepSeconds();
    qInfo("heard %s", qPrintable(seconds.toString()));
    QVERIFY2(!seconds.order.isEmpty(), "nothing heard");
    // The programme's first second comes first, and whole.
    QCOMPARE(seconds.order.first(), kProgrammeOffset);
    QVERIFY2(seconds.heard.value(kProgrammeOffset) > 0.85, qPrintable(seconds.toString()));
}

void CatchupPlayTest::refusedRequestPlaysNothing()
{
    // The archive is asked for a programme it does not hold: the engine
    // reports it and plays nothing.
    CatchupRequest r = request("flussonic", "/flussonic/ch1/mpegts", "");
    r.start = r.start.addSecs(-3600);
    r.stop = r.start.addSecs(kProgrammeLength);
    const CatchupAddress address = buildCatchupAddress(r);
    QVERIFY(address.ok());

    QString why;
    SinkRecorder recorder;
    QVERIFY2(recorder.start(&why), qPrintable(why));
    TestEngine engine;
    QCOMPARE(engine.open(address.url), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.failures.isEmpty() || !engine.playFailures.isEmpty(), 20000);
    QTest::qWait(500);
    const Recording recording = recorder.stop();
    const int stream = engine.is()->audio_stream;
    engine.close();
    QCOMPARE(stream, -1);
    QCOMPARE(recording.firstAudible(), -1.0);
}

ZENTAVO_TEST_GUILESS_MAIN(CatchupPlayTest)
#include "tst_catchupplay.moc"

// The real zentavo program on a session bus of the test's own (the test runs
// under dbus-run-session): the desktop's media controls (MPRIS), the screen
// saver kept away while a picture plays, and a second start handing its
// file to the running player.

#include "childprocess.h"
#include "sinkrecorder.h"
#include "testenvironment.h"
#include "testmedia.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <cmath>

namespace {

const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.zentavo");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Ten seconds of a plain picture and a tone of 300 + 100 s Hz in second s:
// where playing is can be heard.
QString toneSteps()
{
    return TestMedia::makeOrWarn(
        "desktop-steps.mkv",
        TestMedia::plainPicture("0x203080", 320, 240, 25, 10)
            + QStringList{"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(300+100*floor(t))*t):s=48000:d=10",
                          "-c:v", "libx264", "-g", "25", "-c:a", "pcm_s16le"});
}

// Sound only.
QString toneOnly()
{
    return TestMedia::makeOrWarn("desktop-sound.mka", TestMedia::sineTone(440, 48000, 10)
                                                          + QStringList{"-c:a", "pcm_s16le"});
}

} // namespace

// Stands in for the desktop's screen saver and writes down what it is asked.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QSet<uint> active;
    int inhibits = 0;
    int unknownReleases = 0;

public Q_SLOTS:
    uint Inhibit(const QString&, const QString&)
    {
        ++inhibits;
        active.insert(++m_next);
        return m_next;
    }
    void UnInhibit(uint cookie)
    {
        if (!active.remove(cookie))
            ++unknownReleases;
    }

private:
    uint m_next = 40;
};

class DesktopTest : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface == kPlayerInterface && changed.contains("PlaybackStatus"))
            m_statusChanges << changed.value("PlaybackStatus").toString();
    }
    void onSeeked(qlonglong position) { m_seeks << position; }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void mediaControlsAndScreenSaver();
    void secondStartHandsItsFileOver();
    void nextAndPreviousChangeTheChannel();

private:
    bool startPlayer(ChildProcess& process, const QStringList& arguments);
    // A call on the bus, answered while this test's own loop runs (the
    // player calls the fake screen saver back meanwhile).
    QDBusMessage call(const QString& service, const QString& interface, const QString& method,
                      const QVariantList& arguments = {});
    QVariant property(const QString& name);
    QVariantMap metadata();
    // Waits for the program to end while answering its calls on the bus.
    static bool waitForExit(ChildProcess& process)
    {
        QElapsedTimer timer;
        timer.start();
        while (process.state() != QProcess::NotRunning && timer.elapsed() < 10000)
            QTest::qWait(20);
        return process.state() == QProcess::NotRunning;
    }
    QString output(ChildProcess& process) { return QString::fromUtf8(process.readAll()).right(3000); }

    QDBusConnection m_bus = QDBusConnection::sessionBus();
    FakeScreenSaver m_screenSaver;
    QTemporaryDir m_home;
    QStringList m_statusChanges;
    QList<qlonglong> m_seeks;
};

void DesktopTest::initTestCase()
{
    ZENTAVO_REQUIRE(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && m_bus.isConnected(),
                    QStringLiteral("no session bus: run under dbus-run-session"));
    QVERIFY(m_bus.registerObject("/org/freedesktop/ScreenSaver", &m_screenSaver, QDBusConnection::ExportAllSlots));
    QVERIFY(m_bus.registerService("org.freedesktop.ScreenSaver"));
    QVERIFY(m_bus.connect(QString(), kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
                          SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
    QVERIFY(m_bus.connect(QString(), kPath, kPlayerInterface, "Seeked", this, SLOT(onSeeked(qlonglong))));
    QVERIFY(!toneSteps().isEmpty());
    QVERIFY(!toneOnly().isEmpty());
}

void DesktopTest::init()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    m_statusChanges.clear();
    m_seeks.clear();
}

void DesktopTest::cleanup()
{
    // Every inhibition taken was given back (a player killed after a failed
    // check cannot).
    if (!QTest::currentTestFailed()) {
        QTRY_VERIFY(m_screenSaver.active.isEmpty());
        QCOMPARE(m_screenSaver.unknownReleases, 0);
    }
    m_screenSaver.active.clear();
    m_screenSaver.inhibits = 0;
    m_screenSaver.unknownReleases = 0;
}

bool DesktopTest::startPlayer(ChildProcess& process, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home.path());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ZENTAVO_BINARY, arguments);
    return process.waitForStarted(10000);
}

QDBusMessage DesktopTest::call(const QString& service, const QString& interface, const QString& method,
                               const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, kPath, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = m_bus.asyncCall(message, 10000);
    QElapsedTimer timer;
    timer.start();
    while (!pending.isFinished() && timer.elapsed() < 11000)
        QTest::qWait(10);
    return pending.reply();
}

QVariant DesktopTest::property(const QString& name)
{
    const QDBusMessage reply = call(kPlayer, "org.freedesktop.DBus.Properties", "Get", {kPlayerInterface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QVariantMap DesktopTest::metadata()
{
    const QVariant value = property("Metadata");
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

void DesktopTest::mediaControlsAndScreenSaver()
{
    const QString clip = toneSteps();
    ChildProcess player;
    QVERIFY(startPlayer(player, {clip}));
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.interface()->isServiceRegistered(kPlayer), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(property("PlaybackStatus").toString(), QString("Playing"), 10000);

    // What plays: its name, length and address.
    QTRY_VERIFY_WITH_TIMEOUT(metadata().contains("mpris:length"), 5000);
    const QVariantMap meta = metadata();
    QCOMPARE(meta.value("xesam:title").toString(), QFileInfo(clip).fileName());
    QVERIFY2(std::llabs(meta.value("mpris:length").toLongLong() - 10000000) < 100000,
             qPrintable(meta.value("mpris:length").toString()));
    QCOMPARE(meta.value("xesam:url").toString(), QUrl::fromLocalFile(clip).toString());
    QVERIFY(meta.value("mpris:trackid").canConvert<QDBusObjectPath>());

    // A picture plays: the screen saver is held off.
    QTRY_COMPARE(m_screenSaver.active.size(), 1);

    // Pause: silence, the status follows (and is announced), the screen
    // saver may come again.
    QTest::qWait(500);
    call(kPlayer, kPlayerInterface, "PlayPause");
    QTRY_COMPARE(property("PlaybackStatus").toString(), QString("Paused"));
    QTRY_VERIFY(m_statusChanges.contains("Paused"));
    QTRY_VERIFY(m_screenSaver.active.isEmpty());
    {
        QTest::qWait(300);
        SinkRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(&error), qPrintable(error));
        QTest::qWait(800);
        const Recording quiet = recorder.stop();
        QVERIFY2(quiet.peak(0) < 500, qPrintable(QString::number(quiet.peak(0))));
    }
    call(kPlayer, kPlayerInterface, "PlayPause");
    QTRY_COMPARE(property("PlaybackStatus").toString(), QString("Playing"));
    QTRY_VERIFY(m_statusChanges.endsWith("Playing"));
    QTRY_COMPARE(m_screenSaver.active.size(), 1);

    // Seek four seconds on: the tone heard afterwards is four steps higher.
    auto heard = [] {
        SinkRecorder recorder;
        QString error;
        if (!recorder.start(&error))
            return 0.0;
        QTest::qWait(400);
        return recorder.stop().frequency(0);
    };
    QTest::qWait(300);
    const double before = heard();
    const qlonglong positionBefore = property("Position").toLongLong();
    call(kPlayer, kPlayerInterface, "Seek", {QVariant::fromValue(qlonglong(4000000))});
    QTRY_VERIFY(!m_seeks.isEmpty());
    QTest::qWait(300);
    const double after = heard();
    const qlonglong positionAfter = property("Position").toLongLong();
    QVERIFY2(after - before > 250 && after - before < 650,
             qPrintable(QString("heard %1 Hz, then %2 Hz").arg(before).arg(after)));
    QVERIFY2(positionAfter - positionBefore > 3500000,
             qPrintable(QString("at %1 us, then %2 us").arg(positionBefore).arg(positionAfter)));

    // Volume: read and set through the bus.
    call(kPlayer, "org.freedesktop.DBus.Properties", "Set",
         {kPlayerInterface, "Volume", QVariant::fromValue(QDBusVariant(0.25))});
    QTRY_COMPARE(qRound(property("Volume").toDouble() * 100), 25);

    // Quit from the desktop: the program ends normally and gives the screen
    // saver back.
    call(kPlayer, "org.mpris.MediaPlayer2", "Quit");
    QVERIFY2(waitForExit(player), qPrintable(output(player)));
    QCOMPARE(player.exitCode(), 0);
    QTRY_VERIFY(m_screenSaver.active.isEmpty());
    QCOMPARE(m_screenSaver.inhibits, 2);
}

void DesktopTest::secondStartHandsItsFileOver()
{
    ChildProcess first;
    QVERIFY(startPlayer(first, {toneSteps()}));
    QTRY_COMPARE_WITH_TIMEOUT(property("PlaybackStatus").toString(), QString("Playing"), 10000);
    QTRY_COMPARE(m_screenSaver.active.size(), 1);

    // A second start with a file: the first player plays it, from where
    // and as loud as the second was told, and the second program ends at
    // once.
    ChildProcess second;
    QVERIFY(startPlayer(second, {"--start", "4", "--volume", "30", toneOnly()}));
    QVERIFY2(waitForExit(second), "the second program still runs");
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(metadata().value("xesam:title").toString(), QFileInfo(toneOnly()).fileName(), 5000);
    QTRY_COMPARE(property("PlaybackStatus").toString(), QString("Playing"));
    const qlonglong position = property("Position").toLongLong();
    QVERIFY2(position >= 4000000 && position < 7000000, qPrintable(QString::number(position)));
    QCOMPARE(qRound(property("Volume").toDouble() * 100), 30);
    // Sound only: no picture to keep the screen on for.
    QTRY_VERIFY(m_screenSaver.active.isEmpty());

    // --new-window: a player of its own, on the bus under a name of its own.
    ChildProcess third;
    QVERIFY(startPlayer(third, {"--new-window", toneOnly()}));
    const QString ownName = kPlayer + ".instance" + QString::number(third.processId());
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.interface()->isServiceRegistered(ownName), 10000);
    QCOMPARE(third.state(), QProcess::Running);
    call(ownName, "org.mpris.MediaPlayer2", "Quit");
    QVERIFY(waitForExit(third));
    QCOMPARE(third.exitCode(), 0);

    call(kPlayer, "org.mpris.MediaPlayer2", "Quit");
    QVERIFY2(waitForExit(first), qPrintable(output(first)));
    QCOMPARE(first.exitCode(), 0);
}

// While a channel plays, the desktop's next and previous change the channel
// (as the keys do); with a file that is no channel there is nowhere to go.
void DesktopTest::nextAndPreviousChangeTheChannel()
{
    const QString other = TestMedia::makeOrWarn("desktop-other.mka", TestMedia::sineTone(600, 48000, 10)
                                                                         + QStringList{"-c:a", "pcm_s16le"});
    QVERIFY(!other.isEmpty());
    const QString list = m_home.filePath("tones.m3u");
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QString("#EXTM3U\n#EXTINF:-1,First Tone\n%1\n#EXTINF:-1,Second Tone\n%2\n")
                   .arg(toneSteps(), toneOnly())
                   .toUtf8());
    file.close();
    ChildProcess player;
    QVERIFY(startPlayer(player, {list}));
    QTRY_COMPARE_WITH_TIMEOUT(metadata().value("xesam:title").toString(), QString("First Tone"), 10000);
    QVERIFY(property("CanGoNext").toBool());
    QVERIFY(property("CanGoPrevious").toBool());
    call(kPlayer, kPlayerInterface, "Next");
    QTRY_COMPARE_WITH_TIMEOUT(metadata().value("xesam:title").toString(), QString("Second Tone"), 5000);
    // Past the end of the list: the first again.
    call(kPlayer, kPlayerInterface, "Next");
    QTRY_COMPARE_WITH_TIMEOUT(metadata().value("xesam:title").toString(), QString("First Tone"), 5000);
    call(kPlayer, kPlayerInterface, "Previous");
    QTRY_COMPARE_WITH_TIMEOUT(metadata().value("xesam:title").toString(), QString("Second Tone"), 5000);

    call(kPlayer, kPlayerInterface, "OpenUri", {QUrl::fromLocalFile(other).toString()});
    QTRY_COMPARE_WITH_TIMEOUT(metadata().value("xesam:title").toString(), QFileInfo(other).fileName(), 5000);
    QVERIFY(!property("CanGoNext").toBool());
    call(kPlayer, kPlayerInterface, "Next");
    QTest::qWait(1000);
    QCOMPARE(metadata().value("xesam:title").toString(), QFileInfo(other).fileName());

    call(kPlayer, "org.mpris.MediaPlayer2", "Quit");
    QVERIFY2(waitForExit(player), qPrintable(output(player)));
    QCOMPARE(player.exitCode(), 0);
}

QTEST_GUILESS_MAIN(DesktopTest)
#include "tst_desktop.moc"

// The real zentavo program, driven from outside as a user would: started
// with a file, keys typed into its window through the X server, its sound
// recorded from the test sink, its files read back.

#include "historylist.h"
#include "sinkrecorder.h"
#include "testmedia.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// One run of the program in a home folder of the test's choosing.
class Player
{
public:
    explicit Player(const QString& home) : m_home(home) {}
    ~Player()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start(const QStringList& arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(ZENTAVO_BINARY, arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 15000) {
            m_window = run("xdotool", {"search", "--name", "^Zentavo \\("}).section('\n', 0, 0);
            if (!m_window.isEmpty())
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    QString title() const { return run("xdotool", {"getwindowname", m_window}); }
    // What the window shows, grabbed from the X server.
    QImage grab() const
    {
        return QGuiApplication::primaryScreen()->grabWindow(m_window.toULongLong()).toImage();
    }
    void key(const QString& name)
    {
        run("xdotool", {"windowfocus", "--sync", m_window});
        run("xdotool", {"key", "--clearmodifiers", name});
    }
    bool quit()
    {
        key("q");
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QByteArray output() { return m_process.readAll(); }

private:
    QString m_home;
    QProcess m_process;
    QString m_window;
};

QString base(const QTemporaryDir& home)
{
    return home.path() + "/.config/zentavo";
}

QString md5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// 300 Hz, then 500 Hz, then 700 Hz, five seconds each, with a picture.
QString steps()
{
    QString error;
    const QString path = TestMedia::make(
        "e2e-steps.mkv",
        TestMedia::testPicture(320, 240, 25, 15)
            + QStringList{"-f", "lavfi", "-i",
                          "aevalsrc=0.5*sin(2*PI*if(lt(t\\,5)\\,300\\,if(lt(t\\,10)\\,500\\,700))*t):s=48000:d=15",
                          "-c:v", "libx264", "-g", "25", "-c:a", "pcm_s16le"},
        &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

double heardFrequency(SinkRecorder& recorder)
{
    const Recording recording = recorder.stop();
    const double start = recording.firstAudible();
    if (start < 0)
        return 0;
    return recording.slice(start + 0.05, start + 0.6).frequency(0);
}

} // namespace

class EndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void playsWithTitleAndSoundThenQuitsCleanly();
    void showsPictureAndMessages();
    void spacePausesAndResumes();
    void downAndUpChangeTheLoudness();
    void quitAndStartAgainResumes();
    void killedRunDisablesHardwareDecodingAndDoesNotResume();
    void brokenFileIsNotRemembered();
};

void EndToEndTest::init()
{
    QString why;
    if (!SinkRecorder::available(&why))
        QSKIP(qPrintable(why));
}

void EndToEndTest::playsWithTitleAndSoundThenQuitsCleanly()
{
    QTemporaryDir home;
    const QString path = steps();
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    Player player(home.path());
    QVERIFY(player.start({path}));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), "Zentavo (1.7.6) " + QFileInfo(path).fileName(), 5000);
    QTest::qWait(1500);
    const double heard = heardFrequency(recorder);
    QVERIFY2(std::fabs(heard - 300) < 5, qPrintable(QString::number(heard)));

    QVERIFY(player.quit());
    QVERIFY(QFile::exists(base(home) + "/state/normal_shutdown"));
    QVERIFY(QFile::exists(base(home) + "/state/playstate/" + md5(path)));
    QVERIFY(QFile::exists(base(home) + "/state/objectstate/MainWindow"));
    const auto history = HistoryList::readTextList(base(home) + "/data/historylist.txt");
    QVERIFY(!history.isEmpty());
    QCOMPARE(history.last().url, path);
}

// Counts pixels of the on-screen message colour (yellow) in the top-left
// corner, where messages are written.
static int yellowPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < qMin(image.height(), 120); ++y)
        for (int x = 0; x < qMin(image.width(), 400); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() < 80)
                ++count;
        }
    return count;
}

void EndToEndTest::showsPictureAndMessages()
{
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    QTest::qWait(700);
    const QImage shown = player.grab();
    QVERIFY(!shown.isNull());
    // The test picture's colours in the middle, the message in the corner.
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    QVERIFY2(middle.red() + middle.green() + middle.blue() > 60, qPrintable(middle.name()));
    QVERIFY(yellowPixels(shown) > 50);
    QVERIFY(player.quit());
}

void EndToEndTest::spacePausesAndResumes()
{
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    QTest::qWait(1200);
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    player.key("space");
    QTest::qWait(1200);
    player.key("space");
    QTest::qWait(800);
    const Recording recording = recorder.stop();
    QVERIFY(player.quit());
    // Sound, a silence of about the paused second, sound again.
    const double gap = recording.longestGap();
    QVERIFY2(gap > 0.7 && gap < 1.6, qPrintable(QString::number(gap)));
    QVERIFY(recording.audibleSeconds() > 1.5);
}

void EndToEndTest::downAndUpChangeTheLoudness()
{
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    QTest::qWait(1000);
    auto peakNow = [] {
        SinkRecorder recorder;
        QString error;
        if (!recorder.start(&error))
            return -1;
        QTest::qWait(500);
        return recorder.stop().peak(0);
    };
    const int loud = peakNow();
    // Ten steps of 0.75 dB down: 7.5 dB, a little less than half the level.
    for (int i = 0; i < 10; ++i)
        player.key("Down");
    QTest::qWait(300);
    const int quiet = peakNow();
    for (int i = 0; i < 10; ++i)
        player.key("Up");
    QTest::qWait(300);
    const int again = peakNow();
    QVERIFY(player.quit());
    const double ratio = double(quiet) / loud;
    QVERIFY2(ratio > 0.3 && ratio < 0.55, qPrintable(QString("%1 %2 %3").arg(loud).arg(quiet).arg(again)));
    QVERIFY2(std::abs(again - loud) < loud / 10, qPrintable(QString("%1 %2").arg(loud).arg(again)));
}

void EndToEndTest::quitAndStartAgainResumes()
{
    QTemporaryDir home;
    const QString path = steps();
    {
        Player player(home.path());
        QVERIFY(player.start({path}));
        QTest::qWait(1000);
        // Forward twice by the configured 5 seconds: into the second tone.
        player.key("Right");
        QTest::qWait(300);
        player.key("Right");
        QTest::qWait(1500);
        QVERIFY(player.quit());
    }
    QHash<QString, QString> state;
    QFile stateFile(base(home) + "/state/playstate/" + md5(path));
    QVERIFY(stateFile.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(stateFile.readAll());
    const int pos = saved.section("pos=", 1).section('\n', 0, 0).toInt();
    QVERIFY2(pos >= 10 && pos <= 14, qPrintable(saved));

    // Started without a file: the last item resumes at the saved second.
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    Player player(home.path());
    QVERIFY(player.start());
    QTest::qWait(1500);
    const double heard = heardFrequency(recorder);
    QVERIFY2(std::fabs(heard - 700) < 5, qPrintable(QString::number(heard)));
    QVERIFY(player.quit());
}

void EndToEndTest::killedRunDisablesHardwareDecodingAndDoesNotResume()
{
    QTemporaryDir home;
    {
        Player player(home.path());
        QVERIFY(player.start({steps()}));
        QTest::qWait(800);
        QVERIFY(player.quit()); // a clean first run
    }
    {
        Player player(home.path());
        QVERIFY(player.start()); // resumes, then dies
        QTest::qWait(800);
        player.kill();
    }
    QFile userConf(base(home) + "/etc/user.conf");
    QVERIFY(userConf.open(QIODevice::ReadOnly));
    userConf.readAll();
    userConf.close();
    QFile::remove(base(home) + "/etc/user.conf");

    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    Player player(home.path());
    QVERIFY(player.start());
    QTest::qWait(1500);
    const Recording recording = recorder.stop();
    QVERIFY(player.quit());
    // No marker was left: nothing resumed, hardware decoding switched off.
    QCOMPARE(recording.firstAudible(), -1.0);
    QVERIFY(userConf.open(QIODevice::ReadOnly));
    QVERIFY(userConf.readAll().split('\n').contains("hwaccel.enable=0"));
}

void EndToEndTest::brokenFileIsNotRemembered()
{
    QTemporaryDir home;
    const QString broken = home.filePath("broken.mkv");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    Player player(home.path());
    QVERIFY(player.start({broken}));
    QTest::qWait(1500);
    QVERIFY(player.quit());
    for (const ProgramListItem& item : HistoryList::readTextList(base(home) + "/data/historylist.txt"))
        QVERIFY(item.url != broken);
}

QTEST_MAIN(EndToEndTest)
#include "tst_e2e.moc"

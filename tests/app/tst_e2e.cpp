// The real zentavo program, driven from outside as a user would: started
// with a file, keys typed into its window through the X server, its sound
// recorded from the test sink, its files read back.

#include "bitmapsubtitles.h"
#include "childprocess.h"
#include "configfile.h"
#include "programlist_files.h"
#include "loopbackhttpserver.h"
#include "screentext.h"
#include "sinkrecorder.h"
#include "testmedia.h"
#include "toolrun.h"
#include "udpstreamsender.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#ifdef ZENTAVO_HAVE_XFIXES
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#endif

#include <cmath>

namespace {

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
            m_window = runTool("xdotool", {"search", "--all", "--pid", QString::number(m_process.processId()),
                                       "--name", "^Zentavo \\("})
                           .section('\n', 0, 0);
            if (!m_window.isEmpty())
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    QString title() const { return runTool("xdotool", {"getwindowname", m_window}); }
    // What the window shows, grabbed from the X server.
    QImage grab() const
    {
        return QGuiApplication::primaryScreen()->grabWindow(m_window.toULongLong()).toImage();
    }
    // The window's place and size on the screen.
    QRect geometry() const
    {
        QRect rect;
        for (const QString& line : runTool("xdotool", {"getwindowgeometry", "--shell", m_window}).split('\n')) {
            const int value = line.section('=', 1).toInt();
            if (line.startsWith("X="))
                rect.moveLeft(value);
            else if (line.startsWith("Y="))
                rect.moveTop(value);
            else if (line.startsWith("WIDTH="))
                rect.setWidth(value);
            else if (line.startsWith("HEIGHT="))
                rect.setHeight(value);
        }
        return rect;
    }
    // The on-screen messages as the OCR reads them (upper two thirds of the
    // window, where they are written).
    QString screenText(bool* ok = nullptr) const
    {
        const QImage shown = grab();
        return ScreenText::read(shown, QRect(0, 0, shown.width(), shown.height() * 2 / 3), ok);
    }
    // Reads the screen until its text holds `needle` (an OCR run takes a good
    // part of a second, so the time is counted, not the tries); false when
    // it did not within `ms`. *last: the last text read.
    bool waitForText(const QString& needle, int ms, QString* last) const
    {
        QElapsedTimer timer;
        timer.start();
        do {
            *last = screenText();
            if (last->contains(needle))
                return true;
            QTest::qWait(100);
        } while (timer.elapsed() < ms);
        return false;
    }
    // Moves the real pointer to a point of the window.
    void pointTo(int x, int y)
    {
        runTool("xdotool", {"mousemove", "--window", m_window, QString::number(x), QString::number(y)});
    }
    void click(const QPoint& point)
    {
        pointTo(point.x(), point.y());
        runTool("xdotool", {"click", "1"});
    }
    void doubleClick(const QPoint& point)
    {
        pointTo(point.x(), point.y());
        runTool("xdotool", {"click", "--repeat", "2", "--delay", "80", "1"});
    }
    void key(const QString& name)
    {
        runTool("xdotool", {"windowfocus", "--sync", m_window});
        runTool("xdotool", {"key", "--clearmodifiers", name});
    }
    bool quit()
    {
        key("q");
        const bool finished = m_process.waitForFinished(10000);
        if (finished && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0)
            return true;
        qInfo("quit: %s, exit status %d, exit code %d", finished ? "finished" : "still running",
              int(m_process.exitStatus()), m_process.exitCode());
        showLog();
        return false;
    }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Shows the last lines the program wrote (its log), to tell why a check
    // failed (a failure message itself is cut short).
    void showLog(int lines = 20)
    {
        m_output += m_process.readAll();
        const QStringList all = QString::fromUtf8(m_output).trimmed().split('\n');
        qInfo("the player's last lines:");
        for (const QString& line : all.mid(qMax(0, all.size() - lines)))
            qInfo("| %s", qPrintable(line));
    }

private:
    QString m_home;
    ChildProcess m_process;
    QString m_window;
    QByteArray m_output;
};

// A window manager on the test display for as long as it lives.
class WindowManager
{
public:
    ~WindowManager()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool start(QString* why)
    {
        if (QStandardPaths::findExecutable("openbox").isEmpty()) {
            *why = "openbox is not installed";
            return false;
        }
        if (managed()) {
            *why = "the display has a window manager already";
            return false;
        }
        m_process.start("openbox", {"--sm-disable"});
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            if (managed())
                return true;
            QThread::msleep(100);
        }
        *why = "openbox did not start";
        return false;
    }

private:
    // A window manager announces itself on the root window with a window of
    // its own (left behind when it was killed: then the window is gone).
    static bool managed()
    {
        const QString check = runTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
        if (!check.contains("window id # "))
            return false;
        bool exists = false;
        runTool("xwininfo", {"-id", check.section("window id # ", 1).trimmed()}, &exists);
        return exists;
    }
    ChildProcess m_process;
};

QString base(const QTemporaryDir& home)
{
    return home.path() + "/.config/zentavo";
}

QString md5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Four quarters of one colour each, blue, green / red, white: a picture
// turned, mirrored or scaled does not match, and the on-screen text (yellow,
// top left) shows on the blue.
QString quarters()
{
    QString error;
    const QString path = TestMedia::make(
        "e2e-quarters.mp4",
        {"-f", "lavfi", "-i",
         "nullsrc=s=320x180:r=25:d=8,format=gbrp,"
         "geq=r=255*gte(Y\\,H/2):g=255*gte(X\\,W/2):b=255*eq(lt(X\\,W/2)\\,lt(Y\\,H/2))",
         "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25"},
        &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

// 300 Hz, then 500 Hz, then 700 Hz, five seconds each and a chapter each,
// with a plain dark blue picture.
QString steps()
{
    QString error;
    QFile chapters(TestMedia::folder() + "/e2e-steps.ffmeta");
    if (!chapters.exists() && chapters.open(QIODevice::WriteOnly)) {
        for (int i = 0; i < 3; ++i)
            chapters.write(QString("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\n")
                               .arg(i * 5000).arg(i * 5000 + 5000).toUtf8().prepend(i ? "" : ";FFMETADATA1\n"));
        chapters.close();
    }
    const QString path = TestMedia::make(
        "e2e-steps.mkv",
        TestMedia::plainPicture("0x203080", 320, 240, 25, 15)
            + QStringList{"-f", "lavfi", "-i",
                          "aevalsrc=0.5*sin(2*PI*if(lt(t\\,5)\\,300\\,if(lt(t\\,10)\\,500\\,700))*t):s=48000:d=15",
                          "-i", chapters.fileName(), "-map", "0", "-map", "1", "-map_chapters", "2",
                          "-c:v", "libx264", "-g", "25", "-c:a", "pcm_s16le"},
        &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

QString e2eClip(const QString& name, double seconds = 1)
{
    QString error;
    const QString path = TestMedia::make(
        name, TestMedia::plainPicture("0x203080", 320, 240, 25, seconds) + TestMedia::sineTone(440, 48000, seconds)
                  + QStringList{"-c:v", "libx264", "-g", "10", "-c:a", "aac"},
        &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

// A plain picture and, all the time, a tone of 300 + 40 s Hz in second s
// (whole periods in every second, so the steps are seamless). The sound is
// uncompressed: the file's bytes go at an even pace with its time, so a
// server can send it at about the pace it plays.
const double kStreamSeconds = 12;
QString streamedMedium()
{
    QString error;
    const QString path = TestMedia::make(
        "e2e-stream.mkv",
        TestMedia::plainPicture("0x203080", 320, 240, 25, kStreamSeconds)
            + QStringList{"-f", "lavfi", "-i",
                          QString("aevalsrc=0.5*sin(2*PI*(300+40*floor(t))*t):s=48000:d=%1").arg(kStreamSeconds),
                          "-c:v", "libx264", "-g", "25", "-c:a", "pcm_s16le"},
        &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

// The stream served at a quarter above its own pace, so the player keeps
// a little ahead without having all of it at once.
LoopbackHttpServer::Options pacedServing(const QString& path)
{
    LoopbackHttpServer::Options options;
    options.bytesPerSecond = qint64(QFileInfo(path).size() / kStreamSeconds * 1.25);
    return options;
}

// Bytes of the first `seconds` of the streamed medium.
qint64 streamBytes(const QString& path, double seconds)
{
    return qint64(QFileInfo(path).size() / kStreamSeconds * seconds);
}

// What "lastplay.txt" and the clean-exit marker of an earlier run would be:
// started without a file, the player opens `url`.
bool rememberLastItem(const QString& base, const QString& name, const QString& url)
{
    QDir().mkpath(base + "/data");
    QDir().mkpath(base + "/state");
    QFile last(base + "/data/lastplay.txt");
    QFile marker(base + "/state/normal_shutdown");
    if (!last.open(QIODevice::WriteOnly) || !marker.open(QIODevice::WriteOnly))
        return false;
    last.write(QString("name=%1\nurl=%2\n").arg(name, url).toUtf8());
    return true;
}

bool writeUserConfig(const QString& base, const QByteArray& text)
{
    QDir().mkpath(base + "/etc");
    QFile file(base + "/etc/user.conf");
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The frequency heard about a second from now: what plays once a switch or
// a seek asked for just before has settled.
double frequencyNow()
{
    SinkRecorder recorder;
    QString error;
    if (!recorder.start(&error))
        return -1;
    QTest::qWait(1200);
    const Recording recording = recorder.stop();
    return recording.slice(0.6, 1.1).frequency(0);
}

// Pixels of a colour close to `color` in `image`.
int pixelsLike(const QImage& image, const QColor& color, int tolerance = 30)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance
                && std::abs(c.blue() - color.blue()) <= tolerance)
                ++count;
        }
    return count;
}

// Whether the pointer shown by the X server is invisible (every pixel of its
// image transparent); false when that cannot be found out.
bool pointerIsBlank()
{
#ifdef ZENTAVO_HAVE_XFIXES
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    bool blank = false;
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        blank = true;
        for (int i = 0; i < image->width * image->height; ++i)
            if ((image->pixels[i] >> 24) & 0xff)
                blank = false;
        XFree(image);
    }
    XCloseDisplay(display);
    return blank;
#else
    return false;
#endif
}

double heardFrequency(SinkRecorder& recorder)
{
    const Recording recording = recorder.stop();
    const double start = recording.firstAudible();
    if (start < 0)
        return 0;
    return recording.slice(start + 0.05, start + 0.6).frequency(0);
}

// A plain picture and a tone of 300 + 20 s Hz in second s, for 30 seconds:
// what is heard tells the position.
QString barMedium()
{
    QString error;
    const QString path = TestMedia::make(
        "e2e-bar.mkv",
        TestMedia::plainPicture("0x203080", 320, 240, 25, 30)
            + QStringList{"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(300+20*floor(t))*t):s=48000:d=30",
                          "-c:v", "libx264", "-g", "25", "-c:a", "pcm_s16le"},
        &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The picture of barMedium() or the black beside it.
bool isBackground(const QColor& c)
{
    return near(c, Qt::black, 16) || near(c, QColor(0x20, 0x30, 0x80), 16);
}

// The middle row of the seek slider's groove (the shipped bar style sheet's
// rgb(87, 97, 100)) near its right end, in the bottom 100 pixels of a
// window w x h; -1 when the bar is not shown.
int seekSliderRow(const QImage& shot, int w, int h)
{
    for (int y = h - 100; y < h - 40; ++y)
        if (near(shot.pixelColor(w - 25, y), QColor(87, 97, 100), 12)
            && near(shot.pixelColor(w - 60, y), QColor(87, 97, 100), 12))
            return y + 1;
    return -1;
}

// The volume slider: the row in the bar's button line with the longest run
// of slider pixels ending at the bar's right margin; its row, left and
// right ends.
struct SliderPlace
{
    int y = -1, left = 0, right = 0;
};
SliderPlace volumeSliderPlace(const QImage& shot, int w, int h)
{
    SliderPlace best;
    const int right = w - 21;
    for (int y = h - 55; y < h - 10; ++y) {
        int x = right;
        int gap = 0;
        int left = right;
        while (x > w / 2 && gap < 4) {
            if (isBackground(shot.pixelColor(x, y))) {
                ++gap;
            } else {
                gap = 0;
                left = x;
            }
            --x;
        }
        if (right - left > best.right - best.left)
            best = {y, left, right};
    }
    return best;
}

// A time label of the bar ("00:00:03.485") read by the OCR: its light print
// only, dark on white; seconds, or -1 when unreadable.
double barTime(const QImage& shot, const QRect& area)
{
    const QImage source = shot.copy(area).convertToFormat(QImage::Format_RGB32);
    // A white border around the print helps the OCR.
    constexpr int kBorder = 6;
    QImage print(source.size() + QSize(2 * kBorder, 2 * kBorder), QImage::Format_Grayscale8);
    print.fill(255);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QColor c = source.pixelColor(x, y);
            const int light = qMin(c.red(), qMin(c.green(), c.blue()));
            print.scanLine(y + kBorder)[x + kBorder] = uchar(255 - qBound(0, (light - 50) * 2, 255));
        }
    QTemporaryDir dir;
    const QString path = dir.filePath("time.png");
    if (!print.scaled(print.size() * 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(path))
        return -1;
    const QString text = runTool("tesseract", {path, "stdout", "--psm", "7", "-c",
                                               "tessedit_char_whitelist=0123456789:."})
                             .trimmed();
    const QRegularExpressionMatch m
        = QRegularExpression("(\\d\\d):(\\d\\d):(\\d\\d)[.,](\\d\\d\\d)").match(text.simplified().remove(' '));
    if (!m.hasMatch()) {
        qInfo("time label read as \"%s\"", qPrintable(text));
        return -1;
    }
    return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt()
        + m.captured(4).toInt() / 1000.0;
}

// What the sink plays for `ms` milliseconds from now.
Recording recordFor(int ms)
{
    SinkRecorder recorder;
    QString error;
    if (!recorder.start(&error))
        return Recording();
    QTest::qWait(ms);
    return recorder.stop();
}

} // namespace

// The on-screen text is read with the tesseract OCR.
#define SKIP_WITHOUT_OCR()                                                                         \
    do {                                                                                           \
        QString why;                                                                               \
        if (!ScreenText::available(&why))                                                          \
            QSKIP(qPrintable(why));                                                                \
    } while (false)

class EndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void playsWithTitleAndSoundThenQuitsCleanly();
    void showsPictureAndMessages();
    void spacePausesAndResumes();
    void downAndUpChangeTheLoudness();
    void forwardAndBackKeys_data();
    void forwardAndBackKeys();
    void streamKeys();
    void informationKey();
    void fullScreenKeys();
    void audioSwitchKeepsPlaceAndVolume();
    void lostStreamServerIsReported();
    void droppedStreamConnectionIsResumed();
    void quitAndStartAgainResumes_data();
    void quitAndStartAgainResumes();
    void lastItemIsOpened_data();
    void lastItemIsOpened();
    void killedRunMakesOnlyTheNextStartSafe();
    void positionIsSavedWhilePlaying();
    void failureIsShownAndNotRemembered_data();
    void failureIsShownAndNotRemembered();
    void nextFileOfTheFolder_data();
    void nextFileOfTheFolder();
    void networkStreamEndPlaysNothingNext();
    void statusBlockFollowsThePointer();
    void pointerHidesAfterTheConfiguredTime();
    void dockLayoutIsRestored();
    void channelListFromTheCommandLine();
    void addressFromTheCommandLine_data();
    void addressFromTheCommandLine();
    void channelLogosShowAsIcons();
    void controlBarOverThePicture();
    void screenshotKeySavesThePicture();
    void preferencesOpenFromTheBarButton();
};

void EndToEndTest::screenshotKeySavesThePicture()
{
    QTemporaryDir home;
    const QString path = quarters();
    QVERIFY(!path.isEmpty());
    const QString shots = home.path() + "/shots";
    QDir().mkpath(base(home) + "/etc");
    QFile conf(base(home) + "/etc/user.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(("screenshot.path=" + shots + "\n").toUtf8());
    conf.close();

    Player player(home.path());
    QVERIFY(player.start({path}));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), "Zentavo (1.7.6) " + QFileInfo(path).fileName(), 5000);
    // While "Playing:" is still on screen, and the pointer over the window
    // (the control bar up).
    QTest::qWait(800);
    const QRect window = player.geometry();
    player.pointTo(window.width() / 2, window.height() - 20);
    player.key("shift+s");
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(shots).entryList({"*.png"}).isEmpty(), 5000);
    const QStringList files = QDir(shots).entryList({"*.png"});
    QCOMPARE(files.size(), 1);
    // Named after the item and the place in it (about one second in).
    const QString expected = "^" + QRegularExpression::escape(QFileInfo(path).fileName()) + " 00-00-0[0-3]\\.\\d{3}\\.png$";
    QVERIFY2(QRegularExpression(expected).match(files.first()).hasMatch(), qPrintable(files.first()));
    const QImage shot(shots + "/" + files.first());
    QCOMPARE(shot.size(), QSize(320, 180));
    // Each quarter all of its colour, but for a margin where the colours
    // meet (the chroma is stored at half size).
    const struct {
        QRect area;
        QColor color;
    } quartersOf[] = {{QRect(0, 0, 160, 90), QColor(0, 0, 255)},
                      {QRect(160, 0, 160, 90), QColor(0, 255, 0)},
                      {QRect(0, 90, 160, 90), QColor(255, 0, 0)},
                      {QRect(160, 90, 160, 90), QColor(255, 255, 255)}};
    for (const auto& quarter : quartersOf) {
        const QImage inner = shot.copy(quarter.area.adjusted(4, 4, -4, -4));
        const int like = pixelsLike(inner, quarter.color, 24);
        QVERIFY2(like == inner.width() * inner.height(),
                 qPrintable(QString("%1 of %2 pixels like %3 at %4,%5")
                                .arg(like).arg(inner.width() * inner.height()).arg(quarter.color.name())
                                .arg(quarter.area.x()).arg(quarter.area.y())));
    }
    QVERIFY(player.quit());
}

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

    // While it runs it is marked running; a clean exit takes the mark away.
    QCOMPARE(QDir(base(home) + "/state/running").entryList(QDir::Files).size(), 1);
    QVERIFY(player.quit());
    QCOMPARE(QDir(base(home) + "/state/running").entryList(QDir::Files), QStringList());
    QVERIFY(QFile::exists(base(home) + "/state/playstate/" + md5(path)));
    QVERIFY(QFile::exists(base(home) + "/state/objectstate/MainWindow"));
    const auto history = ProgramListFiles::readTextList(base(home) + "/data/historylist.txt");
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
    SKIP_WITHOUT_OCR();
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    QTest::qWait(700);
    const QImage shown = player.grab();
    QVERIFY(!shown.isNull());
    // The picture's dark blue in the middle, the message in the corner.
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    QVERIFY2(std::abs(middle.red() - 0x20) < 12 && std::abs(middle.green() - 0x30) < 12
                 && std::abs(middle.blue() - 0x80) < 12,
             qPrintable(middle.name()));
    QVERIFY(yellowPixels(shown) > 50);
    QString text;
    QVERIFY2(player.waitForText("Playing: ", 2000, &text) && text.contains("e2e-steps.mkv"), qPrintable(text));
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

void EndToEndTest::forwardAndBackKeys_data()
{
    QTest::addColumn<QString>("forward");
    QTest::addColumn<QString>("back");
    // On the 300/500/700 Hz medium, from about 1 s: into the second tone and
    // back into the first, by the shipped 5 s interval or by a chapter.
    QTest::newRow("seek") << "Right" << "Left";
    QTest::newRow("chapter") << "u" << "d";
}

void EndToEndTest::forwardAndBackKeys()
{
    QFETCH(QString, forward);
    QFETCH(QString, back);
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    QTest::qWait(1000);
    for (const auto& [key, tone] : {std::pair{forward, 500}, std::pair{back, 300}}) {
        player.key(key);
        QTest::qWait(300);
        const double heard = frequencyNow();
        QVERIFY2(std::fabs(heard - tone) < 5, qPrintable(QString("%1: %2 Hz").arg(key).arg(heard)));
    }
    QVERIFY(player.quit());
}

void EndToEndTest::streamKeys()
{
    // A red and a green picture, a 440 Hz and an 880 Hz tone, and a white
    // box as bitmap subtitles all the time (a cue a second, so it comes back
    // soon after the subtitles are switched on again).
    QVector<TestMedia::BitmapCue> cues;
    for (int second = 0; second < 20; ++second)
        cues.append({double(second), second + 1.0, 20, 170, 280, 50});
    QString error;
    const QString subtitles = TestMedia::makeBitmapSubtitles("e2e-subs.mkv", cues, 320, 240, &error);
    QVERIFY2(!subtitles.isEmpty(), qPrintable(error));
    const QString path = TestMedia::make(
        "e2e-many-streams.mkv",
        TestMedia::plainPicture("0xa02020", 320, 240, 25, 20) + TestMedia::plainPicture("0x20a020", 320, 240, 25, 20)
            + TestMedia::sineTone(440, 48000, 20) + TestMedia::sineTone(880, 48000, 20)
            + QStringList{"-i", subtitles, "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-map", "4",
                          "-c:v", "libx264", "-g", "25", "-c:a", "aac", "-c:s", "copy"},
        &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));

    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({path}));
    const QColor red(0xa0, 0x20, 0x20), green(0x20, 0xa0, 0x20), white(255, 255, 255);
    auto middle = [&player] {
        const QImage shown = player.grab();
        return shown.pixelColor(shown.width() / 2, shown.height() / 3);
    };
    auto like = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 20 && std::abs(a.green() - b.green()) < 20
            && std::abs(a.blue() - b.blue()) < 20;
    };
    auto subtitleShown = [&player, &white] { return pixelsLike(player.grab(), white, 20) > 1000; };
    // Gone within a moment, and for a good while, not just between two cues.
    auto subtitleStaysHidden = [&] {
        QElapsedTimer timer;
        timer.start();
        while (subtitleShown() && timer.elapsed() < 3000)
            QTest::qWait(100);
        for (int i = 0; i < 5; ++i) {
            if (subtitleShown())
                return false;
            QTest::qWait(300);
        }
        return true;
    };

    QTRY_VERIFY_WITH_TIMEOUT(subtitleShown(), 5000);
    QVERIFY(like(middle(), red));
    double heard = frequencyNow();
    QVERIFY2(std::fabs(heard - 440) < 5, qPrintable(QString::number(heard)));

    player.key("a");
    QTest::qWait(300);
    heard = frequencyNow();
    QVERIFY2(std::fabs(heard - 880) < 5, qPrintable(QString::number(heard)));
    player.key("v");
    QTRY_VERIFY_WITH_TIMEOUT(like(middle(), green), 3000);
    player.key("s"); // past the only subtitle stream: off
    QVERIFY(subtitleStaysHidden());
    player.key("s");
    QTRY_VERIFY_WITH_TIMEOUT(subtitleShown(), 3000);

    player.key("p"); // picture, sound and subtitles each on to the next
    QTRY_VERIFY_WITH_TIMEOUT(like(middle(), red), 3000);
    QTest::qWait(300);
    heard = frequencyNow();
    QVERIFY2(std::fabs(heard - 440) < 5, qPrintable(QString::number(heard)));
    QVERIFY(subtitleStaysHidden());

    player.key("s");
    QTRY_VERIFY_WITH_TIMEOUT(subtitleShown(), 3000);
    player.key("n");
    QVERIFY(subtitleStaysHidden());
    player.key("n");
    QTRY_VERIFY_WITH_TIMEOUT(subtitleShown(), 3000);
    QVERIFY(player.quit());
}

void EndToEndTest::informationKey()
{
    SKIP_WITHOUT_OCR();
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    QTest::qWait(1000);
    player.key("i");
    QString text;
    QVERIFY2(player.waitForText("Program information", 2000, &text), qPrintable(text));
    // The ten lines in order (the OCR reads the icons as odd characters).
    int at = 0;
    for (const char* line : {"Program information", "Audio Stream: 1", "Audio Stereo Channels: stereo channels",
                             "Video Stream: 0", "Video Aspection: default", "Video Size: 320 x 240",
                             "Subtitle Stream: -1", "Hardware acceleration: Disabled",
                             "Hardware acceleration device: default", "Audio output device: default"}) {
        at = text.indexOf(line, at);
        QVERIFY2(at >= 0, qPrintable(QString("%1 not found in:\n%2").arg(line, text)));
    }
    QVERIFY(player.quit());
}

void EndToEndTest::fullScreenKeys()
{
    // Full screen is the window manager's business: this test runs one.
    WindowManager manager;
    QString why;
    if (!manager.start(&why))
        QSKIP(qPrintable(why));
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    QTest::qWait(1000);
    const QRect normal = player.geometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(normal.size() != screen.size());
    player.key("f");
    QTRY_COMPARE_WITH_TIMEOUT(player.geometry().size(), screen.size(), 3000);
    // The 4:3 picture fills the screen's height: its width along the middle row.
    auto pictureWidth = [&player] {
        const QImage shown = player.grab();
        return pixelsLike(shown.copy(0, shown.height() / 2, shown.width(), 1), QColor(0x20, 0x30, 0x80), 12);
    };
    // (Polled by the clock: a grab of the whole screen is slow, and a
    // window manager started for the first time on a machine may keep it
    // busy for seconds.)
    QElapsedTimer timer;
    timer.start();
    int width = pictureWidth();
    while (std::abs(width - screen.height() * 4 / 3) > 2 && timer.elapsed() < 10000) {
        QTest::qWait(100);
        width = pictureWidth();
    }
    QVERIFY2(std::abs(width - screen.height() * 4 / 3) <= 2,
             qPrintable(QString("%1 pixels wide after %2 ms").arg(width).arg(timer.elapsed())));
    player.key("Escape");
    QTRY_COMPARE_WITH_TIMEOUT(player.geometry().size(), normal.size(), 3000);
    QVERIFY(player.quit());
}

void EndToEndTest::audioSwitchKeepsPlaceAndVolume()
{
    // Two sound tracks, each a tone stepping up every second: 300 + 40 s Hz
    // in the first, 1200 + 40 s Hz in the second. What is heard tells the
    // track and the second.
    QString error;
    const QString path = TestMedia::make(
        "e2e-two-tracks.mkv",
        TestMedia::plainPicture("0x203080", 320, 240, 25, 20)
            + QStringList{"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(300+40*floor(t))*t):s=48000:d=20",
                          "-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(1200+40*floor(t))*t):s=48000:d=20",
                          "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-g", "25",
                          "-c:a", "pcm_s16le"},
        &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    QTemporaryDir home;
    SinkRecorder recorder;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    QElapsedTimer recording;
    recording.start();
    Player player(home.path());
    QVERIFY(player.start({path}));
    // (Long enough for the first sound of a slowly starting player.)
    QTest::qWait(1500);
    // Six steps of 0.75 dB down: about 60 % of the level.
    const double lowered = recording.elapsed() / 1000.0;
    for (int i = 0; i < 6; ++i)
        player.key("Down");
    QTest::qWait(qMax<qint64>(0, 5000 - recording.elapsed()));
    const double pressed = recording.elapsed() / 1000.0;
    player.key("a");
    QTest::qWait(2000);
    const Recording sound = recorder.stop();
    QVERIFY(player.quit());

    // The first moment the second track is heard.
    double switched = -1;
    for (double t = pressed; t + 0.05 < sound.frames() / 48000.0 && switched < 0; t += 0.01) {
        if (sound.slice(t, t + 0.05).frequency(0) > 1150)
            switched = t;
    }
    QVERIFY2(switched > 0, "the second track was never heard");
    const double before = sound.slice(pressed - 0.3, pressed - 0.1).frequency(0);
    const double after = sound.slice(switched + 0.15, switched + 0.35).frequency(0);
    const int secondBefore = qRound((before - 300) / 40);
    const int secondAfter = qRound((after - 1200) / 40);
    const double first = sound.firstAudible();
    const int levelFull = sound.slice(first + 0.1, lowered - 0.05).peak(0);
    const int levelBefore = sound.slice(pressed - 1.0, pressed - 0.05).peak(0);
    const int levelAfter = sound.slice(switched + 0.1, switched + 1.0).peak(0);
    const QString heard = QString("level %1 at first; before the switch: %2 Hz (second %3), level %4; "
                                  "%5 s after the key: %6 Hz (second %7), level %8")
                              .arg(levelFull).arg(before, 0, 'f', 1).arg(secondBefore).arg(levelBefore)
                              .arg(switched - pressed, 0, 'f', 2).arg(after, 0, 'f', 1).arg(secondAfter)
                              .arg(levelAfter);
    qInfo("%s", qPrintable(heard));
    // The volume keys took effect (about 60 % of the first level), so the
    // level after the switch can tell whether they still do.
    QVERIFY2(first >= 0 && first + 0.3 < lowered, qPrintable(heard));
    QVERIFY2(levelBefore > levelFull * 0.5 && levelBefore < levelFull * 0.7, qPrintable(heard));
    // The second track goes on where the first was, at the same loudness.
    QVERIFY2(secondAfter >= secondBefore && secondAfter <= secondBefore + 2, qPrintable(heard));
    QVERIFY2(std::abs(levelAfter - levelBefore) < levelBefore / 10, qPrintable(heard));
}

void EndToEndTest::lostStreamServerIsReported()
{
    SKIP_WITHOUT_OCR();
    const QString path = streamedMedium();
    QVERIFY(!path.isEmpty());
    LoopbackHttpServer::Options options = pacedServing(path);
    options.dieAfterBytes = streamBytes(path, 4);
    LoopbackHttpServer server(path, options);
    const QString url = server.start();
    QVERIFY(!url.isEmpty());
    QTemporaryDir home;
    QVERIFY(rememberLastItem(base(home), "e2e-stream.mkv", url));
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
    const bool shown = player.waitForText("Failed to play: e2e-stream.mkv", 8000, &text);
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

void EndToEndTest::droppedStreamConnectionIsResumed()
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
    // The rest of the stream, and a little more.
    QTest::qWait(int((kStreamSeconds - 3) * 1000) - 1000);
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

void EndToEndTest::quitAndStartAgainResumes_data()
{
    QTest::addColumn<int>("keyInterval"); // frames from one key frame to the next, 25 a second
    QTest::addColumn<int>("forward");     // Right presses (5 s each) after the first second
    QTest::addColumn<int>("playMs");      // then played this long before quitting
    QTest::addColumn<int>("minPos");
    QTest::addColumn<int>("maxPos");
    QTest::newRow("key frame every second") << 25 << 2 << 1300 << 10 << 14;
    // The saved second lies between two key frames: resuming there means
    // decoding from the one before and showing nothing until the second.
    QTest::newRow("key frames 10 s apart") << 250 << 0 << 5300 << 5 << 7;
}

void EndToEndTest::quitAndStartAgainResumes()
{
    QFETCH(int, keyInterval);
    QFETCH(int, forward);
    QFETCH(int, playMs);
    QFETCH(int, minPos);
    QFETCH(int, maxPos);
    // In the first half of every second s a tone of 300 + 40 s Hz, silence
    // in the second half: the sound tells which second playing started in,
    // and whether at its start.
    QString error;
    const QString key = QString::number(keyInterval);
    const QString path = TestMedia::make(
        "e2e-seconds-g" + key + ".mkv",
        TestMedia::plainPicture("0x203080", 320, 240, 25, 20)
            + QStringList{"-f", "lavfi", "-i",
                          "aevalsrc=0.5*sin(2*PI*(300+40*floor(t))*t)*lt(mod(t\\,1)\\,0.5):s=48000:d=20",
                          "-c:v", "libx264", "-g", key, "-x264-params",
                          "keyint=" + key + ":min-keyint=" + key + ":scenecut=0", "-c:a", "pcm_s16le"},
        &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    // The key frames are where the recipe puts them, and nowhere else.
    bool ok = false;
    const QString keyTimes = runTool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-skip_frame", "nokey",
                                                 "-show_entries", "frame=pts_time", "-of", "csv=p=0", path},
                                     &ok);
    QVERIFY(ok);
    QList<double> keys, expectedKeys;
    for (const QString& time : keyTimes.split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts))
        keys << time.toDouble();
    for (int frame = 0; frame < 20 * 25; frame += keyInterval)
        expectedKeys << frame / 25.0;
    QCOMPARE(keys, expectedKeys);

    QTemporaryDir home;
    {
        Player player(home.path());
        QVERIFY(player.start({path}));
        QTest::qWait(1000);
        for (int i = 0; i < forward; ++i) {
            player.key("Right");
            QTest::qWait(300);
        }
        QTest::qWait(playMs);
        QVERIFY(player.quit());
    }
    QFile stateFile(base(home) + "/state/playstate/" + md5(path));
    QVERIFY(stateFile.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(stateFile.readAll());
    const int pos = saved.section("pos=", 1).section('\n', 0, 0).toInt();
    QVERIFY2(pos >= minPos && pos <= maxPos, qPrintable(saved));

    // Started without a file, the last item resumes at the start of the
    // whole second saved: that second's tone, for all of its half second.
    SinkRecorder recorder;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    Player player(home.path());
    QVERIFY(player.start());
    QTest::qWait(2500);
    const Recording recording = recorder.stop();
    QVERIFY(player.quit());
    const double start = recording.firstAudible();
    QVERIFY2(start >= 0, "nothing was heard");
    const double heard = recording.slice(start + 0.05, start + 0.45).frequency(0);
    const double expected = 300 + 40 * pos;
    QVERIFY2(std::fabs(heard - expected) < 5,
             qPrintable(QString("%1 Hz (second %2), not %3 Hz (second %4)")
                            .arg(heard).arg((heard - 300) / 40, 0, 'f', 1).arg(expected).arg(pos)));
    const double length = recording.slice(start, start + 0.8).audibleSeconds();
    QVERIFY2(length > 0.44 && length < 0.56, qPrintable(QString::number(length)));
}

void EndToEndTest::lastItemIsOpened_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("equals signs in the query") << "channel=5&token=a=b";
    // Far longer than a line of 1024 bytes.
    QTest::newRow("2000-character token") << "token=" + QString(2000, 'k');
}

void EndToEndTest::lastItemIsOpened()
{
    QFETCH(QString, query);
    SKIP_WITHOUT_OCR();
    // A server that takes the request and never answers: the player stays
    // at "Openning:" and the request shows the address it resumed.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString url = QString("http://127.0.0.1:%1/live?%2").arg(server.serverPort()).arg(query);
    QTemporaryDir home;
    QVERIFY(rememberLastItem(base(home), "Live channel", url));
    Player player(home.path());
    QVERIFY(player.start());
    QVERIFY(server.waitForNewConnection(10000));
    QTcpSocket* client = server.nextPendingConnection();
    QTRY_VERIFY_WITH_TIMEOUT(client->canReadLine(), 5000);
    QCOMPARE(client->readLine().trimmed(), ("GET /live?" + query + " HTTP/1.1").toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), QString("Zentavo (1.7.6) Live channel"), 5000);
    QString text;
    QVERIFY2(player.waitForText("Openning: Live channel", 3000, &text), qPrintable(text));
    QVERIFY(player.quit());
}

// A run that is killed makes the next start careful: that start resumes
// nothing (and decodes in software), the user's settings stay as they are,
// and the start after it resumes again.
void EndToEndTest::killedRunMakesOnlyTheNextStartSafe()
{
    QTemporaryDir home;
    QVERIFY(writeUserConfig(base(home), "hwaccel.enable=1\n"));
    {
        Player player(home.path());
        QVERIFY(player.start({steps()}));
        QTest::qWait(800);
        QVERIFY(player.quit()); // a clean first run
    }
    {
        Player player(home.path());
        QVERIFY(player.start()); // resumes, then dies
        QTRY_VERIFY_WITH_TIMEOUT(player.title().contains("e2e-steps"), 3000);
        QTest::qWait(800);
        player.kill();
    }
    QFile userConf(base(home) + "/etc/user.conf");
    QVERIFY(userConf.open(QIODevice::ReadOnly));
    const QByteArray settings = userConf.readAll();
    userConf.close();

    {
        SinkRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(&error), qPrintable(error));
        Player player(home.path());
        QVERIFY(player.start());
        QTest::qWait(1500);
        const Recording recording = recorder.stop();
        // Nothing resumed: no item named in the title, nothing heard.
        QVERIFY2(!player.title().contains("e2e-steps"), qPrintable(player.title()));
        QVERIFY(player.quit());
        QCOMPARE(recording.firstAudible(), -1.0);
    }
    QVERIFY(userConf.open(QIODevice::ReadOnly));
    QCOMPARE(userConf.readAll(), settings);
    QVERIFY(settings.split('\n').contains("hwaccel.enable=1"));
    userConf.close();

    Player player(home.path());
    QVERIFY(player.start());
    QTRY_VERIFY_WITH_TIMEOUT(player.title().contains("e2e-steps"), 5000);
    QVERIFY(player.quit());
}

// While a medium plays its position is saved every 30 seconds: a player
// killed then resumes near where it was.
void EndToEndTest::positionIsSavedWhilePlaying()
{
    const QString path = TestMedia::makeOrWarn(
        "e2e-long.mkv", TestMedia::plainPicture("0x203080", 160, 120, 25, 45) + TestMedia::sineTone(440, 48000, 45)
                            + QStringList{"-c:v", "libx264", "-g", "50", "-c:a", "aac"});
    QVERIFY(!path.isEmpty());
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({path}));
    QTRY_VERIFY_WITH_TIMEOUT(player.title().contains("e2e-long"), 5000);
    const QString stateFile = base(home) + "/state/playstate/" + md5(path);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(stateFile), 40000);
    player.kill();
    QHash<QString, QString> state;
    ConfigFile::loadConfigFileToHash(stateFile, state);
    const int pos = state.value("pos").toInt();
    QVERIFY2(pos >= 25 && pos <= 35, qPrintable(state.value("pos")));
}

void EndToEndTest::failureIsShownAndNotRemembered_data()
{
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("reason");
    // A file that is not a medium is named on the command line; one that is
    // gone can only be the remembered last item.
    QTest::newRow("broken file") << false << "Invalid data found when processing input";
    QTest::newRow("missing file") << true << "No such file or directory";
}

void EndToEndTest::failureIsShownAndNotRemembered()
{
    QFETCH(bool, missing);
    QFETCH(QString, reason);
    SKIP_WITHOUT_OCR();
    QTemporaryDir home;
    const QString path = home.filePath("broken.mkv");
    Player player(home.path());
    if (missing) {
        QVERIFY(rememberLastItem(base(home), "broken.mkv", path));
        QVERIFY(player.start());
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        QVERIFY(player.start({path}));
    }
    QString text;
    QVERIFY2(player.waitForText("Failed to play: broken.mkv", 2000, &text) && text.contains(reason),
             qPrintable(text));
    QVERIFY(player.quit());
    for (const ProgramListItem& item : ProgramListFiles::readTextList(base(home) + "/data/historylist.txt"))
        QVERIFY(item.url != path);
}

void EndToEndTest::nextFileOfTheFolder_data()
{
    // Copies of a one-second clip (a name ending in "/" is an empty folder),
    // symbolic links as "link>target", the file started, and every file that
    // plays from it, in order.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("played");
    // Name order ignoring case, then the first subfolder holding a playable
    // file, and its own subfolder after it.
    QTest::newRow("later files, then subfolders")
        << QStringList{"a.mkv", "B.mkv", "c.txt", "sub/x.mkv", "sub/deeper/y.mkv", "empty/"} << QStringList()
        << "a.mkv" << QStringList{"a.mkv", "B.mkv", "x.mkv", "y.mkv"};
    // The finished name inside another, earlier name.
    QTest::newRow("a name holding the finished one")
        << QStringList{"Bonus - Episode 1.mkv", "Episode 1.mkv", "Episode 2.mkv"} << QStringList()
        << "Episode 1.mkv" << QStringList{"Episode 1.mkv", "Episode 2.mkv"};
    QTest::newRow("link back to the parent folder")
        << QStringList{"a.mkv", "sub/"} << QStringList{"sub/loop>.."} << "a.mkv" << QStringList{"a.mkv"};
    // Two ways round at every level: without a record of the folders seen,
    // the walk doubles at each step and never ends.
    QTest::newRow("links to their own folder")
        << QStringList{"a.mkv", "sub/"} << QStringList{"sub/one>.", "sub/two>."} << "a.mkv"
        << QStringList{"a.mkv"};
}

void EndToEndTest::nextFileOfTheFolder()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, links);
    QFETCH(QString, start);
    QFETCH(QStringList, played);
    QTemporaryDir dir;
    const QString source = e2eClip("e2e-short.mkv");
    const QString media = dir.filePath("media/");
    QVERIFY(QDir().mkpath(dir.filePath("home")));
    for (const QString& name : files) {
        QVERIFY(QDir().mkpath(QFileInfo(media + name).path()));
        if (!name.endsWith('/'))
            QVERIFY(QFile::copy(source, media + name));
    }
    for (const QString& link : links)
        QVERIFY(QFile::link(link.section('>', 1), media + link.section('>', 0, 0)));

    Player player(dir.filePath("home"));
    QVERIFY(player.start({media + start}));
    for (const QString& name : played.mid(1))
        QTRY_COMPARE_WITH_TIMEOUT(player.title(), "Zentavo (1.7.6) " + name, 10000);
    const QString historyFile = dir.filePath("home/.config/zentavo/data/historylist.txt");
    auto playedNames = [&historyFile] {
        QStringList names;
        for (const ProgramListItem& item : ProgramListFiles::readTextList(historyFile))
            names << QFileInfo(item.url).fileName();
        return names;
    };
    // The last one has opened; after its second nothing plays.
    QTRY_COMPARE_WITH_TIMEOUT(playedNames(), played, 10000);
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    QTest::qWait(2500);
    const Recording recording = recorder.stop();
    QVERIFY(player.quit()); // the window still answers
    QCOMPARE(recording.slice(1.5, 2.5).firstAudible(), -1.0);
    QCOMPARE(playedNames(), played);
}

void EndToEndTest::networkStreamEndPlaysNothingNext()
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
    QTest::qWait(3500);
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

void EndToEndTest::statusBlockFollowsThePointer()
{
    SKIP_WITHOUT_OCR();
    QTemporaryDir home;
    QVERIFY(writeUserConfig(base(home), "onscreenmessage.status_timeout_seconds=1\n"
                                        "onscreenmessage.clear_timeout_seconds=1\n"));
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    const QSize size = player.geometry().size();
    player.pointTo(size.width() / 2, size.height() * 6 / 10);
    QTest::qWait(1500); // the "Playing:" line has gone
    bool ocr = false;
    QString text = player.screenText(&ocr);
    QVERIFY(ocr);
    QVERIFY2(!text.contains("Elapsed"), qPrintable(text));

    // Into the top fifth: the status block while the pointer rests there.
    player.pointTo(size.width() / 2, size.height() / 10);
    player.pointTo(size.width() / 2 + 4, size.height() / 10);
    QTest::qWait(300);
    const QString status = player.screenText();
    QVERIFY2(status.contains("Elapsed: 00:00:0") && status.contains("Duration: 00:00:15.0"), qPrintable(status));

    // Paused, the same place shows nothing.
    player.pointTo(size.width() / 2, size.height() * 6 / 10);
    player.key("space");
    QTest::qWait(1500);
    player.pointTo(size.width() / 2, size.height() / 10);
    player.pointTo(size.width() / 2 + 4, size.height() / 10);
    QTest::qWait(300);
    text = player.screenText(&ocr);
    QVERIFY(ocr);
    QVERIFY2(!text.contains("Elapsed"), qPrintable(text));
    QVERIFY(player.quit());
}

void EndToEndTest::pointerHidesAfterTheConfiguredTime()
{
#ifndef ZENTAVO_HAVE_XFIXES
    QSKIP("built without the X fixes extension (libxfixes-dev), which shows the pointer's image");
#endif
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    QTest::qWait(500);
    QElapsedTimer moved;
    moved.start();
    player.pointTo(100, 200);
    player.pointTo(110, 200);
    QTRY_VERIFY_WITH_TIMEOUT(!pointerIsBlank(), 3000);
    // After the shipped six seconds, not sooner.
    QTRY_VERIFY_WITH_TIMEOUT(pointerIsBlank(), 9000);
    // (A coarse Qt timer may fire up to 5 % early: 5.7 s.)
    QVERIFY2(moved.elapsed() >= 5650, qPrintable(QString::number(moved.elapsed())));
    player.pointTo(120, 200);
    QTRY_VERIFY_WITH_TIMEOUT(!pointerIsBlank(), 3000);
    QVERIFY(player.quit());
}

void EndToEndTest::dockLayoutIsRestored()
{
    QTemporaryDir home;
    const QString path = steps();
    // The dock takes a strip at the left: the picture, centred in what is
    // left, moves to the right (its left edge is at 100 without the dock in
    // the 800 x 450 window). The picture is told by its colour (0x203080):
    // the list in the dock is light.
    auto dockShown = [](const QImage& shown) {
        const auto isPicture = [](const QColor& c) {
            return std::abs(c.red() - 0x20) < 24 && std::abs(c.green() - 0x30) < 24 && std::abs(c.blue() - 0x80) < 24;
        };
        int left = 0;
        while (left < shown.width() && !isPicture(shown.pixelColor(left, shown.height() / 2)))
            ++left;
        return left > 110 && left < shown.width() / 2;
    };
    {
        // The dock shows itself when the pointer comes to the left edge.
        QVERIFY(writeUserConfig(base(home), "program_dock.auto_show=1\n"));
        Player player(home.path());
        QVERIFY(player.start({path}));
        const QSize size = player.geometry().size();
        player.pointTo(10, size.height() / 2);
        player.pointTo(12, size.height() / 2);
        QTRY_VERIFY_WITH_TIMEOUT(dockShown(player.grab()), 3000);
        QVERIFY(player.quit());
    }
    QVERIFY(QFile::exists(base(home) + "/state/objectstate/MainWindow"));
    // It no longer shows itself, but comes back as it was left.
    QVERIFY(writeUserConfig(base(home), "program_dock.auto_show=0\n"));
    {
        Player player(home.path());
        QVERIFY(player.start({path}));
        QTest::qWait(1000);
        QVERIFY(dockShown(player.grab()));
        QVERIFY(player.quit());
    }
    // Without the layout file it stays hidden.
    QVERIFY(QFile::remove(base(home) + "/state/objectstate/MainWindow"));
    Player player(home.path());
    QVERIFY(player.start({path}));
    QTest::qWait(1000);
    QVERIFY(!dockShown(player.grab()));
    QVERIFY(player.quit());
}

namespace {

// A tone of `frequency` Hz and a plain picture, as an MPEG-TS file or as an
// HLS stream (a folder with "index.m3u8" and 2-second segments).
QString toneMedium(const QString& name, int frequency, double seconds)
{
    return TestMedia::makeOrWarn(
        name, TestMedia::plainPicture("0x203080", 320, 240, 25, seconds)
                  + TestMedia::sineTone(frequency, 48000, seconds)
                  + QStringList{"-c:v", "libx264", "-g", "50", "-c:a", "aac"});
}

QString hlsFolder(const QString& name, int frequency, double seconds)
{
    const QString source = toneMedium(name + ".ts", frequency, seconds);
    const QString folder = TestMedia::folder() + "/" + name;
    if (source.isEmpty() || QFile::exists(folder + "/index.m3u8"))
        return source.isEmpty() ? QString() : folder;
    QDir().mkpath(folder);
    bool ran = false;
    runTool("ffmpeg", {"-y", "-loglevel", "error", "-i", source, "-c", "copy", "-f", "hls", "-hls_time", "2",
                       "-hls_list_size", "0", "-hls_segment_filename", folder + "/seg%03d.ts", folder + "/index.m3u8"},
            &ran, 60000);
    return ran && QFile::exists(folder + "/index.m3u8") ? folder : QString();
}

} // namespace

void EndToEndTest::channelListFromTheCommandLine()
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
    // (the default skin's light print on dark grey it misreads).
    QVERIFY(writeUserConfig(base(home), "programdock.timeout=100\ntheme=system\n"));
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
    QTest::qWait(4000);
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
    const QRect iptv = ScreenText::find(shown, dockArea, "Disk Images");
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
    QTest::qWait(500);
    shown = player.grab();
    const QRect alpha = ScreenText::find(shown, below(iptv), "Alpha News");
    const QRect beta = ScreenText::find(shown, below(iptv), "Beta Live");
    movies = ScreenText::find(shown, below(iptv), "Movies");
    const QRect gone = ScreenText::find(shown, below(iptv), "Gone Channel");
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
    QTest::qWait(3500);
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

void EndToEndTest::addressFromTheCommandLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("http") << "http";
    QTest::newRow("udp") << "udp";
}

// A stream address named on the command line plays, before the item of the
// last run.
void EndToEndTest::addressFromTheCommandLine()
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
    // A live stream is analysed for some seconds before it plays.
    QTest::qWait(kind == "udp" ? 9000 : 4000);
    const Recording recording = recorder.stop();
    const double start = recording.firstAudible();
    QVERIFY(start >= 0);
    const double heard = recording.slice(start + 0.05, start + 0.6).frequency(0);
    QVERIFY2(std::fabs(heard - 600) < 5, qPrintable(QString::number(heard)));
    // A live stream arrives no faster than it plays: its sound starts with
    // some in hand, and the start has no gap.
    const double gap = recording.slice(start, start + 2.0).longestGap();
    QVERIFY2(gap < 0.03, qPrintable(QString::number(gap)));
    QVERIFY(player.quit());
    QFile lastPlay(base(home) + "/data/lastplay.txt");
    QVERIFY(lastPlay.open(QIODevice::ReadOnly));
    QVERIFY(lastPlay.readAll().contains("url=" + url.toUtf8()));
}

// Logos of a list's channels come from their servers and show beside the
// names; one whose server never answers holds nothing up.
void EndToEndTest::channelLogosShowAsIcons()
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
    QTest::qWait(500);
    QImage shown = player.grab();
    shown.save(QDir::temp().filePath("zentavo-e2e-logos.png"));
    const QRect dockArea(0, 0, shown.width() / 2, shown.height());
    const QRect disk = ScreenText::find(shown, dockArea, "Disk Images");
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

// The control bar of the real program playing a file: shown by the pointer,
// its times running, hidden 3 s after the pointer leaves, and each of its
// controls heard in the recorded sound.
void EndToEndTest::controlBarOverThePicture()
{
    SKIP_WITHOUT_OCR();
    const QString path = barMedium();
    QVERIFY(!path.isEmpty());
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({path}));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), "Zentavo (1.7.6) " + QFileInfo(path).fileName(), 5000);
    const QSize size = player.geometry().size();
    const int w = size.width(), h = size.height();
    // The window is not under the pointer: the bar stays hidden.
    const QPoint outside = player.geometry().bottomRight() + QPoint(60, 60);
    runTool("xdotool", {"mousemove", QString::number(outside.x()), QString::number(outside.y())});
    QTRY_VERIFY_WITH_TIMEOUT(seekSliderRow(player.grab(), w, h) < 0, 5000);

    // The pointer over the bottom of the picture (not on a button): the bar.
    // (Moved again once the bar is there, so that the bar sees the pointer come in.)
    player.pointTo(w / 2 - 100, h - 30);
    QTest::qWait(300);
    player.pointTo(w / 2 - 96, h - 30);
    QTRY_VERIFY_WITH_TIMEOUT(seekSliderRow(player.grab(), w, h) >= 0, 2000);
    QImage shot = player.grab();
    QElapsedTimer sinceShot;
    sinceShot.start();
    shot.save(QDir::temp().filePath("zentavo-e2e-controlbar.png"));
    const int row = seekSliderRow(shot, w, h);
    // The seek slider spans the bar (1 pixel in from the window's sides)
    // less the 18 pixel margins.
    const int seekLeft = 1 + 18, seekWidth = w - 2 - 2 * 18;
    const QRect elapsedArea(seekLeft, row + 6, 120, 22);
    const QRect durationArea(seekLeft + seekWidth - 120, row + 6, 120, 22);
    const double duration = barTime(shot, durationArea);
    QVERIFY2(std::fabs(duration - 30) < 0.1, qPrintable(QString::number(duration)));
    const double first = barTime(shot, elapsedArea);
    QTest::qWait(1000);
    const QImage laterShot = player.grab();
    const double between = sinceShot.elapsed() / 1000.0;
    const double later = barTime(laterShot, elapsedArea);
    // As far apart as the two screenshots, give or take a refresh or two.
    QVERIFY2(first > 0 && std::fabs(later - first - between) < 0.4,
             qPrintable(QString("%1 %2 %3").arg(first).arg(later).arg(between)));

    // The pointer leaves the bar: 3 s later it hides, not sooner.
    player.pointTo(w / 2, h / 2);
    QElapsedTimer left;
    left.start();
    QTest::qWait(2300);
    QVERIFY(seekSliderRow(player.grab(), w, h) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(seekSliderRow(player.grab(), w, h) < 0, 2500);
    const qint64 hiddenAfter = left.elapsed();
    QVERIFY2(hiddenAfter >= 2800, qPrintable(QString::number(hiddenAfter)));

    // Back on the bar, where it stays while the pointer rests on it.
    // (Moved again once the bar is there, so that the bar sees the pointer come in.)
    player.pointTo(w / 2 - 100, h - 30);
    QTest::qWait(300);
    player.pointTo(w / 2 - 96, h - 30);
    QTRY_VERIFY_WITH_TIMEOUT(seekSliderRow(player.grab(), w, h) >= 0, 2000);
    shot = player.grab();
    const SliderPlace volume = volumeSliderPlace(shot, w, h);
    QVERIFY2(volume.y > 0 && volume.right - volume.left > 60,
             qPrintable(QString("%1 %2 %3").arg(volume.y).arg(volume.left).arg(volume.right)));

    // Dragging the volume handle (at 100, the right end) to about a third.
    const int loud = recordFor(500).peak(0);
    player.pointTo(volume.right - 6, volume.y);
    runTool("xdotool", {"mousedown", "1"});
    const int to = volume.left + (volume.right - volume.left) * 3 / 10;
    for (int x = volume.right - 16; x > to; x -= 10)
        player.pointTo(x, volume.y);
    player.pointTo(to, volume.y);
    runTool("xdotool", {"mouseup", "1"});
    QTest::qWait(300);
    const int quiet = recordFor(500).peak(0);
    QVERIFY2(loud > 5000 && quiet > 0.15 * loud && quiet < 0.5 * loud,
             qPrintable(QString("%1 %2").arg(loud).arg(quiet)));

    // The mute button, left of the volume slider: silence, then sound again.
    const QPoint mute(volume.left - 16, volume.y);
    player.click(mute);
    QTest::qWait(300);
    const Recording muted = recordFor(700);
    player.click(mute);
    QTest::qWait(300);
    const Recording unmuted = recordFor(700);
    QVERIFY2(muted.audibleSeconds() < 0.05, qPrintable(QString::number(muted.audibleSeconds())));
    QVERIFY2(unmuted.audibleSeconds() > 0.5, qPrintable(QString::number(unmuted.audibleSeconds())));

    // The play/pause button in the middle: silence while paused.
    const QPoint playPause(w / 2, volume.y);
    player.click(playPause);
    QTest::qWait(400);
    const Recording paused = recordFor(800);
    player.click(playPause);
    QTest::qWait(300);
    const Recording resumed = recordFor(700);
    QVERIFY2(paused.audibleSeconds() < 0.05, qPrintable(QString::number(paused.audibleSeconds())));
    QVERIFY2(resumed.audibleSeconds() > 0.5, qPrintable(QString::number(resumed.audibleSeconds())));

    // A click at three quarters of the seek slider, away from its handle:
    // 22.5 s, heard as 740 Hz (760 Hz once past 23 s).
    player.click(QPoint(seekLeft + seekWidth * 3 / 4, row));
    const double heard = frequencyNow();
    QVERIFY2(heard > 730 && heard < 770, qPrintable(QString::number(heard)));
    const double after = barTime(player.grab(), elapsedArea);
    QVERIFY2(after >= 22.4 && after < 26, qPrintable(QString::number(after)));
    player.grab().save(QDir::temp().filePath("zentavo-e2e-controlbar-seeked.png"));
    qInfo("bar: times %.3f then %.3f (%.3f s later) of %.3f s; hidden %lld ms after the pointer left; peak %d, dragged "
          "%d; heard %.1f Hz at %.3f s after the click at 3/4",
          first, later, between, duration, hiddenAfter, loud, quiet, heard, after);
    QVERIFY(player.quit());
}

// The left ends of the glyph buttons on the bottom row of the control bar:
// runs of light columns (the glyphs are grey on the dark bar) in the band
// where the buttons sit, left third.
static QList<QPair<int, int>> barButtonColumns(const QImage& shown)
{
    QList<QPair<int, int>> runs;
    const int top = shown.height() - 44;
    const int bottom = shown.height() - 8;
    int start = -1;
    int gap = 0;
    for (int x = 0; x < shown.width() / 3; ++x) {
        bool bright = false;
        for (int y = top; y < bottom && !bright; ++y)
            bright = qGray(shown.pixel(x, y)) > 80;
        if (bright) {
            if (start < 0)
                start = x;
            gap = 0;
        } else if (start >= 0 && ++gap > 3) {
            runs << qMakePair(start, x - gap);
            start = -1;
        }
    }
    return runs;
}

void EndToEndTest::preferencesOpenFromTheBarButton()
{
    QTemporaryDir home;
    QDir().mkpath(base(home) + "/etc");
    QFile user(base(home) + "/etc/user.conf");
    QVERIFY(user.open(QIODevice::WriteOnly));
    user.write("theme=system\n");
    user.close();
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    QTest::qWait(1000);
    const QRect window = player.geometry();
    // The pointer over the picture brings up the bar.
    player.pointTo(window.width() / 2, window.height() / 2);
    QTest::qWait(200);
    player.pointTo(window.width() / 2, window.height() - 60);
    QTest::qWait(600);
    const QImage bar = player.grab();
    const auto buttons = barButtonColumns(bar);
    if (buttons.size() < 3)
        bar.save(QDir::temp().filePath("zentavo-e2e-bar.png"));
    // Program list, subtitles, preferences.
    QVERIFY2(buttons.size() >= 3, qPrintable(QString::number(buttons.size())));
    const int x = (buttons.at(2).first + buttons.at(2).second) / 2;
    int y = -1;
    for (int row = bar.height() - 8; row > bar.height() - 44 && y < 0; --row) {
        for (int column = buttons.at(2).first; column <= buttons.at(2).second; ++column) {
            if (qGray(bar.pixel(column, row)) > 80)
                y = row;
        }
    }
    player.click(QPoint(x, y - 4));

    QString dialog;
    QElapsedTimer timer;
    timer.start();
    while (dialog.isEmpty() && timer.elapsed() < 5000) {
        dialog = runTool("xdotool", {"search", "--name", "^Preferences$"}).section('\n', 0, 0);
        QTest::qWait(100);
    }
    if (dialog.isEmpty())
        player.showLog();
    QVERIFY2(!dialog.isEmpty(), "no preferences dialog");
    QTest::qWait(500);
    QImage shown = QGuiApplication::primaryScreen()->grabWindow(dialog.toULongLong()).toImage();
    shown.save(QDir::temp().filePath("zentavo-e2e-preferences.png"));
    QCOMPARE(shown.size(), QSize(901, 456));
    qInfo("screenshot: %s", qPrintable(QDir::temp().filePath("zentavo-e2e-preferences.png")));

    QString why;
    if (ScreenText::available(&why)) {
        // The build is named (build_version.txt beside the program).
        QVERIFY(QFile::exists(QFileInfo(ZENTAVO_BINARY).absolutePath() + "/build_version.txt"));
        // The stored skin.
        const QRect skin = ScreenText::find(shown, QRect(), "Skin:");
        QVERIFY(!skin.isEmpty());
        QVERIFY(!ScreenText::find(shown, QRect(skin.right(), skin.top() - 8, 400, skin.height() + 16), "system")
                     .isEmpty());
    } else {
        qInfo("no OCR (%s): the tabs' texts are not read", qPrintable(why));
    }
    runTool("xdotool", {"windowfocus", "--sync", dialog});
    runTool("xdotool", {"key", "Escape"});
    QTest::qWait(300);
    QVERIFY(player.quit());
}

QTEST_MAIN(EndToEndTest)
#include "tst_e2e.moc"

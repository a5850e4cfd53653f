#include "e2ekit.h"

#include "testmedia.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#ifdef ZENTAVO_HAVE_XFIXES
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#endif

#include <cmath>

const QByteArray kKeepMessages = "onscreenmessage.clear_timeout_seconds=120\n";

Player::~Player()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString Player::s_videoOutput;

void Player::setVideoOutput(const QString& output)
{
    s_videoOutput = output;
}

QString Player::videoOutput()
{
    // A whole run of the end-to-end programs can be made with one output.
    return s_videoOutput.isEmpty() ? qEnvironmentVariable("ZENTAVO_E2E_VO") : s_videoOutput;
}

bool Player::start(const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    const QString output = videoOutput();
    m_process.start(ZENTAVO_BINARY, output.isEmpty() ? arguments : QStringList{"--vo=" + output} + arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
        if (m_window.isEmpty())
            m_window = runTool("xdotool", {"search", "--all", "--pid", QString::number(m_process.processId()),
                                           "--name", "^Zentavo \\("})
                           .section('\n', 0, 0);
        // The window exists before it is mapped: keys sent to it then go
        // nowhere (a slow start leaves it unmapped for seconds).
        if (!m_window.isEmpty() && runTool("xwininfo", {"-id", m_window}).contains("Map State: IsViewable"))
            return true;
        QThread::msleep(100);
    }
    return false;
}

QRect Player::geometry() const
{
    return windowPlace(m_window);
}

QImage screenShot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

QRect waitForWordsOnScreen(const QString& words, int ms, const QRect& area)
{
    QRect found;
    waitUntil(
        [&] {
            found = ScreenText::find(screenShot(), area, words);
            return !found.isEmpty();
        },
        ms);
    return found;
}

QString windowNamed(const QString& title)
{
    const QString ids = runTool("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}).trimmed();
    return ids.section(QLatin1Char('\n'), 0, 0);
}

QRect windowPlace(const QString& window)
{
    QRect rect;
    for (const QString& line : runTool("xdotool", {"getwindowgeometry", "--shell", window}).split('\n')) {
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

QString Player::screenText(bool* ok) const
{
    const QImage shown = grab();
    return ScreenText::read(shown, QRect(0, 0, shown.width(), shown.height() * 2 / 3), ok);
}

bool Player::waitForText(const QString& needle, int ms, QString* last) const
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

void Player::pointTo(int x, int y)
{
    runTool("xdotool", {"mousemove", "--window", m_window, QString::number(x), QString::number(y)});
}

void Player::click(const QPoint& point)
{
    pointTo(point.x(), point.y());
    runTool("xdotool", {"click", "1"});
}

void Player::doubleClick(const QPoint& point)
{
    pointTo(point.x(), point.y());
    runTool("xdotool", {"click", "--repeat", "2", "--delay", "80", "1"});
}

void Player::key(const QString& name)
{
    runTool("xdotool", {"windowfocus", "--sync", m_window});
    runTool("xdotool", {"key", "--clearmodifiers", name});
}

void Player::holdKey(const QString& name, int ms)
{
    runTool("xdotool", {"windowfocus", "--sync", m_window});
    runTool("xdotool", {"keydown", name});
    QTest::qWait(ms);
    runTool("xdotool", {"keyup", name});
}

bool Player::quit()
{
    key("q");
    const bool finished = m_process.waitForFinished(20000);
    if (finished && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0)
        return true;
    qInfo("quit: %s, exit status %d, exit code %d", finished ? "finished" : "still running",
          int(m_process.exitStatus()), m_process.exitCode());
    showLog();
    return false;
}

void Player::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

void Player::showLog(int lines)
{
    m_output += m_process.readAll();
    const QStringList all = QString::fromUtf8(m_output).trimmed().split('\n');
    qInfo("the player's last lines:");
    for (const QString& line : all.mid(qMax(0, all.size() - lines)))
        qInfo("| %s", qPrintable(line));
}

WindowManager::~WindowManager()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Asked to end, it takes its mark off the root window.
        m_process.terminate();
        if (!m_process.waitForFinished(20000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    clearStaleMark();
}

bool WindowManager::start(QString* why)
{
    if (QStandardPaths::findExecutable("openbox").isEmpty()) {
        *why = "openbox is not installed";
        return false;
    }
    if (managed()) {
        *why = "the display has a window manager already";
        return false;
    }
    clearStaleMark();
    m_process.start("openbox", {"--sm-disable"});
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        if (managed())
            return true;
        QThread::msleep(100);
    }
    *why = "openbox did not start";
    return false;
}

bool WindowManager::managed()
{
    const QString check = runTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
    if (!check.contains("window id # "))
        return false;
    bool exists = false;
    runTool("xwininfo", {"-id", check.section("window id # ", 1).trimmed()}, &exists);
    return exists;
}

void WindowManager::clearStaleMark()
{
    if (!managed() && runTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id # "))
        runTool("xprop", {"-root", "-remove", "_NET_SUPPORTING_WM_CHECK"});
}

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

QString steppingChapters()
{
    QString error;
    const QString chapters = TestMedia::chapterFile("e2e-stepping-chapters.ffmeta", {0, 12, 24}, 30);
    const QString path = TestMedia::make(
        "e2e-stepping-chapters.mkv",
        TestMedia::plainPicture("0x203080", 320, 240, 25, 30) + TestMedia::steppingTone(30)
            + QStringList{"-i", chapters, "-map", "0", "-map", "1", "-map_chapters", "2", "-c:v", "libx264", "-g",
                          "25", "-c:a", "pcm_s16le"},
        &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

QString e2eClip(const QString& name, double seconds)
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

QString streamedMedium()
{
    QString error;
    const QString path = TestMedia::make(
        "e2e-stream.mkv",
        TestMedia::plainPicture("0x203080", 320, 240, 25, kStreamSeconds) + TestMedia::steppingTone(kStreamSeconds)
            + QStringList{"-c:v", "libx264", "-g", "25", "-c:a", "pcm_s16le"},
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

int secondNow()
{
    SinkRecorder recorder;
    QString error;
    if (!recorder.start(&error))
        return -1;
    QTest::qWait(1200);
    // The latest second heard, so that a boundary in the piece looked at
    // counts as the second after it.
    const Recording::StepSeconds seconds = recorder.stop().slice(0.6, 1.1).stepSeconds();
    return seconds.runs.isEmpty() ? -1 : seconds.runs.last();
}

bool waitUntil(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

// Pixels of a colour close to `color` in `image`.
int pixelsLike(const QImage& image, const QColor& color, int tolerance)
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
static bool isBackground(const QColor& c)
{
    return near(c, Qt::black, 16) || near(c, QColor(0x20, 0x30, 0x80), 16);
}

// The middle row of the seek slider's groove (the shipped bar style sheet's
// rgb(87, 97, 100)) near its right end, in the bottom 100 pixels of a
// window w x h; -1 when the bar is not shown (or when the slider is filled
// to its right end, as a live channel played at its edge fills it).
int seekSliderRow(const QImage& shot, int w, int h)
{
    for (int y = h - 100; y < h - 40; ++y)
        if (near(shot.pixelColor(w - 25, y), QColor(87, 97, 100), 12)
            && near(shot.pixelColor(w - 60, y), QColor(87, 97, 100), 12))
            return y + 1;
    return -1;
}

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

// A label of the bar read by the OCR: its light print only, dark on white,
// from the characters `allowed`.
QString barLabelText(const QImage& shot, const QRect& area, const QString& allowed)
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
    const QString path = dir.filePath("label.png");
    if (!print.scaled(print.size() * 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(path))
        return QString();
    return runTool("tesseract", {path, "stdout", "--psm", "7", "-c", "tessedit_char_whitelist=" + allowed})
        .trimmed();
}

// A time label of the bar ("00:00:03.485") read by the OCR: its light print
// only, dark on white; seconds, or -1 when unreadable.
double barTime(const QImage& shot, const QRect& area)
{
    const QString text = barLabelText(shot, area, "0123456789:.");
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

bool silentFor(int ms)
{
    const Recording heard = recordFor(ms);
    return heard.frames() > 0 && heard.firstAudible() < 0;
}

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


double firstMomentAbove(const Recording& sound, double from, double hz)
{
    for (double t = from; t + 0.05 < sound.frames() / 48000.0; t += 0.01) {
        if (sound.slice(t, t + 0.05).frequency(0) > hz)
            return t;
    }
    return -1;
}

QByteArray Player::output()
{
    m_output += m_process.readAll();
    return m_output;
}

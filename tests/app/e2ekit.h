#pragma once

// What the end-to-end tests share: the real zentavo program run in a home
// folder of the test's choosing and driven through the X server, a window
// manager for the tests that need one, and the media and readings they
// check the program with.

#include "childprocess.h"
#include "loopbackhttpserver.h"
#include "screentext.h"
#include "sinkrecorder.h"
#include "testenvironment.h"
#include "toolrun.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>

// One run of the program in a home folder of the test's choosing.
class Player
{
public:
    explicit Player(const QString& home) : m_home(home) {}
    ~Player();

    // The picture output (--vo) every program started from now on is given:
    // "opengl", "raster", or empty for the program's own choice
    // (ZENTAVO_E2E_VO, when set, chooses for a whole run).
    static void setVideoOutput(const QString& output);
    static QString videoOutput();

    // Starts the program and returns once its window is on the screen (a
    // user cannot type into a window that is not shown yet).
    bool start(const QStringList& arguments = {});
    QString title() const { return runTool("xdotool", {"getwindowname", m_window}); }
    // What the window shows, grabbed from the X server.
    QImage grab() const
    {
        return QGuiApplication::primaryScreen()->grabWindow(m_window.toULongLong()).toImage();
    }
    // The window's place and size on the screen.
    QRect geometry() const;
    // The on-screen messages as the OCR reads them (upper two thirds of the
    // window, where they are written).
    QString screenText(bool* ok = nullptr) const;
    // Reads the screen until its text holds `needle`; false when it did not
    // within `ms`. Each try grabs the screen first and then reads it, which
    // takes a good part of a second (seconds on a busy machine): a message
    // that is to be read must stay on the screen (kKeepMessages).
    // *last: the last text read.
    bool waitForText(const QString& needle, int ms, QString* last) const;
    // Moves the real pointer to a point of the window.
    void pointTo(int x, int y);
    void click(const QPoint& point);
    void doubleClick(const QPoint& point);
    void key(const QString& name);
    // Holds a key down for ms, as a finger on it does: the X server
    // repeats it meanwhile.
    void holdKey(const QString& name, int ms);
    bool quit();
    void kill();
    // Shows the last lines the program wrote (its log), to tell why a check
    // failed (a failure message itself is cut short).
    void showLog(int lines = 20);
    // Everything the program has written so far (its log).
    QByteArray output();

    // The process id, for reading its memory map.
    qint64 processId() const { return m_process.processId(); }

private:
    static QString s_videoOutput;
    QString m_home;
    ChildProcess m_process;
    QString m_window;
    QByteArray m_output;
};

// A window manager on the test display for as long as it lives. It leaves
// the display as it found it: a manager that was killed leaves its mark on
// the root window naming a window that is gone, and every program started
// on the display afterwards asks that window for its name and warns.
class WindowManager
{
public:
    ~WindowManager();
    bool start(QString* why);

private:
    // A window manager announces itself on the root window with a window of
    // its own.
    static bool managed();
    // Removes that announcement when its window is gone.
    static void clearStaleMark();
    ChildProcess m_process;
};

// user.conf lines that keep every on-screen message until the next one:
// a test that reads a message with the OCR reads it however long that
// takes.
extern const QByteArray kKeepMessages;

// The whole screen: menus and dialogs are windows of their own.
QImage screenShot();
// Where `words` show on the screen (in `area` of it, when given), read
// until they do or ms pass; empty when they never do.
QRect waitForWordsOnScreen(const QString& words, int ms, const QRect& area = QRect());
// The shown X window whose name is exactly `title`; empty when none is.
QString windowNamed(const QString& title);
// A window's place and size on the screen.
QRect windowPlace(const QString& window);

QString base(const QTemporaryDir& home);
QString md5(const QString& text);

// Four quarters of one colour each, blue, green / red, white: a picture
// turned, mirrored or scaled does not match, and the on-screen text (yellow,
// top left) shows on the blue.
QString quarters();
// 300 Hz, then 500 Hz, then 700 Hz, five seconds each and a chapter each,
// with a plain dark blue picture.
QString steps();
// 30 s of a plain dark blue picture and TestMedia::steppingTone() (what is
// heard tells the second), with chapters at 0, 12 and 24 s: a 5 s seek, the
// next chapter and the start are all told apart by the second heard.
QString steppingChapters();
// A one-colour clip with a 440 Hz tone.
QString e2eClip(const QString& name, double seconds = 1);

// A plain picture and TestMedia::steppingTone() (uncompressed sound, so the
// file's bytes go at an even pace with its time and a server can send it at
// about the pace it plays).
constexpr double kStreamSeconds = 12;
QString streamedMedium();
// The stream served at a quarter above its own pace, so the player keeps a
// little ahead without having all of it at once.
LoopbackHttpServer::Options pacedServing(const QString& path);
// Bytes of the first `seconds` of the streamed medium.
qint64 streamBytes(const QString& path, double seconds);

// What "lastplay.txt" and the clean-exit marker of an earlier run would be:
// started without a file, the player opens `url`.
bool rememberLastItem(const QString& base, const QString& name, const QString& url);
bool writeUserConfig(const QString& base, const QByteArray& text);

// What the sink plays for `ms` milliseconds from now.
Recording recordFor(int ms);
// Whether the sink plays nothing for `ms` milliseconds from now (false
// when nothing could be recorded).
bool silentFor(int ms);
// The frequency heard about a second from now: what plays once a switch or
// a seek asked for just before has settled.
double frequencyNow();
// The second of a TestMedia::steppingTone() medium heard about a second
// from now; -1 when none is.
int secondNow();
// Waits (serving events) until the condition holds, up to limitMs; the
// condition is asked once per try (unlike QTRY_VERIFY, which asks again at
// the end: wrong for a reading that takes a second and changes).
bool waitUntil(const std::function<bool()>& condition, int limitMs);
// The first moment, from `from` seconds of the recording on, whose tone is
// above `hz` (a switch to a higher track heard); -1 when there is none.
double firstMomentAbove(const Recording& sound, double from, double hz);
// The frequency of the first half second heard in what the recorder holds.
double heardFrequency(SinkRecorder& recorder);

// Pixels of a colour close to `color` in `image`.
int pixelsLike(const QImage& image, const QColor& color, int tolerance = 30);
bool near(const QColor& a, const QColor& b, int tolerance);
// Whether the pointer shown by the X server is invisible (every pixel of its
// image transparent); false when that cannot be found out.
bool pointerIsBlank();

// A plain picture and a tone of 300 + 20 s Hz in second s, for 30 seconds:
// what is heard tells the position.
QString barMedium();
// The middle row of the seek slider's groove (the shipped bar style sheet's
// rgb(87, 97, 100)) near its right end, in the bottom 100 pixels of a
// window w x h; -1 when the bar is not shown.
int seekSliderRow(const QImage& shot, int w, int h);
// The volume slider: the row in the bar's button line with the longest run
// of slider pixels ending at the bar's right margin; its row, left and
// right ends.
struct SliderPlace
{
    int y = -1, left = 0, right = 0;
};
SliderPlace volumeSliderPlace(const QImage& shot, int w, int h);
// A time label of the bar ("00:00:03.485") read by the OCR: its light print
// only, dark on white; seconds, or -1 when unreadable.
double barTime(const QImage& shot, const QRect& area);
// Any label of the bar, read by the OCR from the characters `allowed`.
QString barLabelText(const QImage& shot, const QRect& area, const QString& allowed);

// A tone of `frequency` Hz and a plain picture, as an MPEG-TS file or as an
// HLS stream (a folder with "index.m3u8" and 2-second segments).
QString toneMedium(const QString& name, int frequency, double seconds);
QString hlsFolder(const QString& name, int frequency, double seconds);

// The on-screen text is read with the tesseract OCR.
#define SKIP_WITHOUT_OCR()                                                                         \
    do {                                                                                           \
        QString why;                                                                               \
        ZENTAVO_REQUIRE(ScreenText::available(&why), why);                                         \
    } while (false)

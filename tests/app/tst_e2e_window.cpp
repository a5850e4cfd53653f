// The real zentavo program's window under the pointer: the status block,
// the pointer hiding, the control bar over the picture and the preferences
// dialog it opens.

#include "e2ekit.h"

#include "testmedia.h"
#include "udpstreamsender.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <functional>

class WindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void statusBlockFollowsThePointer();
    void pointerHidesAfterTheConfiguredTime();
    void controlBarOverThePicture();
    void liveChannelPausedBehindLiveAndBack();
    void liveChannelWithoutABufferSaysWhy();
    void preferencesOpenFromTheBarButton();
    void onlyTheOpenGLOutputMapsTheDriver();
};

// Every test runs with each picture output.
void WindowTest::initTestCase_data()
{
    QTest::addColumn<QString>("vo");
    QTest::newRow("opengl") << "opengl";
    QTest::newRow("raster") << "raster";
}

void WindowTest::init()
{
    QFETCH_GLOBAL(QString, vo);
    Player::setVideoOutput(vo);
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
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

void WindowTest::statusBlockFollowsThePointer()
{
    SKIP_WITHOUT_OCR();
    QTemporaryDir home;
    // The status block stays while the test reads it; other messages go
    // after a second.
    QVERIFY(writeUserConfig(base(home), "onscreenmessage.status_timeout_seconds=60\n"
                                        "onscreenmessage.clear_timeout_seconds=1\n"));
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    const QSize size = player.geometry().size();
    player.pointTo(size.width() / 2, size.height() * 6 / 10);
    QVERIFY(waitUntil([] { return recordFor(300).firstAudible() >= 0; }, 30000)); // playing
    QTest::qWait(1500); // the "Playing:" line has gone
    bool ocr = false;
    QString text = player.screenText(&ocr);
    QVERIFY(ocr);
    QVERIFY2(!text.contains("Elapsed"), qPrintable(text));

    // Into the top fifth: the status block while the pointer rests there.
    player.pointTo(size.width() / 2, size.height() / 10);
    player.pointTo(size.width() / 2 + 4, size.height() / 10);
    QString status;
    QVERIFY2(player.waitForText("Elapsed", 30000, &status), qPrintable(status));
    QVERIFY2(status.contains("Elapsed: 00:00:") && status.contains("Duration: 00:00:15.0"), qPrintable(status));

    // Paused (the sound stopped), the same place shows nothing.
    player.pointTo(size.width() / 2, size.height() * 6 / 10);
    player.key("space");
    QVERIFY(waitUntil([&] { return silentFor(400); }, 20000));
    QTest::qWait(1500); // the pause's own message has gone
    player.pointTo(size.width() / 2, size.height() / 10);
    player.pointTo(size.width() / 2 + 4, size.height() / 10);
    // Long enough for a block wrongly shown to be drawn on a busy machine
    // (it would stay for the configured 60 s).
    QTest::qWait(1500);
    text = player.screenText(&ocr);
    QVERIFY(ocr);
    QVERIFY2(!text.contains("Elapsed"), qPrintable(text));
    QVERIFY(player.quit());
}

void WindowTest::pointerHidesAfterTheConfiguredTime()
{
#ifndef ZENTAVO_HAVE_XFIXES
    ZENTAVO_REQUIRE(false, QStringLiteral("built without the X fixes extension (libxfixes-dev), which shows the "
                                          "pointer's image"));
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

// The control bar of the real program playing a file: shown by the pointer,
// its times running, hidden 3 s after the pointer leaves, and each of its
// controls heard in the recorded sound.
void WindowTest::controlBarOverThePicture()
{
    SKIP_WITHOUT_OCR();
    const QString path = barMedium();
    QVERIFY(!path.isEmpty());
    // The pointer rests in the screen's far corner before the window comes,
    // so the window never has it (left where the last case put it, the new
    // window would open under it and show the bar until it timed out).
    const QStringList screen = runTool("xdotool", {"getdisplaygeometry"}).split(' ');
    QCOMPARE(screen.size(), 2);
    const QPoint outside(screen[0].toInt() - 1, screen[1].trimmed().toInt() - 1);
    runTool("xdotool", {"mousemove", QString::number(outside.x()), QString::number(outside.y())});
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({path}));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), "Zentavo (1.7.6) " + QFileInfo(path).fileName(), 5000);
    QVERIFY(!player.geometry().contains(outside));
    const QSize size = player.geometry().size();
    const int w = size.width(), h = size.height();
    // The picture first: a window mapped but not yet painted shows no bar
    // whatever the program does.
    QTRY_VERIFY_WITH_TIMEOUT(near(player.grab().pixelColor(w / 2, h / 3), QColor(0x20, 0x30, 0x80), 16), 15000);
    // The window is not under the pointer: the bar stays hidden.
    for (int look = 0; look < 4; ++look) {
        QVERIFY2(seekSliderRow(player.grab(), w, h) < 0, "the bar shows with the pointer outside the window");
        QTest::qWait(250);
    }

    // The pointer over the bottom of the picture (not on a button): the bar.
    // (Moved again once the bar is there, so that the bar sees the pointer come in.)
    player.pointTo(w / 2 - 100, h - 30);
    QTest::qWait(300);
    player.pointTo(w / 2 - 96, h - 30);
    QTRY_VERIFY_WITH_TIMEOUT(seekSliderRow(player.grab(), w, h) >= 0, 10000);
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
    // Running, and no faster than the time between the two screenshots
    // (give or take a refresh or two).
    QVERIFY2(first > 0 && later > first + 0.3 && later - first < between + 0.4,
             qPrintable(QString("%1 %2 %3").arg(first).arg(later).arg(between)));

    // The pointer leaves the bar: 3 s later it hides, not sooner (seen
    // hidden no earlier than that; a busy machine only makes it later). The
    // clock starts before the pointer moves: started after, it would miss
    // however long the move took to come back, and the bar's coarse timer
    // may already fire 150 ms early.
    QElapsedTimer left;
    left.start();
    player.pointTo(w / 2, h / 2);
    QTRY_VERIFY_WITH_TIMEOUT(seekSliderRow(player.grab(), w, h) < 0, 20000);
    const qint64 hiddenAfter = left.elapsed();
    QVERIFY2(hiddenAfter >= 2800, qPrintable(QString::number(hiddenAfter)));

    // Back on the bar, where it stays while the pointer rests on it.
    // (Moved again once the bar is there, so that the bar sees the pointer come in.)
    player.pointTo(w / 2 - 100, h - 30);
    QTest::qWait(300);
    player.pointTo(w / 2 - 96, h - 30);
    QTRY_VERIFY_WITH_TIMEOUT(seekSliderRow(player.grab(), w, h) >= 0, 10000);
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
    // Heard once the program has taken the moves and what it had queued at
    // the old level has played (a busy machine takes longer for both).
    int quiet = loud;
    waitUntil([&] { return (quiet = recordFor(500).peak(0)) < 0.5 * loud; }, 10000);
    QVERIFY2(loud > 5000 && quiet > 0.15 * loud && quiet < 0.5 * loud,
             qPrintable(QString("%1 %2").arg(loud).arg(quiet)));

    // A button's effect is heard once the program has taken the click and
    // what it had queued before has played: silence (or sound) is awaited,
    // and must then last.
    auto silenceCame = [] { return waitUntil([] { return silentFor(300); }, 10000); };
    auto soundCame = [] { return waitUntil([] { return recordFor(300).firstAudible() >= 0; }, 10000); };

    // The mute button, left of the volume slider: silence, then sound again.
    const QPoint mute(volume.left - 16, volume.y);
    player.click(mute);
    QVERIFY2(silenceCame(), "muted, the sound goes on");
    const Recording muted = recordFor(700);
    player.click(mute);
    QVERIFY2(soundCame(), "unmuted, no sound");
    const Recording unmuted = recordFor(700);
    QVERIFY2(muted.audibleSeconds() < 0.05, qPrintable(QString::number(muted.audibleSeconds())));
    QVERIFY2(unmuted.audibleSeconds() > 0.5, qPrintable(QString::number(unmuted.audibleSeconds())));

    // The play/pause button in the middle: silence while paused.
    const QPoint playPause(w / 2, volume.y);
    player.click(playPause);
    QVERIFY2(silenceCame(), "paused, the sound goes on");
    const Recording paused = recordFor(800);
    player.click(playPause);
    QVERIFY2(soundCame(), "resumed, no sound");
    const Recording resumed = recordFor(700);
    QVERIFY2(paused.audibleSeconds() < 0.05, qPrintable(QString::number(paused.audibleSeconds())));
    QVERIFY2(resumed.audibleSeconds() > 0.5, qPrintable(QString::number(resumed.audibleSeconds())));

    // A click at three quarters of the seek slider, away from its handle:
    // 22.5 s, heard as 740 Hz (760 Hz once past 23 s). A busy machine may
    // take longer than the first reading to seek and refill the sound
    // queue: a few readings, no more, so that playing on from where it was
    // (well before 21.5 s) cannot reach that tone meanwhile.
    const double clickedAt = first + sinceShot.elapsed() / 1000.0;
    player.click(QPoint(seekLeft + seekWidth * 3 / 4, row));
    double heard = 0;
    waitUntil([&] { return (heard = frequencyNow()) > 730 && heard < 770; }, 2500);
    QVERIFY2(heard > 730 && heard < 770, qPrintable(QString::number(heard)));
    const double after = barTime(player.grab(), elapsedArea);
    QVERIFY2(after >= 22.4 && after < 26, qPrintable(QString::number(after)));
    player.grab().save(QDir::temp().filePath("zentavo-e2e-controlbar-seeked.png"));
    qInfo("bar: times %.3f then %.3f (%.3f s later) of %.3f s; hidden %lld ms after the pointer left; peak %d, dragged "
          "%d; clicked at 3/4 at most %.1f s in, then heard %.1f Hz, shown %.3f s",
          first, later, between, duration, hiddenAfter, loud, quiet, clickedAt, heard, after);
    QVERIFY(player.quit());
}

namespace {

// How far behind live the bar says a timeshifted channel plays ("−00:00:07"),
// read by the OCR; seconds, or -1 when unreadable.
double barBehindLive(const QImage& shot, const QRect& area)
{
    const QString text = barLabelText(shot, area, "0123456789:-");
    // (The minus sign may be read as a hyphen or not at all.)
    const QRegularExpressionMatch m =
        QRegularExpression("(\\d\\d):(\\d\\d):(\\d\\d)$").match(text.simplified().remove(' '));
    if (!m.hasMatch()) {
        qInfo("behind-live label read as \"%s\"", qPrintable(text));
        return -1;
    }
    return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
}

// The timeshift buffer's files in the cache of a home folder.
QStringList bufferFiles(const QString& home)
{
    QStringList files;
    QDirIterator it(home + "/.cache", {"*.ts"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

// A live channel in the real program, through the timeshift buffer: paused,
// the bar tells how far behind live it is; End goes back to live.
void WindowTest::liveChannelPausedBehindLiveAndBack()
{
    SKIP_WITHOUT_OCR();
    const QString ts = toneMedium("e2e-timeshift.ts", 600, 30);
    QVERIFY(!ts.isEmpty());
    UdpStreamSender sender;
    QString error;
    QVERIFY2(sender.start(ts, UdpStreamSender::freePort(), 120, &error), qPrintable(error));
    QTemporaryDir home;
    QVERIFY(rememberLastItem(base(home), "Live One", sender.url()));
    Player player(home.path());
    QVERIFY(player.start({"--verbose"}));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), QString("Zentavo (1.7.6) Live One"), 10000);
    QTest::qWait(2000);
    const QSize size = player.geometry().size();
    const int w = size.width(), h = size.height();
    const int seekLeft = 1 + 18;
    // The bar, kept up by the pointer moving over it; the time it shows.
    // The slider's row is found by its unfilled groove, which a slider at
    // the live edge no longer shows: the row found once is kept (the bar
    // does not move).
    int row = -1;
    auto behind = [&] {
        player.pointTo(w / 2 - 100, h - 30);
        QTest::qWait(200);
        player.pointTo(w / 2 - 96, h - 30);
        QTest::qWait(300);
        const QImage shot = player.grab();
        if (row < 0)
            row = seekSliderRow(shot, w, h);
        return row < 0 ? -1.0 : barBehindLive(shot, QRect(seekLeft, row + 6, 120, 22));
    };
    // Reads the bar until `ok` holds or `ms` pass; the last reading. (The
    // program's log is shown when it never held.)
    auto readUntil = [&](const std::function<bool(double)>& ok, int ms) {
        QElapsedTimer waited;
        waited.start();
        double value = behind();
        while (!ok(value) && waited.elapsed() < ms)
            value = behind();
        if (!ok(value))
            player.showLog(40);
        return value;
    };
    const double started = readUntil([](double v) { return v >= 0; }, 10000);
    QVERIFY2(started >= 0, "no behind-live time on the bar");
    // Playing from the start: nothing was dropped under it.
    QVERIFY(!player.output().contains("the part shown was dropped"));

    player.key("space");
    // Paused: the channel goes on into the buffer, the picture falls behind.
    const double paused = readUntil([](double v) { return v >= 6; }, 30000);
    QVERIFY2(paused >= 6, qPrintable(QString::number(paused)));
    QVERIFY(!bufferFiles(home.path()).isEmpty());
    player.key("space");
    QTest::qWait(1000);
    // The first reading that can be read (a bar still being repainted on a
    // busy machine, or a misread minus sign, reads as nothing).
    const double resumed = readUntil([](double v) { return v >= 0; }, 10000);
    // Playing again from where it was: still behind.
    QVERIFY2(resumed >= 5, qPrintable(QString::number(resumed)));

    player.key("End");
    const double back = readUntil([](double v) { return v >= 0 && v <= 3; }, 15000);
    QVERIFY2(back >= 0 && back <= 3, qPrintable(QString::number(back)));
    qInfo("behind live: %.0f s paused, %.0f s once resumed, %.0f s after End", paused, resumed, back);
    QVERIFY(player.quit());
    // The buffer went with the program.
    QCOMPARE(bufferFiles(home.path()), QStringList());
}

// The timeshift buffer cannot be made (where its folder goes in the cache
// there is a file): the channel plays live all the same, and "Playing:" says
// that it has no buffer.
void WindowTest::liveChannelWithoutABufferSaysWhy()
{
    SKIP_WITHOUT_OCR();
    const QString ts = toneMedium("e2e-timeshift.ts", 600, 30);
    QVERIFY(!ts.isEmpty());
    UdpStreamSender sender;
    QString error;
    QVERIFY2(sender.start(ts, UdpStreamSender::freePort(), 60, &error), qPrintable(error));
    QTemporaryDir home;
    QVERIFY(rememberLastItem(base(home), "Live One", sender.url()));
    const QString cache = home.path() + "/.cache/Zentavo/zentavo";
    QVERIFY(QDir().mkpath(cache));
    QFile blocker(cache + "/timeshift");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // "Playing:" stays while the OCR reads it (by default it goes after
    // 3 s, which a slow reading can miss).
    QVERIFY(writeUserConfig(base(home), kKeepMessages));
    Player player(home.path());
    QVERIFY(player.start({"--verbose"}));
    QString text;
    const bool told = player.waitForText("No timeshift buffer", 15000, &text);
    if (!told)
        player.showLog(40);
    QVERIFY2(told, qPrintable(text));
    QVERIFY(waitUntil([] { return recordFor(300).firstAudible() >= 0; }, 10000)); // playing
    QVERIFY(bufferFiles(home.path()).isEmpty());
    QVERIFY(QFileInfo(cache + "/timeshift").isFile());
    QVERIFY(player.quit());
}

void WindowTest::preferencesOpenFromTheBarButton()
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
    // Read once the bar is painted (later on a busy machine).
    QImage bar;
    QList<QPair<int, int>> buttons;
    waitUntil(
        [&] {
            bar = player.grab();
            buttons = barButtonColumns(bar);
            return buttons.size() >= 3;
        },
        10000);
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
    // The dialog is built on the first click: seconds on a busy machine.
    while (dialog.isEmpty() && timer.elapsed() < 20000) {
        dialog = runTool("xdotool", {"search", "--onlyvisible", "--name", "^Preferences$"}).section('\n', 0, 0);
        QTest::qWait(100);
    }
    if (dialog.isEmpty())
        player.showLog();
    QVERIFY2(!dialog.isEmpty(), "no preferences dialog");
    auto dialogShot = [&dialog] {
        return QGuiApplication::primaryScreen()->grabWindow(dialog.toULongLong()).toImage();
    };
    QImage shown = dialogShot();
    shown.save(QDir::temp().filePath("zentavo-e2e-preferences.png"));
    QCOMPARE(shown.size(), QSize(901, 456));
    qInfo("screenshot: %s", qPrintable(QDir::temp().filePath("zentavo-e2e-preferences.png")));

    QString why;
    if (ScreenText::available(&why)) {
        // The build is named (build_version.txt beside the program).
        QVERIFY(QFile::exists(QFileInfo(ZENTAVO_BINARY).absolutePath() + "/build_version.txt"));
        // The stored skin, read once the dialog is painted.
        QRect skin;
        waitUntil([&] { return !(skin = ScreenText::find(shown = dialogShot(), QRect(), "Skin:")).isEmpty(); }, 15000);
        shown.save(QDir::temp().filePath("zentavo-e2e-preferences.png"));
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

// The raster output never loads the GL driver, also with the control bar,
// the messages and the information screen over the picture: none of Mesa's
// pieces is mapped into the program. The OpenGL output maps them (which
// shows that the check sees them).
void WindowTest::onlyTheOpenGLOutputMapsTheDriver()
{
    QFETCH_GLOBAL(QString, vo);
    const QString path = barMedium();
    QVERIFY(!path.isEmpty());
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({path}));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), "Zentavo (1.7.6) " + QFileInfo(path).fileName(), 5000);
    const QSize size = player.geometry().size();
    // The picture on the screen (not the black of an empty window).
    auto pictureShown = [&player, size] {
        return near(player.grab().pixelColor(size.width() / 2, size.height() / 3), QColor(0x20, 0x30, 0x80), 16);
    };
    QTRY_VERIFY_WITH_TIMEOUT(pictureShown(), 10000);
    player.pointTo(size.width() / 2 - 100, size.height() - 30);
    QTest::qWait(300);
    player.pointTo(size.width() / 2 - 96, size.height() - 30);
    QTRY_VERIFY_WITH_TIMEOUT(seekSliderRow(player.grab(), size.width(), size.height()) >= 0, 5000);
    player.key("i");
    QTest::qWait(1000);

    QFile maps(QString("/proc/%1/maps").arg(player.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromLocal8Bit(maps.readAll());
    const QRegularExpression driver(R"([^/\s]*(libGLX_mesa|_dri\.so|libglapi|libLLVM|libgallium)[^/\s]*)");
    QStringList found;
    for (auto match = driver.globalMatch(mapped); match.hasNext();)
        found << match.next().captured(0);
    found.removeDuplicates();
    qInfo("%s: driver pieces mapped: %s", qPrintable(vo), qPrintable(found.join(' ')));
    if (vo == "raster")
        QVERIFY2(found.isEmpty(), qPrintable(found.join(' ')));
    else
        QVERIFY2(found.join(' ').contains("_dri.so"), qPrintable(found.join(' ')));
    QVERIFY(pictureShown());
    QVERIFY(player.quit());
}

QTEST_MAIN(WindowTest)
#include "tst_e2e_window.moc"

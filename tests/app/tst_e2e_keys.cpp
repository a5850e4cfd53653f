// The real zentavo program driven by its keys as a user would: started with
// a file, keys typed into its window through the X server, its sound
// recorded from the test sink, its screen read back.

#include "e2ekit.h"

#include "bitmapsubtitles.h"
#include "programlist_files.h"
#include "testmedia.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cmath>

class KeysTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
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
    void screenshotKeySavesThePicture();
};

// Every test runs with each picture output.
void KeysTest::initTestCase_data()
{
    QTest::addColumn<QString>("vo");
    QTest::newRow("opengl") << "opengl";
    QTest::newRow("raster") << "raster";
}

void KeysTest::init()
{
    QFETCH_GLOBAL(QString, vo);
    Player::setVideoOutput(vo);
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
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

void KeysTest::playsWithTitleAndSoundThenQuitsCleanly()
{
    QTemporaryDir home;
    const QString path = steps();
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    Player player(home.path());
    QVERIFY(player.start({path}));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), "Zentavo (1.7.6) " + QFileInfo(path).fileName(), 5000);
    // Once it is heard (a busy machine takes seconds to begin), and then for
    // the half second looked at.
    QVERIFY(waitUntil([] { return recordFor(300).firstAudible() >= 0; }, 30000));
    QTest::qWait(700);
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

void KeysTest::showsPictureAndMessages()
{
    SKIP_WITHOUT_OCR();
    QTemporaryDir home;
    QVERIFY(writeUserConfig(base(home), kKeepMessages));
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    QString text;
    QVERIFY2(player.waitForText("Playing: ", 30000, &text) && text.contains("e2e-steps.mkv"), qPrintable(text));
    // The picture's dark blue in the middle, the message in the corner.
    auto middle = [&player] {
        const QImage shown = player.grab();
        return shown.pixelColor(shown.width() / 2, shown.height() / 2);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(near(middle(), QColor(0x20, 0x30, 0x80), 11), qPrintable(middle().name()), 10000);
    QVERIFY(yellowPixels(player.grab()) > 50);
    QVERIFY(player.quit());
}

void KeysTest::spacePausesAndResumes()
{
    // A tone that steps every second: where the sound stops and where it
    // goes on tell where the pause and the resume were.
    const QString path = steppingChapters();
    QVERIFY(!path.isEmpty());
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({path}));
    QVERIFY(waitUntil([&] { return secondNow() >= 1; }, 30000));
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    player.key("space");
    // Silent once the pause took, and then for a while.
    QVERIFY(waitUntil([&] { return silentFor(300); }, 20000));
    QVERIFY(silentFor(700));
    player.key("space");
    QVERIFY(waitUntil([&] { return secondNow() >= 0; }, 20000));
    QTest::qWait(1000);
    const Recording recording = recorder.stop();
    QVERIFY(player.quit());
    // Sound, a silence of at least the second heard as silent, sound again,
    // every second between the first and the last heard for its whole
    // length and in order: the one that held the pause included.
    QVERIFY2(recording.longestGap() > 0.9, qPrintable(QString::number(recording.longestGap())));
    const Recording::StepSeconds seconds = recording.stepSeconds();
    qInfo("heard: %s", qPrintable(seconds.toString()));
    QVERIFY2(seconds.runs.size() >= 3, qPrintable(seconds.toString()));
    for (int i = 1; i < seconds.runs.size(); ++i) {
        QVERIFY2(seconds.runs.at(i) == seconds.runs.at(i - 1) + 1, qPrintable(seconds.toString()));
        if (i + 1 < seconds.runs.size())
            QVERIFY2(std::fabs(seconds.heard.value(seconds.runs.at(i)) - 1.0) < 0.08, qPrintable(seconds.toString()));
    }
}

void KeysTest::downAndUpChangeTheLoudness()
{
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    QVERIFY(waitUntil([] { return recordFor(300).firstAudible() >= 0; }, 30000));
    QTest::qWait(300);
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
    // Each level is heard once the program has taken all ten keys and what
    // it queued at the old level has played: awaited, as a busy machine is
    // slower at both.
    for (int i = 0; i < 10; ++i)
        player.key("Down");
    int quiet = loud;
    waitUntil([&] { return (quiet = peakNow()) < 0.55 * loud; }, 10000);
    for (int i = 0; i < 10; ++i)
        player.key("Up");
    int again = quiet;
    waitUntil([&] { return std::abs((again = peakNow()) - loud) < loud / 10; }, 10000);
    QVERIFY(player.quit());
    const double ratio = double(quiet) / loud;
    QVERIFY2(ratio > 0.3 && ratio < 0.55, qPrintable(QString("%1 %2 %3").arg(loud).arg(quiet).arg(again)));
    QVERIFY2(std::abs(again - loud) < loud / 10, qPrintable(QString("%1 %2").arg(loud).arg(again)));
}

void KeysTest::forwardAndBackKeys_data()
{
    QTest::addColumn<QStringList>("keys");
    // Where each key lands: a second of the medium, or with `relative` that
    // many seconds from where it was.
    QTest::addColumn<QList<int>>("landings");
    QTest::addColumn<bool>("relative");
    // On a medium with chapters at 0, 12 and 24 s, from a second or so in:
    // the shipped 5 s interval is neither the next chapter nor the start.
    QTest::newRow("seek") << QStringList{"Right", "Left"} << QList<int>{5, -5} << true;
    QTest::newRow("chapter") << QStringList{"u", "d"} << QList<int>{12, 0} << false;
}

void KeysTest::forwardAndBackKeys()
{
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, landings);
    QFETCH(bool, relative);
    const QString path = steppingChapters();
    QVERIFY(!path.isEmpty());
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({path}));
    QVERIFY(waitUntil([&] { return secondNow() >= 1; }, 30000));
    // All of it recorded: the seconds heard in turn show each jump.
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    for (int i = 0; i < keys.size(); ++i) {
        const int before = secondNow();
        player.key(keys.at(i));
        // Until the jump is heard.
        const int wanted = relative ? before + landings.at(i) : landings.at(i);
        QVERIFY(waitUntil([&] { return std::abs(secondNow() - wanted) <= 2; }, 20000));
    }
    const Recording recording = recorder.stop();
    QVERIFY(player.quit());

    const Recording::StepSeconds seconds = recording.stepSeconds();
    qInfo("heard: %s", qPrintable(seconds.toString()));
    QList<QPair<int, int>> jumps; // from, to
    for (int i = 1; i < seconds.runs.size(); ++i) {
        if (seconds.runs.at(i) != seconds.runs.at(i - 1) + 1)
            jumps << qMakePair(seconds.runs.at(i - 1), seconds.runs.at(i));
    }
    QCOMPARE(jumps.size(), keys.size());
    for (int i = 0; i < keys.size(); ++i) {
        const auto [from, to] = jumps.at(i);
        const QString what = QString("%1: from second %2 to %3; %4").arg(keys.at(i)).arg(from).arg(to)
                                 .arg(seconds.toString());
        if (relative) {
            QVERIFY2(std::abs(to - from - landings.at(i)) <= 1, qPrintable(what));
            // From where it was, neither a chapter's start nor the medium's.
            QVERIFY2(to != 0 && to != 12 && to != 24, qPrintable(what));
        } else {
            QVERIFY2(to == landings.at(i), qPrintable(what));
        }
    }
}

void KeysTest::streamKeys()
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
        while (subtitleShown() && timer.elapsed() < 10000)
            QTest::qWait(100);
        for (int i = 0; i < 5; ++i) {
            if (subtitleShown())
                return false;
            QTest::qWait(300);
        }
        return true;
    };

    // Each switch is awaited, not timed: the tracks are told apart by what
    // is seen and heard, and nothing but the key changes them (a busy
    // machine takes seconds to reopen a decoder and refill the sound queue).
    auto toneBecomes = [](double hz, double* heard) {
        return waitUntil([&] { return std::fabs((*heard = frequencyNow()) - hz) < 5; }, 15000);
    };
    QTRY_VERIFY_WITH_TIMEOUT(subtitleShown(), 20000);
    QVERIFY(like(middle(), red));
    double heard = 0;
    QVERIFY2(toneBecomes(440, &heard), qPrintable(QString::number(heard)));

    player.key("a");
    QVERIFY2(toneBecomes(880, &heard), qPrintable(QString::number(heard)));
    player.key("v");
    QTRY_VERIFY_WITH_TIMEOUT(like(middle(), green), 10000);
    player.key("s"); // past the only subtitle stream: off
    QVERIFY(subtitleStaysHidden());
    player.key("s");
    QTRY_VERIFY_WITH_TIMEOUT(subtitleShown(), 10000);

    player.key("p"); // picture, sound and subtitles each on to the next
    QTRY_VERIFY_WITH_TIMEOUT(like(middle(), red), 10000);
    QVERIFY2(toneBecomes(440, &heard), qPrintable(QString::number(heard)));
    QVERIFY(subtitleStaysHidden());

    player.key("s");
    QTRY_VERIFY_WITH_TIMEOUT(subtitleShown(), 10000);
    player.key("n");
    QVERIFY(subtitleStaysHidden());
    player.key("n");
    QTRY_VERIFY_WITH_TIMEOUT(subtitleShown(), 10000);
    QVERIFY(player.quit());
}

void KeysTest::informationKey()
{
    SKIP_WITHOUT_OCR();
    QTemporaryDir home;
    QVERIFY(writeUserConfig(base(home), kKeepMessages));
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    // The information is about what plays: asked for once it does.
    QString text;
    QVERIFY2(player.waitForText("Playing: ", 30000, &text), qPrintable(text));
    player.key("i");
    QVERIFY2(player.waitForText("Program information", 30000, &text), qPrintable(text));
    // The eleven lines in order (the OCR reads the icons as odd characters).
    QFETCH_GLOBAL(QString, vo);
    const QString output = vo == "raster" ? "Picture output: raster (without OpenGL)" : "Picture output: OpenGL";
    int at = 0;
    for (const QString& line : {QString("Program information"), QString("Audio Stream: 1"),
                                QString("Audio Stereo Channels: stereo channels"), QString("Video Stream: 0"),
                                QString("Video Aspection: default"), QString("Video Size: 320 x 240"),
                                QString("Subtitle Stream: -1"), QString("Hardware acceleration: Disabled"),
                                QString("Hardware acceleration device: default"),
                                QString("Audio output device: default"), output}) {
        at = text.indexOf(line, at);
        QVERIFY2(at >= 0, qPrintable(QString("%1 not found in:\n%2").arg(line, text)));
    }
    QVERIFY(player.quit());
}

void KeysTest::fullScreenKeys()
{
    // Full screen is the window manager's business: this test runs one.
    WindowManager manager;
    QString why;
    ZENTAVO_REQUIRE(manager.start(&why), why);
    QTemporaryDir home;
    Player player(home.path());
    QVERIFY(player.start({steps()}));
    QTest::qWait(1000);
    const QRect normal = player.geometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(normal.size() != screen.size());
    player.key("f");
    QTRY_COMPARE_WITH_TIMEOUT(player.geometry().size(), screen.size(), 10000);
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
    QTRY_COMPARE_WITH_TIMEOUT(player.geometry().size(), normal.size(), 10000);
    QVERIFY(player.quit());
}

void KeysTest::audioSwitchKeepsPlaceAndVolume()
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
    // Heard first at its full level (a slowly starting player takes
    // seconds to begin).
    QVERIFY(waitUntil([] { return recordFor(300).firstAudible() >= 0; }, 30000));
    QTest::qWait(500);
    // Six steps of 0.75 dB down: about 60 % of the level, heard at that
    // level for a good while before the switch (the keys and the sound
    // already queued take longer on a busy machine).
    const double lowered = recording.elapsed() / 1000.0;
    for (int i = 0; i < 6; ++i)
        player.key("Down");
    QTest::qWait(3000);
    const double pressed = recording.elapsed() / 1000.0;
    player.key("a");
    // Until the second track is heard, and then for the second looked at.
    QVERIFY(waitUntil([] { return frequencyNow() > 1150; }, 15000));
    QTest::qWait(1000);
    const Recording sound = recorder.stop();
    QVERIFY(player.quit());

    // The first moment the second track is heard.
    const double switched = firstMomentAbove(sound, pressed, 1150);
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

void KeysTest::screenshotKeySavesThePicture()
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

QTEST_MAIN(KeysTest)
#include "tst_e2e_keys.moc"

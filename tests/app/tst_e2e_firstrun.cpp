// The real zentavo program as a new user meets it: started with nothing,
// the window offers the open commands; the open dialogs, the context menu's
// track list and the command list are used through the X server, and what
// plays is heard from the test sink.

#include "e2ekit.h"

#include "programlist_files.h"
#include "testmedia.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cmath>

class FirstRunTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void emptyWindowOpensFilesAddressesAndLists();
    void audioMenuNamesTracksAndSwitchesInPlace();
    void commandListShowsAChangedKey();
};

void FirstRunTest::init()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    SKIP_WITHOUT_OCR();
}

namespace {

// Types text into the dialog of that title, then Return, as a user would.
bool typeIntoDialog(const QString& title, const QString& text)
{
    QString window;
    if (!waitUntil([&] { return !(window = windowNamed(title)).isEmpty(); }, 10000))
        return false;
    runTool("xdotool", {"windowfocus", "--sync", window});
    runTool("xdotool", {"type", "--delay", "15", text});
    runTool("xdotool", {"key", "Return"});
    // The dialog is gone once it took the text.
    return waitUntil([&] { return windowNamed(title).isEmpty(); }, 10000);
}

// The rows of the window where its large buttons are: the band in which
// light pixels fill over a quarter of each row. Inside the buttons' frames,
// so the OCR reads their words as one line (the frames themselves, and the
// dark window around them, put it off).
QRect buttonBand(const QImage& shot)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        int light = 0;
        for (int x = 0; x < shot.width(); ++x)
            light += qGray(shot.pixel(x, y)) > 200;
        if (light * 4 > shot.width()) {
            if (top < 0)
                top = y;
            bottom = y;
        } else if (top >= 0) {
            break;
        }
    }
    if (top < 0 || bottom - top < 20)
        return QRect();
    return QRect(0, top + 8, shot.width(), bottom - top - 16);
}

} // namespace

void FirstRunTest::emptyWindowOpensFilesAddressesAndLists()
{
    QTemporaryDir home;
    // The dock stays up while the test reads it; the toolkit's own look
    // reads best (dark print on white).
    QVERIFY(writeUserConfig(base(home), "programdock.timeout=100\ntheme=system\n"));
    Player player(home.path());
    QVERIFY(player.start());
    QImage shot;
    QRect band;
    QVERIFY2(waitUntil(
                 [&] {
                     shot = player.grab();
                     band = buttonBand(shot);
                     return !band.isEmpty();
                 },
                 20000),
             "the empty window shows no buttons");
    QRect previous;
    for (const char* button : {"Open File", "Open Address", "Add Channel List"}) {
        const QRect found = ScreenText::find(shot, band, button);
        if (found.isEmpty())
            shot.save(QDir::temp().filePath("zentavo-e2e-empty-window.png"));
        QVERIFY2(!found.isEmpty(), qPrintable(QString("\"%1\" is not on the empty window").arg(button)));
        // Side by side, in this order.
        QVERIFY(previous.isEmpty() || found.left() > previous.right());
        previous = found;
    }

    // Ctrl+O: the file dialog; a file typed into it plays.
    const QString file = toneMedium("e2e-first-file.ts", 440, 30);
    QVERIFY(!file.isEmpty());
    player.key("ctrl+o");
    QVERIFY2(typeIntoDialog("Open File", file), "the file dialog did not take the file");
    QTRY_VERIFY_WITH_TIMEOUT(player.title().endsWith("e2e-first-file.ts"), 10000);
    double heard = frequencyNow();
    QVERIFY2(std::fabs(heard - 440) < 5, qPrintable(QString::number(heard)));

    // Ctrl+L: an address on 127.0.0.1 plays.
    LoopbackHttpServer stream(toneMedium("e2e-first-address.ts", 660, 30));
    const QString streamUrl = stream.start();
    player.key("ctrl+l");
    QVERIFY2(typeIntoDialog("Open Address", streamUrl), "the address dialog did not take the address");
    QVERIFY(waitUntil([] { return std::fabs(frequencyNow() - 660) < 5; }, 15000));
    QVERIFY(stream.requests() >= 1);

    // The same with a channel list's address: the list goes into the dock.
    QTemporaryDir served;
    const QString listPath = served.filePath("channels.m3u");
    QFile list(listPath);
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(QString("#EXTM3U\n#EXTINF:-1 group-title=\"Loopback News\",Loopback One\n%1\n").arg(streamUrl).toUtf8());
    list.close();
    LoopbackHttpServer listServer(listPath);
    const QString listUrl = listServer.start();
    QVERIFY(listUrl.endsWith(".m3u"));
    player.key("ctrl+l");
    QVERIFY2(typeIntoDialog("Open Address", listUrl), "the address dialog did not take the list");
    QVERIFY2(!waitForWordsOnScreen("Loopback News", 20000).isEmpty(), "the list's group is not in the dock");
    const QList<ProgramListItem> kept = ProgramListFiles::readTextList(base(home) + "/data/iptvlist.txt");
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().name, QString("Loopback One"));
    QVERIFY(player.quit());
}

void FirstRunTest::audioMenuNamesTracksAndSwitchesInPlace()
{
    // Two sound tracks, each a tone stepping up every second: 300 + 40 s Hz
    // in the first (English), 3000 + 40 s Hz in the second (German). What is
    // heard tells the track and the second.
    QString error;
    const QString path = TestMedia::make(
        "e2e-two-languages-60s.mkv",
        TestMedia::plainPicture("0x203080", 320, 240, 25, 60)
            + QStringList{"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(300+40*floor(t))*t):s=48000:d=60",
                          "-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(3000+40*floor(t))*t):s=48000:d=60",
                          "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-g", "25",
                          "-c:a", "pcm_s16le", "-metadata:s:a:0", "language=eng", "-metadata:s:a:1",
                          "language=deu"},
        &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    QTemporaryDir home;
    QVERIFY(writeUserConfig(base(home), "theme=system\n"));
    Player player(home.path());
    QVERIFY(player.start({path}));
    QVERIFY(waitUntil([] { return frequencyNow() > 250; }, 15000));

    // The context menu on the picture, then its audio submenu.
    const QRect window = player.geometry();
    player.click(QPoint(window.width() / 2, window.height() / 3));
    runTool("xdotool", {"click", "3"});
    const QRect audio = waitForWordsOnScreen("Audio track", 15000);
    QVERIFY2(!audio.isEmpty(), "the context menu has no audio submenu");
    // A click on the entry opens its submenu (the menu takes a pointer that
    // jumps onto it for no move, so it is nudged first).
    runTool("xdotool", {"mousemove", QString::number(audio.center().x()), QString::number(audio.center().y())});
    runTool("xdotool", {"mousemove_relative", "3", "0"});
    runTool("xdotool", {"click", "1"});
    // "1 — English, PCM_S16LE mono", "2 — German, …"
    const QRect english = waitForWordsOnScreen("English,", 15000);
    const QRect german = waitForWordsOnScreen("German,", 15000);
    if (english.isEmpty() || german.isEmpty())
        screenShot().save(QDir::temp().filePath("zentavo-e2e-audio-menu.png"));
    QVERIFY2(!english.isEmpty() && !german.isEmpty(), "the audio submenu does not name both tracks");
    QVERIFY(english.top() < german.top());

    // Chosen from the menu: the second track from the same second.
    SinkRecorder recorder;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(1000);
    // Along the submenu's row first, so the pointer does not cross into
    // another entry of the main menu on its way.
    runTool("xdotool", {"mousemove", QString::number(german.center().x()), QString::number(audio.center().y())});
    runTool("xdotool", {"mousemove", QString::number(german.center().x()), QString::number(german.center().y())});
    const double chosen = clock.elapsed() / 1000.0;
    runTool("xdotool", {"click", "1"});
    // Until the second track is heard (a busy machine takes longer to switch
    // decoders and refill the sound queue), and then for the part looked at.
    QVERIFY2(waitUntil([] { return frequencyNow() > 2900; }, 15000), "the second track was never heard");
    QTest::qWait(500);
    const Recording sound = recorder.stop();
    QVERIFY(player.quit());

    // The first moment the second track is heard.
    const double switched = firstMomentAbove(sound, chosen, 2900);
    QVERIFY2(switched > 0, "the second track was never heard");
    const double before = sound.slice(chosen - 0.4, chosen - 0.2).frequency(0);
    const double after = sound.slice(switched + 0.15, switched + 0.35).frequency(0);
    const int secondBefore = qRound((before - 300) / 40);
    const int secondAfter = qRound((after - 3000) / 40);
    // The switch lands where the first track was: the same second, or the
    // next one when it was near its end.
    QVERIFY2(secondAfter - secondBefore >= 0 && secondAfter - secondBefore <= 1,
             qPrintable(QString("%1 Hz before, %2 Hz after").arg(before).arg(after)));
}

void FirstRunTest::commandListShowsAChangedKey()
{
    QTemporaryDir home;
    // The information key moved from "i" to F7, as the Shortcuts tab writes it.
    QVERIFY(writeUserConfig(base(home), "theme=system\nshortcut.show_information=F7\n"));
    Player player(home.path());
    QVERIFY(player.start());
    player.key("F1");
    const QRect changed = waitForWordsOnScreen("F7", 20000);
    if (changed.isEmpty())
        screenShot().save(QDir::temp().filePath("zentavo-e2e-command-list.png"));
    QVERIFY2(!changed.isEmpty(), "the command list does not show the changed key");
    // On the row of the command it belongs to.
    const QRect command = ScreenText::find(screenShot(), QRect(0, changed.top() - 4, screenShot().width(), changed.height() + 8),
                                           "Information");
    QVERIFY2(!command.isEmpty(), "F7 is not on the information command's row");
    QVERIFY(player.quit());
}

QTEST_MAIN(FirstRunTest)
#include "tst_e2e_firstrun.moc"

// What the real zentavo program keeps from one run to the next: the place
// reached, the last item, the dock layout, a killed run; what it plays after
// an item and what it says when an item fails.

#include "e2ekit.h"

#include "configfile.h"
#include "programlist_files.h"
#include "testmedia.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <cmath>

class StateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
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
    void dockLayoutIsRestored();
};

void StateTest::init()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
}

void StateTest::quitAndStartAgainResumes_data()
{
    QTest::addColumn<int>("keyInterval"); // frames from one key frame to the next, 25 a second
    QTest::addColumn<int>("forward");     // Right presses (5 s each) half a second in
    QTest::addColumn<int>("playMs");      // then played this long before quitting
    QTest::addColumn<int>("minPos");
    QTest::addColumn<int>("maxPos");
    QTest::newRow("key frame every second") << 25 << 2 << 1300 << 10 << 14;
    // The saved second lies between two key frames: resuming there means
    // decoding from the one before and showing nothing until the second.
    QTest::newRow("key frames 10 s apart") << 250 << 0 << 5300 << 5 << 7;
}

void StateTest::quitAndStartAgainResumes()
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
        // Counted from when it plays (a busy machine takes seconds to
        // begin after its window shows): about half a second in.
        QVERIFY(waitUntil([] { return recordFor(300).firstAudible() >= 0; }, 30000));
        QTest::qWait(500);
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
    // Until it is heard, and then for the half second looked at.
    QVERIFY(waitUntil([] { return recordFor(300).firstAudible() >= 0; }, 30000));
    QTest::qWait(600);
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

void StateTest::lastItemIsOpened_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("equals signs in the query") << "channel=5&token=a=b";
    // Far longer than a line of 1024 bytes.
    QTest::newRow("2000-character token") << "token=" + QString(2000, 'k');
}

void StateTest::lastItemIsOpened()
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
    QVERIFY(writeUserConfig(base(home), kKeepMessages));
    Player player(home.path());
    QVERIFY(player.start());
    QVERIFY(server.waitForNewConnection(10000));
    QTcpSocket* client = server.nextPendingConnection();
    QTRY_VERIFY_WITH_TIMEOUT(client->canReadLine(), 5000);
    QCOMPARE(client->readLine().trimmed(), ("GET /live?" + query + " HTTP/1.1").toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), QString("Zentavo (1.7.6) Live channel"), 5000);
    QString text;
    QVERIFY2(player.waitForText("Openning: Live channel", 30000, &text), qPrintable(text));
    QVERIFY(player.quit());
}

// A run that is killed makes the next start careful: that start resumes
// nothing (and decodes in software), the user's settings stay as they are,
// and the start after it resumes again.
void StateTest::killedRunMakesOnlyTheNextStartSafe()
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
void StateTest::positionIsSavedWhilePlaying()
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

void StateTest::failureIsShownAndNotRemembered_data()
{
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("reason");
    // A file that is not a medium is named on the command line; one that is
    // gone can only be the remembered last item.
    QTest::newRow("broken file") << false << "Invalid data found when processing input";
    QTest::newRow("missing file") << true << "No such file or directory";
}

void StateTest::failureIsShownAndNotRemembered()
{
    QFETCH(bool, missing);
    QFETCH(QString, reason);
    SKIP_WITHOUT_OCR();
    QTemporaryDir home;
    const QString path = home.filePath("broken.mkv");
    QVERIFY(writeUserConfig(base(home), kKeepMessages));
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
    QVERIFY2(player.waitForText("Failed to play: broken.mkv", 30000, &text) && text.contains(reason),
             qPrintable(text));
    QVERIFY(player.quit());
    for (const ProgramListItem& item : ProgramListFiles::readTextList(base(home) + "/data/historylist.txt"))
        QVERIFY(item.url != path);
}

void StateTest::nextFileOfTheFolder_data()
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

void StateTest::nextFileOfTheFolder()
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

void StateTest::dockLayoutIsRestored()
{
    QTemporaryDir home;
    const QString path = steps();
    // The dock takes a strip at the left: the picture, centred in what is
    // left, moves to the right (its left edge is at 100 without the dock in
    // the 800 x 450 window). The picture is told by its colour (0x203080):
    // the list in the dock is light.
    // The picture's left edge on the middle row; -1 while no picture is
    // shown (a window just mapped, or its first frame still on the way).
    auto pictureLeft = [](const QImage& shown) {
        const auto isPicture = [](const QColor& c) {
            return std::abs(c.red() - 0x20) < 24 && std::abs(c.green() - 0x30) < 24 && std::abs(c.blue() - 0x80) < 24;
        };
        int left = 0;
        while (left < shown.width() && !isPicture(shown.pixelColor(left, shown.height() / 2)))
            ++left;
        return left < shown.width() ? left : -1;
    };
    auto dockShown = [&](const QImage& shown) {
        const int left = pictureLeft(shown);
        return left > 110 && left < shown.width() / 2;
    };
    // The first picture of a new start comes seconds after the window on a
    // busy machine.
    auto pictureOnScreen = [&](const Player& player) {
        QImage shown;
        waitUntil([&] { return pictureLeft(shown = player.grab()) >= 0; }, 20000);
        return shown;
    };
    {
        // The dock shows itself when the pointer comes to the left edge.
        QVERIFY(writeUserConfig(base(home), "program_dock.auto_show=1\n"));
        Player player(home.path());
        QVERIFY(player.start({path}));
        const QSize size = player.geometry().size();
        player.pointTo(10, size.height() / 2);
        player.pointTo(12, size.height() / 2);
        QTRY_VERIFY_WITH_TIMEOUT(dockShown(player.grab()), 20000);
        QVERIFY(player.quit());
    }
    QVERIFY(QFile::exists(base(home) + "/state/objectstate/MainWindow"));
    // It no longer shows itself, but comes back as it was left.
    QVERIFY(writeUserConfig(base(home), "program_dock.auto_show=0\n"));
    {
        Player player(home.path());
        QVERIFY(player.start({path}));
        QTRY_VERIFY_WITH_TIMEOUT(dockShown(player.grab()), 20000);
        QVERIFY(player.quit());
    }
    // Without the layout file it stays hidden.
    QVERIFY(QFile::remove(base(home) + "/state/objectstate/MainWindow"));
    Player player(home.path());
    QVERIFY(player.start({path}));
    // Seen once the picture is there, and still a second later.
    int left = pictureLeft(pictureOnScreen(player));
    QVERIFY2(left >= 90 && left <= 110, qPrintable(QString::number(left)));
    QTest::qWait(1000);
    left = pictureLeft(player.grab());
    QVERIFY2(left >= 90 && left <= 110, qPrintable(QString::number(left)));
    QVERIFY(player.quit());
}

QTEST_MAIN(StateTest)
#include "tst_e2e_state.moc"

#include "application.h"
#include "bitmapsubtitles.h"
#include "controlwidget.h"
#include "controlhelper.h"
#include "controlhelper_internal.h"
#include "programlist.h"
#include "programlist_files.h"
#include "loopbackhttpserver.h"
#include "mainwindow.h"
#include "mprisservice.h"
#include "onscreenmessage.h"
#include "testmain.h"
#include "testmedia.h"
#include "toolrun.h"
#include "udpstreamsender.h"

#include <QClipboard>
#include <QDockWidget>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ConfigFile& config()
{
    return Application::instance()->config();
}

QString clip(const QString& name, double seconds = 4)
{
    QString error;
    const QString path = TestMedia::make(
        name, TestMedia::testPicture(320, 240, 25, seconds) + TestMedia::sineTone(440, 48000, seconds)
                  + QStringList{"-c:v", "libx264", "-g", "10", "-c:a", "aac"},
        &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

// Every text the window asked the renderer to draw, one string per call.
QStringList drawnTexts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& call : spy) {
        const auto rows = call.at(0).value<QList<QStringList>>();
        QStringList lines;
        for (const QStringList& row : rows)
            lines << row.value(1);
        texts << lines.join('\n');
    }
    return texts;
}

// The pointer moving over the window, delivered straight to it (the real
// pointer may rest where no window of this test is).
void movePointer(QWidget* window, const QPoint& pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, window->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
}

} // namespace

class UiTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void iconFontGlyphs();
    void osdLayout();
    void osdSettings_data();
    void osdSettings();
    void osdDisabledDoesNothing();
    void statusTimes_data();
    void statusTimes();
    void statusText_data();
    void statusText();

    void playShowsMessagesAndHistory();
    void failedOpenIsAnnouncedAndNotRemembered();
    void itemChosenDuringACloseIsPlayedAfterIt();
    void failedItemOpensWhenChosenAgain_data();
    void failedItemOpensWhenChosenAgain();
    void lostStreamIsAnnouncedAndPlaysWhenChosenAgain();
    void positionIsRememberedPerItem();
    void keys();
    void modifiedBindingsMatchExactly();
    void channelKeysAndBanner();
    void channelBannerFollowsTheMessageSettings();
    void nextFileOfTheFolder();
    void networkStreamEndPlaysNothingNext();
    void lastItemWithEqualsSignResumes();
    void statusBlockFollowsThePointer();
    void pointerHidesAfterTheConfiguredTime();
    void clipboardIsLeftAloneWhenThePointerEnters();
    void dockLayoutIsRestored();
    void streamAndChapterKeys();
    void dropsGoToTheListOfTheirSuffix();
    void openingAFolderKeepsTheChannels_data();
    void openingAFolderKeepsTheChannels();
    void channelListOnItsOwnReplacesTheChannels();
    void commandLineAddresses_data();
    void commandLineAddresses();
    void startAfterAnEarlierRun_data();
    void startAfterAnEarlierRun();
    void finishedItemStartsFromTheBeginning();
    void languageSwitchAtRunTime();
    void forcedStereoSetting_data();
    void forcedStereoSetting();

    void screenshotNames_data();
    void screenshotNames();
    void screenshotFolder();

    void controlBarTimes_data();
    void controlBarTimes();
    void controlBarSliderClickValue_data();
    void controlBarSliderClickValue();
    void controlBarSettings_data();
    void controlBarSettings();
    void controlBarAppSettings_data();
    void controlBarAppSettings();
    void controlBarPlacedAndHidden();
    void controlBarDrivesThePlayer();
    void controlBarLiveStream_data();
    void controlBarLiveStream();
    void recordKeyRecordsAndListsTheFile();

private:
    void resetSettings();
};

void UiTest::resetSettings()
{
    config().clearUserConfig();
    QVERIFY(config().updateUserConfigFile());
}

void UiTest::screenshotNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("file") << "clip.mp4" << 65.25 << "clip.mp4 00-01-05.250.png";
    QTest::newRow("hours") << "clip.mp4" << 3723.0 << "clip.mp4 01-02-03.000.png";
    QTest::newRow("address") << "http://host/live" << 1.5 << "http:__host_live 00-00-01.500.png";
    QTest::newRow("no name") << "" << 0.0 << "zentavo 00-00-00.000.png";
    QTest::newRow("hidden") << ".x" << -2.0 << "zentavo.x 00-00-00.000.png";
    // A file name holds 255 bytes: long names are cut to about 200, after
    // a whole character.
    QTest::newRow("121 Chinese characters") << QString(121, QChar(0x4E2D)) << 1.5
                                            << QString(66, QChar(0x4E2D)) + " 00-00-01.500.png";
    const QString face = QString::fromUcs4(U"\U0001F600"); // two UTF-16 units, four bytes
    QTest::newRow("faces") << face.repeated(60) << 1.5 << face.repeated(50) + " 00-00-01.500.png";
    const QString accented = QString::fromUcs4(U"e\u0301"); // a letter and its accent, three bytes
    QTest::newRow("accents") << accented.repeated(100) << 1.5 << accented.repeated(66) + " 00-00-01.500.png";
}

void UiTest::screenshotNames()
{
    QFETCH(QString, name);
    QFETCH(double, seconds);
    QFETCH(QString, fileName);
    QCOMPARE(ControlHelperInternal::screenshotFileName(name, seconds), fileName);
    // And the folder takes it.
    QTemporaryDir dir;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(dir.filePath(fileName), "PNG"));
}

void UiTest::screenshotFolder()
{
    resetSettings();
    config()["user.screenshot.path"] = "~/shots";
    QCOMPARE(ControlHelperInternal::screenshotFolder(), QDir::homePath() + "/shots");
    config()["user.screenshot.path"] = "/somewhere/else";
    QCOMPARE(ControlHelperInternal::screenshotFolder(), QString("/somewhere/else"));
    // Unset: the pictures folder when there is one, else home.
    config()["user.screenshot.path"] = "default";
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QCOMPARE(ControlHelperInternal::screenshotFolder(),
             QFileInfo(pictures).isDir() ? pictures : QDir::homePath());
    resetSettings();
}

void UiTest::iconFontGlyphs()
{
    IconFont& font = Application::instance()->iconFont();
    QVERIFY(!font.fontName.isEmpty());
    QCOMPARE(font.aliases.size(), 786);
    QCOMPARE(font["fa-video-camera"], QChar(0xf03d));
    QCOMPARE(font["fa-times"], font["fa-close"]);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("font alias not found: .*fa-nothing"));
    QCOMPARE(font["fa-nothing"], QChar(0));
    font.aliases.insert("fa-broken", "0xzz");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("font value wrong: .*fa-broken=0xzz"));
    QCOMPARE(font["fa-broken"], QChar(0));
}

void UiTest::osdLayout()
{
    resetSettings();
    OnScreenMessage osd;
    osd.appendLineInit();
    for (int i = 0; i < 5; ++i)
        osd.appendLine(QString(), QString::number(i));
    osd.appendLine("x=1,y=2", "mine");
    QStringList ys;
    for (const QStringList& row : osd.currentLines())
        ys << row.at(0).section(',', 1, 1);
    // Shipped settings: y from 26, 16-pixel font, one and a half lines apart;
    // a row with its own parameters keeps them and does not move on.
    QCOMPARE(ys, QStringList({"y=26", "y=50", "y=74", "y=98", "y=122", "y=2"}));
    const QString first = osd.currentLines().first().at(0);
    QVERIFY2(first.startsWith("x=12,y=26,color=yellow,fontname=") && first.endsWith(",fontsize=16"),
             qPrintable(first));
    QVERIFY(first.contains(Application::instance()->iconFont().fontName));
}

void UiTest::osdSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // in the first row's parameters
    // Out of range: the application's value (16 and 12).
    QTest::newRow("font size too large") << "fontsize" << "300" << "fontsize=16";
    QTest::newRow("font size") << "fontsize" << "20" << "fontsize=20";
    QTest::newRow("xleft too large") << "xleft" << "201" << "x=12,";
    QTest::newRow("xleft negative") << "xleft" << "-1" << "x=12,";
    QTest::newRow("ytop") << "ytop" << "40" << "y=40,";
}

void UiTest::osdSettings()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    resetSettings();
    config()["user.onscreenmessage." + key] = value;
    QVERIFY(config().updateUserConfigFile()); // the layer reloads on this
    OnScreenMessage osd;
    osd.appendLine(QString(), "text");
    QVERIFY2(osd.currentLines().first().at(0).contains(expected),
             qPrintable(osd.currentLines().first().at(0)));
    resetSettings();
}

void UiTest::osdDisabledDoesNothing()
{
    for (const QString& setting : {QString("0"), QString("default")}) {
        resetSettings();
        config()["user.onscreenmessage.enable"] = setting;
        config().updateUserConfigFile();
        OnScreenMessage osd;
        QCOMPARE(osd.isEnabled(), setting == "default");
        osd.appendLine(QString(), "text");
        osd.showStatus();
        QCOMPARE(osd.currentLines().isEmpty(), setting == "0");
        QCOMPARE(osd.isStatusShown(), setting == "default");
    }
    resetSettings();
}

void UiTest::statusTimes_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("83.45 s") << 83.45 << "00:01:23.450";
    QTest::newRow("ten minutes") << 600.0 << "00:10:00.000";
    QTest::newRow("hours") << 3723.007 << "01:02:03.007";
    QTest::newRow("zero") << 0.0 << "00:00:00.000";
}

void UiTest::statusTimes()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(OnScreenMessage::formatTime(seconds), text);
}

void UiTest::statusText_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QStringList>("lines"); // the first three
    QTest::newRow("file") << 600.0 << 83.45 / 600
                          << QStringList{"FPS: 25.0", "Elapsed: 00:01:23.450", "Duration: 00:10:00.000"};
    // A live stream has no duration: the engine reports 0.
    QTest::newRow("live") << 0.0 << 0.0
                          << QStringList{"FPS: 25.0", "Elapsed: 00:01:23.450", "Duration: live"};
}

void UiTest::statusText()
{
    QFETCH(double, duration);
    QFETCH(double, progress);
    QFETCH(QStringList, lines);
    const QStringList text = OnScreenMessage::statusText(25, 83.45, duration, progress).split('\n');
    QCOMPARE(text.size(), 4);
    QCOMPARE(text.mid(0, 3), lines);
    const QString percent(Application::instance()->iconFont()["fa-percent"]);
    QCOMPARE(text.at(3), QString::asprintf("Progress: %3.2f ", 100 * progress) + percent);
}

void UiTest::playShowsMessagesAndHistory()
{
    resetSettings();
    const QString path = clip("ui-a.mkv");
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy drawn(window.player(), &CorePlayer::textDrawn);
    window.stopStartPlay("ui-a", path);
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Playing: ui-a"), 5000);
    QVERIFY(drawnTexts(drawn).first().contains("Openning: ui-a"));
    QCOMPARE(window.windowTitle(), QString("Zentavo (1.7.6) ui-a"));

    QHash<QString, QString> last;
    ConfigFile::loadConfigFileToHash(MainWindow::basePath() + "/data/lastplay.txt", last);
    QCOMPARE(last.value("url"), path);
    QCOMPARE(last.value("name"), QString("ui-a"));
    const auto history = ProgramListFiles::readTextList(MainWindow::basePath() + "/data/historylist.txt");
    QVERIFY(!history.isEmpty());
    QCOMPARE(history.last().url, path);
    // The newest on top of the History group.
    const QModelIndex group = window.programDock()->programList()->groupIndex(ProgramListModel::History);
    const QModelIndex newest = group.model()->index(0, 0, group);
    QCOMPARE(newest.data().toString(), QString("ui-a"));
    QCOMPARE(newest.data(ProgramListModel::UrlRole).toString(), path);
}

void UiTest::itemChosenDuringACloseIsPlayedAfterIt()
{
    resetSettings();
    const QString first = clip("ui-a.mkv");
    const QString second = clip("ui-b.mkv");
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy drawn(window.player(), &CorePlayer::textDrawn);
    window.stopStartPlay("ui-a", first);
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Playing: ui-a"), 5000);
    // A channel chosen (a double click, a D-Bus call) that is waiting to be
    // handled when the player closes: it is handled after the close.
    QTimer::singleShot(0, &window, [&] { window.stopStartPlay("ui-b", second); });
    window.stopPlay();
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Playing: ui-b"), 5000);
    QVERIFY2(!drawnTexts(drawn).join('\n').contains("Failed to play"), qPrintable(drawnTexts(drawn).join('\n')));
    QHash<QString, QString> last;
    ConfigFile::loadConfigFileToHash(MainWindow::basePath() + "/data/lastplay.txt", last);
    QCOMPARE(last.value("url"), second);
    CorePlayer::Status status;
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->status(status) && status.open, 5000);
}

void UiTest::failedOpenIsAnnouncedAndNotRemembered()
{
    resetSettings();
    // Nothing from an earlier test to start with: its "Playing:" line
    // would be drawn here.
    QFile::remove(MainWindow::basePath() + "/data/lastplay.txt");
    const QString missing = TestMedia::folder() + "/nothing-here.mkv";
    // The place reached when the file was last played.
    const QString stateFile = MainWindow::basePath() + "/state/playstate/" + MainWindow::getNameMD5(missing);
    QVERIFY(ConfigFile::saveHashToConfigFile(stateFile, {{"pos", "7"}, {"audio", "1"}, {"video", "0"},
                                                         {"subtitle", "-1"}}));
    auto savedPosition = [&stateFile] {
        QHash<QString, QString> state;
        ConfigFile::loadConfigFileToHash(stateFile, state);
        return state.value("pos");
    };
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy drawn(window.player(), &CorePlayer::textDrawn);
        window.stopStartPlay("nothing", missing);
        QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Failed to play: nothing"), 5000);
        QVERIFY(!drawnTexts(drawn).join('\n').contains("Playing:"));
        // The reason goes on the second line.
        const QString failure = drawnTexts(drawn).last();
        QCOMPARE(failure.split('\n').size(), 2);
        for (const ProgramListItem& item :
             ProgramListFiles::readTextList(MainWindow::basePath() + "/data/historylist.txt"))
            QVERIFY(item.url != missing);
        QCOMPARE(window.player()->currentVideoIndex(), -1); // closed
        QCOMPARE(savedPosition(), QString("7"));
    } // quitting leaves the failed item, whose place is unknown
    QCOMPARE(savedPosition(), QString("7"));
}

void UiTest::failedItemOpensWhenChosenAgain_data()
{
    // How the item stopped before it is chosen again, and whether that
    // opens it again.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("reopens");
    QTest::newRow("the file was missing") << "missing" << true;
    QTest::newRow("it failed while playing") << "failed" << true;
    QTest::newRow("it played to its end") << "ended" << true;
    QTest::newRow("it is playing") << "playing" << false;
}

void UiTest::failedItemOpensWhenChosenAgain()
{
    QFETCH(QString, how);
    QFETCH(bool, reopens);
    resetSettings();
    QTemporaryDir dir; // the item alone: nothing plays after it
    QString path = dir.filePath("item.mkv");
    const QString source = how == "ended" ? clip("ui-short.mkv", 1) : clip("ui-keys.mkv", 30);
    // A stream whose server dies a few seconds in (served a little faster
    // than it plays), and is back at the same address when it is chosen
    // again.
    std::unique_ptr<LoopbackHttpServer> server;
    if (how == "failed") {
        LoopbackHttpServer::Options dying;
        dying.bytesPerSecond = QFileInfo(source).size() / 30 * 5 / 4;
        dying.dieAfterBytes = QFileInfo(source).size() / 10;
        server = std::make_unique<LoopbackHttpServer>(source, dying);
        path = server->start();
        QVERIFY(!path.isEmpty());
    } else if (how != "missing") {
        QVERIFY(QFile::copy(source, path));
    }
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CorePlayer* player = window.player();
    QSignalSpy drawn(player, &CorePlayer::textDrawn);
    QSignalSpy opened(player, &CorePlayer::opened);
    QSignalSpy finished(player, &CorePlayer::playFinished);
    window.stopStartPlay("item", path);

    if (how == "missing") {
        QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Failed to play: item"), 5000);
        QVERIFY(QFile::copy(source, path)); // it is there now
    } else {
        QVERIFY(opened.wait(5000));
        if (how == "failed") {
            QTRY_VERIFY_WITH_TIMEOUT(server->dead(), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Failed to play: item"), 20000);
            // The item and, below it, why.
            const QStringList lines = drawnTexts(drawn).last().split('\n');
            QCOMPARE(lines.value(0), QString("%1  Failed to play: item")
                                         .arg(Application::instance()->iconFont()["fa-video-camera"]));
            QVERIFY2(lines.size() == 2 && !lines.at(1).isEmpty(), qPrintable(lines.join('|')));
            QCOMPARE(player->currentVideoIndex(), -1); // closed
            LoopbackHttpServer::Options back;
            back.port = server->port();
            server.reset();
            server = std::make_unique<LoopbackHttpServer>(source, back);
            QCOMPARE(server->start(), path);
        } else if (how == "ended") {
            QVERIFY(finished.wait(5000));
            QCOMPARE(player->currentVideoIndex(), -1);
        }
    }
    QCOMPARE(window.currentPlayURL(), path);

    drawn.clear();
    opened.clear();
    window.stopStartPlay("item", path);
    if (reopens) {
        QVERIFY(opened.wait(5000));
        QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Playing: item"), 5000);
        QVERIFY(drawnTexts(drawn).first().contains("Openning: item"));
        QTRY_COMPARE_WITH_TIMEOUT(player->currentVideoIndex(), 0, 5000);
        const auto history = ProgramListFiles::readTextList(MainWindow::basePath() + "/data/historylist.txt");
        QVERIFY(!history.isEmpty());
        QCOMPARE(history.last().url, path);
    } else {
        // Left alone: not closed, not opened again, nothing said.
        QTest::qWait(1000);
        QCOMPARE(opened.count(), 0);
        QVERIFY(drawn.isEmpty());
        QCOMPARE(player->currentVideoIndex(), 0);
    }
}

void UiTest::lostStreamIsAnnouncedAndPlaysWhenChosenAgain()
{
    resetSettings();
    const QString path = clip("ui-stream.mkv", 12);
    const qint64 size = QFileInfo(path).size();
    // Served a little faster than it plays; the server dies a quarter in.
    LoopbackHttpServer::Options dying;
    dying.bytesPerSecond = size / 12 * 5 / 4;
    dying.dieAfterBytes = size / 4;
    auto server = std::make_unique<LoopbackHttpServer>(path, dying);
    const QString url = server->start();
    QVERIFY(!url.isEmpty());

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CorePlayer* player = window.player();
    QSignalSpy drawn(player, &CorePlayer::textDrawn);
    QSignalSpy opened(player, &CorePlayer::opened);
    window.stopStartPlay("channel", url);
    QVERIFY(opened.wait(5000));
    QTRY_VERIFY_WITH_TIMEOUT(server->dead(), 10000);
    QElapsedTimer sinceDeath;
    sinceDeath.start();
    // Said, with a reason, within a few seconds (the player tries to
    // connect again first), and the player is closed.
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Failed to play: channel"), 8000);
    qInfo("reported %lld ms after the server died", sinceDeath.elapsed());
    const QStringList lines = drawnTexts(drawn).last().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(!lines.at(1).isEmpty());
    QCOMPARE(player->currentVideoIndex(), -1);

    // The server is back at the same address: choosing the channel again
    // plays it.
    LoopbackHttpServer::Options back;
    back.port = server->port();
    server.reset();
    LoopbackHttpServer again(path, back);
    QCOMPARE(again.start(), url);
    drawn.clear();
    opened.clear();
    window.stopStartPlay("channel", url);
    QVERIFY(opened.wait(5000));
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Playing: channel"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(player->currentVideoIndex(), 0, 5000);
}

void UiTest::positionIsRememberedPerItem()
{
    resetSettings();
    const QString path = clip("ui-long.mkv", 8);
    const QString first = clip("ui-a.mkv");
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.stopStartPlay("long", path);
        QTest::qWait(500);
        window.player()->seek(5, 0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(window.player()->currentPosition() >= 5, 5000);
        window.stopStartPlay("a", first); // leaving the item saves its place
    }
    QHash<QString, QString> state;
    ConfigFile::loadConfigFileToHash(
        MainWindow::basePath() + "/state/playstate/" + MainWindow::getNameMD5(path), state);
    const int saved = state.value("pos").toInt();
    QVERIFY2(saved >= 5 && saved <= 6, qPrintable(state.value("pos")));
    QCOMPARE(state.value("video"), QString("0"));
    QCOMPARE(state.value("audio"), QString("1"));

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.stopStartPlay("long", path);
    // Awaited (a busy machine opens and seeks more slowly), but for less
    // than the saved second: played on from the start, it cannot get there.
    QTRY_VERIFY2_WITH_TIMEOUT(window.player()->currentPosition() >= saved,
                              qPrintable(QString::number(window.player()->currentPosition())), (saved - 1) * 1000);
}

void UiTest::keys()
{
    resetSettings();
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A medium with no remembered position, long enough for the seeks.
    window.stopStartPlay("keys", clip("ui-keys.mkv", 30));
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->currentVideoIndex() == 0, 5000);
    QTest::qWait(300);
    CorePlayer* player = window.player();
    VideoState* is = player->state()->video_state;
    QSignalSpy drawn(player, &CorePlayer::textDrawn);

    QTest::keyClick(&window, Qt::Key_Space);
    QVERIFY(player->isPaused());
    QTest::keyClick(&window, Qt::Key_Space);
    QVERIFY(!player->isPaused());

    // Right and Shift+Right seek forward by the configured 5 seconds.
    for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
        const double before = CorePlayerClock::get_master_clock(is);
        QTest::keyClick(&window, Qt::Key_Right, modifiers);
        QVERIFY(std::fabs(is->seek_target / 1e6 - (before + 5)) < 0.3);
        QTest::qWait(300);
    }

    // Left goes back by as much.
    {
        const double before = CorePlayerClock::get_master_clock(is);
        QTest::keyClick(&window, Qt::Key_Left);
        QVERIFY(std::fabs(is->seek_target / 1e6 - std::max(0.0, before - 5)) < 0.3);
        QTest::qWait(300);
    }

    const int volume = player->getVolume();
    QTest::keyClick(&window, Qt::Key_Down);
    QCOMPARE(player->getVolume(), CorePlayer::volumeStep(volume, false));
    QTest::keyClick(&window, Qt::Key_Up);
    QCOMPARE(player->getVolume(), CorePlayer::volumeStep(CorePlayer::volumeStep(volume, false), true));

    drawn.clear();
    QTest::keyClick(&window, Qt::Key_I);
    QVERIFY(!drawn.isEmpty());
    const QStringList info = drawnTexts(drawn).last().split('\n');
    QCOMPARE(info.size(), 11);
    QCOMPARE(info.first(), QString("Program information"));
    QVERIFY2(info.at(5).endsWith("Video Size: 320 x 240"), qPrintable(info.at(5)));
    QVERIFY(info.at(8).endsWith("Hardware acceleration device: default"));
    // The window's player draws with the default output, OpenGL.
    QVERIFY2(info.at(10).endsWith("Picture output: OpenGL"), qPrintable(info.at(10)));

    // x crops to 4:3 and back, saying so.
    for (const char* expected : {"default -> 4:3", "4:3 -> default"}) {
        drawn.clear();
        const int before = player->getVideoAspection();
        QTest::keyClick(&window, Qt::Key_X);
        QCOMPARE(player->getVideoAspection(), before == 0 ? 43 : 0);
        QVERIFY(!drawn.isEmpty());
        QVERIFY2(drawnTexts(drawn).last().endsWith(QString("Toggle video aspection: ") + expected),
                 qPrintable(drawnTexts(drawn).last()));
    }

    // w brings the hidden control bar back.
    window.controlWidget()->hide();
    drawn.clear();
    QTest::keyClick(&window, Qt::Key_W);
    QVERIFY(window.controlWidget()->isVisible());
    QVERIFY(!drawn.isEmpty() && drawnTexts(drawn).last().endsWith("Show control bar"));

    // Return adds the item to the favourites, and takes it out again; the
    // list file follows.
    const QString favoriteFile = MainWindow::basePath() + "/data/favoritelist.txt";
    const auto favoriteUrls = [&] {
        QStringList urls;
        for (const ProgramListItem& item : ProgramListFiles::readTextList(favoriteFile))
            urls << item.url;
        return urls;
    };
    QVERIFY(!favoriteUrls().contains(window.currentPlayURL()));
    drawn.clear();
    QTest::keyClick(&window, Qt::Key_Return);
    QCOMPARE(favoriteUrls().count(window.currentPlayURL()), 1);
    QVERIFY(drawnTexts(drawn).last().endsWith("Added to favorites: keys"));
    QTest::keyClick(&window, Qt::Key_Return);
    QVERIFY(!favoriteUrls().contains(window.currentPlayURL()));
    QVERIFY(drawnTexts(drawn).last().endsWith("Removed from favorites: keys"));

    QTest::keyClick(&window, Qt::Key_F);
    QTRY_VERIFY(window.isFullScreen());
    QTest::keyClick(&window, Qt::Key_Escape);
    QTRY_VERIFY(!window.isFullScreen());

    QTest::keyClick(&window, Qt::Key_Q);
    QTRY_VERIFY(!window.isVisible());
}

void UiTest::modifiedBindingsMatchExactly()
{
    resetSettings();
    config()["user.shortcut.show_information"] = "Ctrl+i";
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy drawn(window.player(), &CorePlayer::textDrawn);
    // The bare key no longer shows the information; Ctrl+I does.
    QTest::keyClick(&window, Qt::Key_I);
    QVERIFY(drawn.isEmpty());
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(drawn.size(), 1);
    QVERIFY(drawnTexts(drawn).first().startsWith("Program information"));
    resetSettings();
}

// The channel keys in the window: next and previous within the group,
// back, a number typed; the banner on every change, clear of the message
// lines even when a channel fails.
void UiTest::channelKeysAndBanner()
{
    resetSettings();
    const QString one = clip("ui-zap-one.mkv", 30);
    const QString two = clip("ui-zap-two.mkv", 30);
    const QString gone = TestMedia::folder() + "/ui-zap-gone.mkv";
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ProgramListItem first{"Zap One", one, QString(), "Zap"};
    ProgramListItem second{"Zap Two", two, QString(), "Zap"};
    ProgramListItem elsewhere{"Other Group", two + "?other", QString(), "Else"};
    ProgramListItem third{"Zap Gone", gone, QString(), "Zap", 77};
    window.programDock()->programList()->replaceIPTVChannels({first, elsewhere, second, third});
    QSignalSpy drawn(window.player(), &CorePlayer::textDrawn);
    ChannelBanner* banner = window.channelBanner();

    window.stopStartPlay(first.name, first.url);
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->channel().item.name, first.name);
    QCOMPARE(banner->channel().number, 1);
    QCOMPARE(banner->channel().item.group, QString("Zap"));

    // Page Down: the next of the group (the other group's channel between
    // them is not a neighbour); the banner says so at once, the channel
    // opens once the key is let go.
    QTest::keyClick(&window, Qt::Key_PageDown);
    QCOMPARE(banner->channel().item.name, second.name);
    QCOMPARE(banner->channel().number, 3);
    QTRY_COMPARE(window.currentPlayURL(), second.url);
    // Ctrl+Up: the previous.
    QTest::keyClick(&window, Qt::Key_Up, Qt::ControlModifier);
    QTRY_COMPARE(window.currentPlayURL(), first.url);
    // Backspace: the one before, and again.
    QTest::keyClick(&window, Qt::Key_Backspace);
    QCOMPARE(window.currentPlayURL(), second.url);
    QTest::keyClick(&window, Qt::Key_Backspace);
    QCOMPARE(window.currentPlayURL(), first.url);
    QCOMPARE(banner->channel().item.name, first.name);

    // Page Up from the first wraps to the last of the group: its own number.
    // It fails; the banner stays clear of the message lines.
    drawn.clear();
    QTest::keyClick(&window, Qt::Key_PageUp);
    QCOMPARE(banner->channel().number, 77);
    QTRY_COMPARE(window.currentPlayURL(), third.url);
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Failed to play: Zap Gone"), 5000);
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->channel().item.name, third.name);
    QVERIFY(banner->geometry().top() >= banner->reservedTop());
    QVERIFY(window.player()->rect().contains(banner->geometry()));

    // A number, committed with Return (which would otherwise add a favourite).
    drawn.clear();
    QTest::keyClick(&window, Qt::Key_3);
    QVERIFY(drawnTexts(drawn).contains("Channel 3_"));
    QTest::keyClick(&window, Qt::Key_Return);
    QCOMPARE(window.currentPlayURL(), second.url);
    QVERIFY(ProgramListFiles::readTextList(MainWindow::basePath() + "/data/favoritelist.txt").isEmpty());
    // One nobody has: said so, the channel stays. It is taken after a pause.
    drawn.clear();
    QTest::keyClick(&window, Qt::Key_1);
    QTest::keyClick(&window, Qt::Key_2);
    QVERIFY(drawnTexts(drawn).contains("Channel 12_"));
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).contains("There is no channel 12"), 4000);
    QCOMPARE(window.currentPlayURL(), second.url);

    // With the list focused, its Page keys are its own.
    window.programDock()->show();
    ProgramList* list = window.programDock()->programList();
    QTRY_VERIFY(list->isVisible());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_PageUp);
    QTest::qWait(2 * ChannelZapper::kSettleMs);
    QCOMPARE(window.currentPlayURL(), second.url);
    QVERIFY(!window.channelZapper()->pending().isValid());
}

void UiTest::channelBannerFollowsTheMessageSettings()
{
    resetSettings();
    config()["user.onscreenmessage.channel_banner_seconds"] = "1";
    config()["user.onscreenmessage.fontsize"] = "20";
    QVERIFY(config().updateUserConfigFile());
    const QString one = clip("ui-zap-one.mkv", 30);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.programDock()->programList()->replaceIPTVChannels({{"Banner One", one, QString(), QString()},
                                                              {"Banner Two", one + "?2", QString(), QString()}});
    ChannelBanner* banner = window.channelBanner();
    window.stopStartPlay("Banner One", one);
    QVERIFY(banner->isVisible());
    // Below the two message lines of 20 pixels (and their spacing).
    QCOMPARE(banner->reservedTop(), 26 + 2 * 30);
    QVERIFY(banner->geometry().top() >= banner->reservedTop());
    // Its time, then it goes.
    QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), 3000);

    // Messages off: no banner either, but the keys still change channel.
    config()["user.onscreenmessage.enable"] = "0";
    QVERIFY(config().updateUserConfigFile());
    QTest::keyClick(&window, Qt::Key_PageDown);
    QTRY_COMPARE(window.currentPlayURL(), one + "?2");
    QVERIFY(!banner->isVisible());
    // A picture too small for the message lines, the banner and the bar.
    config()["user.onscreenmessage.enable"] = "1";
    QVERIFY(config().updateUserConfigFile());
    window.resize(window.width(), 180);
    QTRY_VERIFY(window.player()->height() < 200);
    QTest::keyClick(&window, Qt::Key_PageDown);
    QVERIFY(!banner->isVisible());
    QTRY_COMPARE(window.currentPlayURL(), one);
    QVERIFY(!banner->isVisible());
    resetSettings();
}

void UiTest::nextFileOfTheFolder()
{
    resetSettings();
    QTemporaryDir dir;
    const QString source = clip("ui-short.mkv", 1);
    QDir().mkpath(dir.filePath("sub/deeper"));
    // B.mov: the playable suffixes are the configuration's.
    for (const char* name : {"a.mkv", "B.mov", "c.txt", "sub/x.mkv", "sub/deeper/y.mkv"})
        QVERIFY(QFile::copy(source, dir.filePath(name)));

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Name order ignoring case: a, B, then the subfolder's first playable file.
    window.stopStartPlay("a.mkv", dir.filePath("a.mkv"));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentPlayURL(), dir.filePath("B.mov"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window.currentPlayURL(), QFileInfo(dir.filePath("sub/x.mkv")).absoluteFilePath(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window.currentPlayURL(),
                              QFileInfo(dir.filePath("sub/deeper/y.mkv")).absoluteFilePath(), 10000);
    // After the last one nothing plays: once it has ended (later on a busy
    // machine), nothing else starts.
    const QString last = QFileInfo(dir.filePath("sub/deeper/y.mkv")).absoluteFilePath();
    QTRY_COMPARE_WITH_TIMEOUT(window.player()->currentVideoIndex(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window.player()->currentVideoIndex(), -1, 10000);
    QTest::qWait(1500);
    QCOMPARE(window.player()->currentVideoIndex(), -1);
    QCOMPARE(window.currentPlayURL(), last);
}

void UiTest::networkStreamEndPlaysNothingNext()
{
    resetSettings();
    LoopbackHttpServer server(clip("ui-short.mkv", 1));
    const QString url = server.start();
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy finished(window.player(), &CorePlayer::playFinished);
    window.stopStartPlay("stream", url);
    QVERIFY(finished.wait(10000));
    QTest::qWait(500);
    QCOMPARE(window.currentPlayURL(), url);
    QCOMPARE(window.player()->currentVideoIndex(), -1);
}

void UiTest::lastItemWithEqualsSignResumes()
{
    resetSettings();
    LoopbackHttpServer server(clip("ui-short.mkv", 1));
    const QString url = server.start() + "?token=a=b";
    QHash<QString, QString> last{{"name", "query"}, {"url", url}};
    QVERIFY(ConfigFile::saveHashToConfigFile(MainWindow::basePath() + "/data/lastplay.txt", last));
    QDir().mkpath(MainWindow::basePath() + "/state");
    QFile marker(MainWindow::basePath() + "/state/normal_shutdown");
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();

    MainWindow window; // starts the last item
    QCOMPARE(window.currentPlayURL(), url);
}

void UiTest::statusBlockFollowsThePointer()
{
    resetSettings();
    MainWindow window;
    window.resize(800, 450);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.stopStartPlay("keys", clip("ui-keys.mkv", 30));
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->currentVideoIndex() == 0, 5000);
    OnScreenMessage* osd = window.onScreenMessage();
    osd->clearLater();

    // The test moves the real pointer: its motion arrives a little later.
    QTest::mouseMove(&window, QPoint(400, 300)); // below the top fifth
    QTest::qWait(300);
    QVERIFY(!osd->isStatusShown());
    QTest::mouseMove(&window, QPoint(400, 40));
    QTRY_VERIFY_WITH_TIMEOUT(osd->isStatusShown(), 3000);

    osd->clearLater();
    bool paused = false;
    window.player()->togglePause(paused);
    QVERIFY(paused);
    QTest::mouseMove(&window, QPoint(410, 40));
    // Long enough for the motion to arrive on a busy machine: shown, the
    // block would stay.
    QTest::qWait(1000);
    QVERIFY(!osd->isStatusShown());
}

void UiTest::pointerHidesAfterTheConfiguredTime()
{
    resetSettings();
    config()["app.mouse_pointer_auto_hide_seconds"] = "1";
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // (The pointer may already have moved over the new window: no check of
    // the blank cursor at start.)
    // The test moves the real pointer: its motion arrives a little later.
    // The clock starts before the move, so it can only count more than the
    // program's timer (started after it, the clock would miss however long
    // the motion took to be handled and seen).
    QElapsedTimer moved;
    moved.start();
    QTest::mouseMove(&window, QPoint(100, 300));
    QTRY_COMPARE_WITH_TIMEOUT(window.cursor().shape(), Qt::ArrowCursor, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(window.cursor().shape(), Qt::BlankCursor, 5000);
    // Not before the configured second (a coarse timer may fire up to 5 %
    // early).
    QVERIFY2(moved.elapsed() >= 950, qPrintable(QString::number(moved.elapsed())));
    config()["app.mouse_pointer_auto_hide_seconds"] = "6";
}

void UiTest::clipboardIsLeftAloneWhenThePointerEnters()
{
    resetSettings();
    // With the dock showing itself, the dock tells that the pointer's entry
    // was handled.
    config()["user.program_dock.auto_show"] = "1";
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ProgramDock* dock = window.findChild<ProgramDock*>();
    dock->hide();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("copied in another program");
    QCOMPARE(clipboard->text(), QString("copied in another program"));
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&window, &enter);
    QVERIFY(dock->isVisible());
    QCOMPARE(clipboard->text(), QString("copied in another program"));
    resetSettings();
}

void UiTest::dockLayoutIsRestored()
{
    resetSettings();
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<ProgramDock*>()->show();
    }
    const QString layout = MainWindow::basePath() + "/state/objectstate/MainWindow";
    QVERIFY(QFile::exists(layout));
    struct stat before {};
    QCOMPARE(stat(QFile::encodeName(layout).constData(), &before), 0);
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.findChild<ProgramDock*>()->isVisible());
    }
    // The layout is saved again on the way out into a new file renamed over
    // the old one, so a kill during the write leaves the old layout whole.
    struct stat after {};
    QCOMPARE(stat(QFile::encodeName(layout).constData(), &after), 0);
    QVERIFY(after.st_ino != before.st_ino);
    QVERIFY(after.st_size > 0);
}

void UiTest::streamAndChapterKeys()
{
    resetSettings();
    QString error;
    const QString subtitles = TestMedia::makeBitmapSubtitles(
        "ui-subs.mkv", {{0.5, 9.0, 20, 180, 200, 40}}, 320, 240, &error);
    QVERIFY2(!subtitles.isEmpty(), qPrintable(error));
    QFile chapters(TestMedia::folder() + "/ui-chapters.ffmeta");
    if (!chapters.exists()) {
        QVERIFY(chapters.open(QIODevice::WriteOnly));
        chapters.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=10000\n"
                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=10000\nEND=20000\n");
        chapters.close();
    }
    // Two pictures, two tones, one bitmap subtitle track, two chapters.
    const QString path = TestMedia::make(
        "ui-many-streams.mkv",
        TestMedia::testPicture(320, 240, 25, 20) + TestMedia::testPicture(320, 240, 25, 20)
            + TestMedia::sineTone(440, 48000, 20) + TestMedia::sineTone(880, 48000, 20)
            + QStringList{"-i", subtitles, "-i", chapters.fileName(), "-map", "0", "-map", "1",
                          "-map", "2", "-map", "3", "-map", "4", "-map_chapters", "5",
                          "-c:v", "libx264", "-g", "25", "-c:a", "aac", "-c:s", "copy"},
        &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.stopStartPlay("many", path);
    CorePlayer* player = window.player();
    QTRY_VERIFY_WITH_TIMEOUT(player->currentSubtitleIndex() == 4, 5000);
    QTest::qWait(300);
    QCOMPARE(player->currentVideoIndex(), 0);
    QCOMPARE(player->currentAudioIndex(), 2);

    // The switches are made by the player's reader a moment after the key;
    // the message tells the new stream once it is made.
    QSignalSpy drawn(player, &CorePlayer::textDrawn);
    QTest::keyClick(&window, Qt::Key_A);
    QTRY_COMPARE_WITH_TIMEOUT(player->currentAudioIndex(), 3, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Cycle audio 2->3"), 5000);
    QTest::keyClick(&window, Qt::Key_V);
    QTRY_COMPARE_WITH_TIMEOUT(player->currentVideoIndex(), 1, 5000);
    QTest::keyClick(&window, Qt::Key_S);
    QTRY_COMPARE_WITH_TIMEOUT(player->currentSubtitleIndex(), -1, 5000);
    QTest::keyClick(&window, Qt::Key_S);
    QTRY_COMPARE_WITH_TIMEOUT(player->currentSubtitleIndex(), 4, 5000);
    drawn.clear();
    QTest::keyClick(&window, Qt::Key_P); // video, audio and subtitles in turn
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Subtitle: 4 -> -1"), 5000);
    QCOMPARE(player->currentVideoIndex(), 0);
    QCOMPARE(player->currentAudioIndex(), 2);
    QCOMPARE(player->currentSubtitleIndex(), -1);

    std::atomic<int>& disabled = player->state()->options().subtitle_disable;
    const int before = disabled;
    QTest::keyClick(&window, Qt::Key_N);
    QCOMPARE(disabled.load(), int(!before));

    VideoState* is = player->state()->video_state;
    player->seek(2, 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(player->currentPosition() >= 2 && player->currentPosition() < 9, 20000);
    QCOMPARE(player->currentChapterIndex(), 0);
    is->seek_request = 0;
    QTest::keyClick(&window, Qt::Key_U);
    QCOMPARE(is->seek_target, int64_t(10000000));
    // In the last chapter the index reads as the chapter count, and "back"
    // returns to the start of that last chapter.
    QTRY_VERIFY_WITH_TIMEOUT(player->currentPosition() >= 10, 20000);
    QCOMPARE(player->currentChapterIndex(), 2);
    player->seek(15, 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(player->currentPosition() >= 15, 20000);
    QTest::keyClick(&window, Qt::Key_D);
    QTRY_VERIFY_WITH_TIMEOUT(player->currentPosition() >= 10 && player->currentPosition() < 13, 20000);
}

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// A drag that enters the window and drops there (the application delivers a
// drop to the widget that accepted the drag's entry).
void drop(QWidget* window, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent event(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

QStringList urlsOf(const QString& listFile)
{
    QStringList urls;
    for (const ProgramListItem& item : ProgramListFiles::readTextList(MainWindow::basePath() + "/data/" + listFile))
        urls << item.url;
    return urls;
}

} // namespace

void UiTest::commandLineAddresses_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("played");
    // Nothing listens on port 9: each open fails on its own, which is not
    // what is checked here.
    for (const char* scheme : {"http", "https", "rtsp", "rtsps", "rtmp", "rtmps", "udp", "rtp", "mms",
                               "mmsh", "mmst", "srt", "HTTP", "Rtsp"})
        QTest::newRow(scheme) << QString(scheme) + "://127.0.0.1:9/live?ch=1" << true;
    // Not stream addresses: left alone, as a name that is no file is.
    QTest::newRow("ftp") << "ftp://127.0.0.1:9/a.ts" << false;
    QTest::newRow("javascript") << "javascript://127.0.0.1/alert" << false;
    QTest::newRow("no scheme") << "://127.0.0.1:9/a.ts" << false;
    QTest::newRow("scheme inside") << "name-http://127.0.0.1:9/a.ts" << false;
    QTest::newRow("no such file") << "/nowhere/at/all.mkv" << false;
}

// Stream addresses named on the command line are played as given; anything
// else that is neither a file nor a folder starts nothing.
void UiTest::commandLineAddresses()
{
    QFETCH(QString, argument);
    QFETCH(bool, played);
    resetSettings();
    MainWindow window;
    const QString before = window.currentPlayURL();
    QCOMPARE(window.openArguments({argument}), played);
    if (played)
        QTRY_COMPARE(window.currentPlayURL(), argument);
    else
        QCOMPARE(window.currentPlayURL(), before);
    window.player()->close();
}

void UiTest::dropsGoToTheListOfTheirSuffix()
{
    resetSettings();
    for (const char* name : {"localfileslist.txt", "diskimages.txt", "iptvlist.txt"})
        QFile::remove(MainWindow::basePath() + "/data/" + QString(name));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath("a.mkv");
    const QString b = dir.filePath("B.MP4");
    const QString image = dir.filePath("disc.iso");
    const QString doc = dir.filePath("notes.doc");
    for (const QString& path : {a, b, image, doc})
        touch(path);
    const QString list = dir.filePath("channels.m3u");
    QFile listFile(list);
    QVERIFY(listFile.open(QIODevice::WriteOnly));
    listFile.write("#EXTM3U\n#EXTINF:-1 group-title=\"News\",First One\nhttp://127.0.0.1:9/first.ts\n"
                   "#EXTINF:-1,Second\nhttp://127.0.0.1:9/second.ts\n");
    listFile.close();
    // Breadth-first, by name in any case: a.ts and c.ts, then what B holds, then B/deeper.
    const QString tree = dir.filePath("tree");
    for (const char* path : {"/a.ts", "/B/inner.ts", "/B/deeper/last.ts", "/c.ts", "/B/readme.doc"})
        touch(tree + QString(path));
    QVERIFY(QFile::link(tree, tree + "/B/loop")); // a link back up must not walk forever

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy opens(window.player(), &CorePlayer::openFailed);

    // Only a drag that carries a list of addresses is taken.
    QMimeData text;
    text.setText("plain words");
    QDragEnterEvent enterText(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enterText);
    QVERIFY(!enterText.isAccepted());

    // Two files: both listed, the second played.
    drop(&window, {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QTRY_COMPARE(urlsOf("localfileslist.txt"), (QStringList{a, b}));
    QTRY_COMPARE(window.currentPlayURL(), b);

    // A disc image goes to its own list, though its suffix is playable too.
    drop(&window, {QUrl::fromLocalFile(image)});
    QTRY_COMPARE(urlsOf("diskimages.txt"), QStringList{image});
    QCOMPARE(urlsOf("localfileslist.txt").size(), 2);
    QTRY_COMPARE(window.currentPlayURL(), image);

    // Nothing usable: nothing is added and nothing (not the image again) starts.
    QTRY_COMPARE_WITH_TIMEOUT(opens.count(), 2, 5000); // the dummy files do not open
    drop(&window, {QUrl::fromLocalFile(doc), QUrl("https://example.com/page.html")});
    QTest::qWait(500);
    QCOMPARE(opens.count(), 2);
    QCOMPARE(urlsOf("localfileslist.txt").size(), 2);
    QCOMPARE(urlsOf("diskimages.txt").size(), 1);

    // A channel list: loaded, kept as iptvlist.txt, the dock shown, its first channel played.
    window.findChild<QDockWidget*>("ProgramDock")->hide();
    drop(&window, {QUrl::fromLocalFile(list)});
    QTRY_COMPARE(urlsOf("iptvlist.txt"), (QStringList{"http://127.0.0.1:9/first.ts", "http://127.0.0.1:9/second.ts"}));
    QVERIFY(window.findChild<QDockWidget*>("ProgramDock")->isVisible());
    QTRY_COMPARE(window.currentPlayURL(), QString("http://127.0.0.1:9/first.ts"));

    // A folder tree, breadth-first; the last file met is played.
    drop(&window, {QUrl::fromLocalFile(tree)});
    QTRY_COMPARE(urlsOf("localfileslist.txt").mid(2),
                 (QStringList{tree + "/a.ts", tree + "/c.ts", tree + "/B/inner.ts", tree + "/B/deeper/last.ts"}));
    QTRY_COMPARE(window.currentPlayURL(), tree + "/B/deeper/last.ts");
}

namespace {

// Counts the times a file of a folder is written anew (made, or written
// beside and renamed over it, as every list file is saved).
class ReplaceCounter
{
public:
    ReplaceCounter(const QString& folder, const QString& fileName)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , m_fileName(fileName.toUtf8())
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~ReplaceCounter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    int count()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && m_fileName == event->name)
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    int m_fd;
    QByteArray m_fileName;
    int m_count = 0;
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rows under the IPTV group (channels without a group stand right there).
int iptvRows(MainWindow& window)
{
    const QModelIndex iptv = window.programDock()->programList()->groupIndex(ProgramListModel::Iptv);
    return iptv.model()->rowCount(iptv);
}

} // namespace

void UiTest::openingAFolderKeepsTheChannels_data()
{
    QTest::addColumn<QString>("via");
    QTest::newRow("drop") << "drop";
    QTest::newRow("command line") << "arguments";
    QTest::newRow("bus Open") << "Open";
    QTest::newRow("MPRIS OpenUri") << "OpenUri";
}

// A folder brings its media and nothing else: a read-me, a channel list or
// an HLS playlist in it leaves the user's 500 channels alone. The folder is
// walked off the window's thread and each list file written once.
void UiTest::openingAFolderKeepsTheChannels()
{
    QFETCH(QString, via);
    resetSettings();
    QDir(MainWindow::basePath() + "/data").removeRecursively();
    QDir().mkpath(MainWindow::basePath() + "/data");
    const QString channelFile = MainWindow::basePath() + "/data/iptvlist.txt";
    QByteArray channels;
    for (int i = 0; i < 500; ++i)
        channels += QString("Channel %1,http://127.0.0.1:9/ch%1.ts\n").arg(i).toUtf8();
    QFile listFile(channelFile);
    QVERIFY(listFile.open(QIODevice::WriteOnly));
    listFile.write(channels);
    listFile.close();

    QTemporaryDir dir;
    const QString folder = dir.filePath("Holiday");
    QDir().mkpath(folder + "/extras");
    QVERIFY(QFile::copy(clip("ui-a.mkv"), folder + "/a.mkv"));
    QVERIFY(QFile::copy(clip("ui-a.mkv"), folder + "/extras/b.mkv"));
    touch(folder + "/README.txt");
    QFile readme(folder + "/README.txt");
    QVERIFY(readme.open(QIODevice::WriteOnly));
    readme.write("Made with care,see https://example.com/about\n");
    readme.close();
    QFile m3u(folder + "/extras/channels.m3u");
    QVERIFY(m3u.open(QIODevice::WriteOnly));
    m3u.write("#EXTM3U\n#EXTINF:-1,Only One\nhttp://127.0.0.1:9/one.ts\n");
    m3u.close();
    bool made = false;
    const QString hls = folder + "/stream.m3u8";
    runTool("ffmpeg", QStringList{"-v", "error", "-y"} + TestMedia::testPicture(160, 120, 25, 2)
                          + QStringList{"-c:v", "libx264", "-g", "25", "-f", "hls", "-hls_time", "1",
                                        "-hls_list_size", "0", hls},
            &made, 30000);
    QVERIFY2(made && readAll(hls).contains("#EXT-X-TARGETDURATION"), "ffmpeg made no HLS playlist");

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(iptvRows(window), 500);
    MprisService service(&window, window.playbackMonitor());
    ReplaceCounter saves(MainWindow::basePath() + "/data", "localfileslist.txt");
    QVERIFY(saves.ok());

    if (via == "drop") {
        drop(&window, {QUrl::fromLocalFile(folder)});
    } else if (via == "arguments") {
        QVERIFY(window.openArguments({folder}));
    } else if (via == "Open") {
        auto* open = service.findChild<ZentavoOpenAdaptor*>();
        QVERIFY(open);
        QVERIFY(open->Open({folder}));
    } else {
        auto* player = service.findChild<MprisPlayerAdaptor*>();
        QVERIFY(player);
        player->OpenUri(QUrl::fromLocalFile(folder).toString());
    }
    // The walk's result comes through the event loop, not while the
    // window waits.
    QCOMPARE(urlsOf("localfileslist.txt"), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(!urlsOf("localfileslist.txt").isEmpty(), 10000);
    const QStringList local = urlsOf("localfileslist.txt");
    QVERIFY2(local.contains(folder + "/a.mkv") && local.contains(folder + "/extras/b.mkv")
                 && local.contains(hls),
             qPrintable(local.join('\n')));
    for (const QString& url : local)
        QVERIFY2(!url.endsWith(".txt") && !url.endsWith(".m3u"), qPrintable(url));
    QCOMPARE(saves.count(), 1);
    // The channels as they were, on screen and on disk; the last medium
    // met plays.
    QCOMPARE(readAll(channelFile), channels);
    QCOMPARE(iptvRows(window), 500);
    QTRY_COMPARE_WITH_TIMEOUT(window.currentPlayURL(), local.last(), 5000);
    window.player()->close();
}

// Opened on its own, a channel list replaces the channels; one without a
// single channel (an HLS playlist is a medium, not a list) leaves them.
void UiTest::channelListOnItsOwnReplacesTheChannels()
{
    resetSettings();
    QDir(MainWindow::basePath() + "/data").removeRecursively();
    QTemporaryDir dir;
    const QString list = dir.filePath("tv.m3u");
    QFile listFile(list);
    QVERIFY(listFile.open(QIODevice::WriteOnly));
    listFile.write("#EXTM3U\n#EXTINF:-1,First\nhttp://127.0.0.1:9/first.ts\n#EXTINF:-1,Second\nhttp://127.0.0.1:9/second.ts\n");
    listFile.close();
    const QString empty = dir.filePath("empty.txt");
    touch(empty);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.openArguments({list}));
    QTRY_COMPARE_WITH_TIMEOUT(urlsOf("iptvlist.txt"),
                              (QStringList{"http://127.0.0.1:9/first.ts", "http://127.0.0.1:9/second.ts"}), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(window.currentPlayURL(), QString("http://127.0.0.1:9/first.ts"), 5000);

    // A file with no channel in it, and a list named with another file.
    QSignalSpy drawn(window.player(), &CorePlayer::textDrawn);
    QVERIFY(window.openArguments({empty}));
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("No channels in empty.txt"), 5000);
    QVERIFY(QFile::copy(list, dir.filePath("more.m3u")));
    QVERIFY(window.openArguments({dir.filePath("more.m3u"), clip("ui-a.mkv")}));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentPlayURL(), clip("ui-a.mkv"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("more.m3u was opened with other items"), 5000);
    QCOMPARE(iptvRows(window), 2);
    QCOMPARE(urlsOf("iptvlist.txt").size(), 2);
    window.player()->close();
}

void UiTest::startAfterAnEarlierRun_data()
{
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<bool>("crashed");
    // The one marker older players left after a clean exit.
    QTest::newRow("old marker of a clean exit") << "old clean" << false;
    QTest::newRow("older player, no marker") << "old crash" << true;
    QTest::newRow("first start") << "nothing" << false;
    QTest::newRow("another window still open") << "running" << false;
    QTest::newRow("a window that was killed") << "killed" << true;
    QTest::newRow("a window that ended cleanly") << "ended" << false;
}

// Only a crash makes the next start careful: it resumes nothing and decodes
// in software for its own run, and the user's setting stays as it is. A
// second window is no crash of the first.
void UiTest::startAfterAnEarlierRun()
{
    QFETCH(QString, earlier);
    QFETCH(bool, crashed);
    resetSettings();
    const QString base = MainWindow::basePath();
    QDir(base + "/state").removeRecursively();
    QDir(base + "/data").removeRecursively();
    QDir().mkpath(base + "/state");
    config()["user.hwaccel.enable"] = "1";
    QVERIFY(config().updateUserConfigFile());
    const QString userConf = config().userConfigFilePath();
    const QByteArray settings = readAll(userConf);
    const QString last = TestMedia::folder() + "/not-there-to-resume.mkv";
    auto rememberLast = [&] {
        QHash<QString, QString> table{{"name", "last"}, {"url", last}};
        QVERIFY(ConfigFile::saveHashToConfigFile(base + "/data/lastplay.txt", table));
    };

    std::unique_ptr<MainWindow> other;
    if (earlier == "old clean") {
        rememberLast();
        touch(base + "/state/normal_shutdown");
    } else if (earlier == "old crash") {
        rememberLast();
    } else if (earlier == "running" || earlier == "ended") {
        other = std::make_unique<MainWindow>();
        rememberLast();
        if (earlier == "ended")
            other.reset();
    } else if (earlier == "killed") {
        // What a killed player leaves: its file, held by nobody.
        rememberLast();
        touch(base + "/state/running/4242-0");
    }

    {
        MainWindow window;
        QCOMPARE(window.currentPlayURL(), crashed || earlier == "nothing" ? QString() : last);
        QCOMPARE(config().effectiveFlag("hwaccel.enable"), !crashed);
        window.player()->close();
    }
    // The setting on disk is the user's, and holds again at the next start.
    QCOMPARE(readAll(userConf), settings);
    QVERIFY(config().effectiveFlag("hwaccel.enable"));
    other.reset();
    rememberLast();
    MainWindow next;
    QCOMPARE(next.currentPlayURL(), last);
    next.player()->close();
}

// A medium played to its end starts from the beginning the next time, not
// from where it was interrupted before.
void UiTest::finishedItemStartsFromTheBeginning()
{
    resetSettings();
    QTemporaryDir dir;
    const QString path = dir.filePath("only.mkv");
    QVERIFY(QFile::copy(clip("ui-a.mkv"), path));
    // Where an earlier run left it.
    QHash<QString, QString> state{{"pos", "2"}};
    QVERIFY(ConfigFile::saveHashToConfigFile(
        MainWindow::basePath() + "/state/playstate/" + MainWindow::getNameMD5(path), state));
    QCOMPARE(MainWindow::savedPosition(path), int64_t(2));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy finished(window.player(), &CorePlayer::playFinished);
    window.stopStartPlay("only", path);
    QVERIFY(finished.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(MainWindow::savedPosition(path), int64_t(0), 2000);
}

// The translations built with the program: a switch changes the texts made
// from then on (group names, on-screen lines), and each switch replaces the
// translation before it, so English comes back.
void UiTest::languageSwitchAtRunTime()
{
    resetSettings();
    const QString missing = TestMedia::folder() + "/nothing-here-either.mkv";
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ProgramList* list = window.programDock()->programList();
    auto groupName = [list](ProgramListModel::Group group) { return list->groupIndex(group).data().toString(); };
    struct Step {
        const char* language;
        const char* favorite;
        const char* localFiles;
        const char* failed;
    };
    const Step steps[] = {
        {"English", "Favorite", "Local Files", "Failed to play: nothing"},
        {"German", "Favoriten", "Lokale Dateien", "Wiedergabe fehlgeschlagen: nothing"},
        {"Chinese", "\u6536\u85cf", "\u672c\u5730\u6587\u4ef6", "\u64ad\u653e\u5931\u8d25\uff1a nothing"},
        {"English", "Favorite", "Local Files", "Failed to play: nothing"},
        {"German", "Favoriten", "Lokale Dateien", "Wiedergabe fehlgeschlagen: nothing"},
        // No file for the language: no translation at all, not the last one.
        {"Klingon", "Favorite", "Local Files", "Failed to play: nothing"},
    };
    for (const Step& step : steps) {
        QString applied;
        ConfigFile::setLanguage(QString::fromLatin1(step.language), applied);
        QCOMPARE(applied, QString::fromLatin1(step.language));
        QCOMPARE(groupName(ProgramListModel::Favorite), QString::fromUtf8(step.favorite));
        QCOMPARE(groupName(ProgramListModel::LocalFiles), QString::fromUtf8(step.localFiles));
        QSignalSpy drawn(window.player(), &CorePlayer::textDrawn);
        window.stopStartPlay("nothing", missing);
        const QString failed = QString::fromUtf8(step.failed);
        QTRY_VERIFY2_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains(failed),
                                  qPrintable(drawnTexts(drawn).join('\n')), 5000);
    }
}

void UiTest::controlBarTimes_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0.0 << "00:00:00.000";
    QTest::newRow("milliseconds") << 83.45 << "00:01:23.450";
    QTest::newRow("one millisecond") << 0.001 << "00:00:00.001";
    QTest::newRow("hours") << 3723.004 << "01:02:03.004";
    QTest::newRow("rounds to the millisecond") << 59.9996 << "00:01:00.000";
    QTest::newRow("negative") << -2.5 << "00:00:00.000";
    QTest::newRow("not a number") << std::nan("") << "00:00:00.000";
}

void UiTest::controlBarTimes()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(ControlWidget::formatTime(seconds), text);
}

void UiTest::controlBarSliderClickValue_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("value");
    QTest::newRow("left edge") << 0 << 400 << 0;
    QTest::newRow("three quarters") << 300 << 400 << 75;
    QTest::newRow("right edge") << 400 << 400 << 100;
    QTest::newRow("truncated") << 299 << 400 << 74;
    QTest::newRow("no width") << 10 << 0 << 0;
}

void UiTest::controlBarSliderClickValue()
{
    QFETCH(int, x);
    QFETCH(int, width);
    QFETCH(int, value);
    QCOMPARE(ControlWidgetSlider::valueAt(x, width, 0, 100), value);
}

void UiTest::controlBarSettings_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("timeoutSeconds");
    // The application's values are 100 ms and 3 s; "app" rows set them to
    // 40 and 7 to tell them from the fallbacks.
    QTest::newRow("user values") << "250" << "12" << 250 << 12;
    QTest::newRow("range ends") << "1" << "900" << 1 << 900;
    QTest::newRow("range ends 2") << "1000" << "1" << 1000 << 1;
    // A user value out of range counts as unset: the application's holds.
    QTest::newRow("zero") << "0" << "0" << 40 << 7;
    QTest::newRow("too large") << "5000" << "901" << 40 << 7;
    QTest::newRow("not numbers") << "abc" << "abc" << 40 << 7;
    QTest::newRow("app: empty") << "" << "" << 40 << 7;
    QTest::newRow("app: default") << "default" << "default" << 40 << 7;
}

void UiTest::controlBarSettings()
{
    QFETCH(QString, interval);
    QFETCH(QString, timeout);
    QFETCH(int, intervalMs);
    QFETCH(int, timeoutSeconds);
    resetSettings();
    const QString appInterval = config().value("app.control_widget.status_update_interval_msecondsd");
    const QString appTimeout = config().value("app.control_widget.show_timeout_seconds");
    config()["app.control_widget.status_update_interval_msecondsd"] = "40";
    config()["app.control_widget.show_timeout_seconds"] = "7";
    ControlWidget bar(nullptr);
    // Read again when the user configuration changes.
    config()["user.control_widget.status_update_interval_msecondsd"] = interval;
    config()["user.control_widget.show_timeout_seconds"] = timeout;
    QVERIFY(config().updateUserConfigFile());
    const int gotInterval = bar.statusUpdateIntervalMs();
    const int gotTimeout = bar.showTimeoutSeconds();
    config()["app.control_widget.status_update_interval_msecondsd"] = appInterval;
    config()["app.control_widget.show_timeout_seconds"] = appTimeout;
    QCOMPARE(gotInterval, intervalMs);
    QCOMPARE(gotTimeout, timeoutSeconds);
    QCOMPARE(bar.toolButtonSize(), 20);
    QCOMPARE(bar.playPauseButtonSize(), 32);
}

void UiTest::controlBarAppSettings_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("toolButton");
    QTest::addColumn<int>("playPause");
    QTest::addColumn<int>("margin");
    QTest::newRow("range starts") << "8" << 8 << 8 << 8;
    QTest::newRow("range ends") << "128" << 128 << 128 << 128;
    QTest::newRow("below") << "7" << 26 << 32 << 7;
    QTest::newRow("above") << "129" << 26 << 32 << 129;
    QTest::newRow("negative") << "-20" << 26 << 32 << -20;
    QTest::newRow("not a number") << "abc" << 26 << 32 << 18;
    QTest::newRow("empty") << "" << 26 << 32 << 18;
    // Application settings: "default" is no number either.
    QTest::newRow("default") << "default" << 26 << 32 << 18;
}

// The three application-only settings of the bar: the button sizes with
// their ranges and fallbacks, the margin any integer (else 18, as built).
void UiTest::controlBarAppSettings()
{
    QFETCH(QString, value);
    QFETCH(int, toolButton);
    QFETCH(int, playPause);
    QFETCH(int, margin);
    resetSettings();
    const QStringList keys{"app.control_widget.tool_button_size", "app.control_widget.playpause_button_size",
                           "app.control_widget.xmargin"};
    QStringList shipped;
    for (const QString& key : keys) {
        shipped << config().value(key);
        config()[key] = value;
    }
    ControlWidget bar(nullptr);
    for (int i = 0; i < keys.size(); ++i)
        config()[keys[i]] = shipped[i];
    QCOMPARE(bar.toolButtonSize(), toolButton);
    QCOMPARE(bar.playPauseButtonSize(), playPause);
    QCOMPARE(bar.xMargin(), margin);
    QCOMPARE(bar.findChild<QPushButton*>("prefButton")->font().pixelSize(), toolButton);
    QCOMPARE(bar.findChild<QPushButton*>("playPauseButton")->font().pixelSize(), playPause);
}

void UiTest::controlBarPlacedAndHidden()
{
    resetSettings();
    config()["user.control_widget.show_timeout_seconds"] = "1";
    QVERIFY(config().updateUserConfigFile());
    // Nothing from an earlier test to resume.
    QFile::remove(MainWindow::basePath() + "/data/lastplay.txt");
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(900, 600);
    ControlWidget* bar = window.controlWidget();
    QWidget* picture = window.centralWidget();
    QTRY_COMPARE(bar->geometry(), QRect(1, picture->height() - 101, picture->width() - 2, 100));
    // A dock beside the picture narrows the bar with it: nothing is cut off.
    window.programDock()->setFloating(false);
    window.programDock()->show();
    QTRY_VERIFY(picture->width() < window.width() - 50);
    QTRY_COMPARE(bar->geometry(), QRect(1, picture->height() - 101, picture->width() - 2, 100));
    window.programDock()->hide();
    QTRY_COMPARE(bar->geometry(), QRect(1, picture->height() - 101, window.width() - 2, 100));
    // The pointer entering the window may have shown it already.
    bar->hide();

    movePointer(&window, QPoint(450, 300));
    QVERIFY(bar->isVisible());
    // Nothing plays: zero times, the seek slider at the start.
    QCOMPARE(bar->findChild<QLabel*>("elapsedLabel")->text(), QString("00:00:00.000"));
    QCOMPARE(bar->findChild<QLabel*>("durationLabel")->text(), QString("00:00:00.000"));
    QCOMPARE(bar->findChild<QSlider*>("statusSlider")->value(), 0);
    // The seek slider spans the bar less its margins.
    QCOMPARE(bar->findChild<QSlider*>("statusSlider")->width(), bar->width() - 2 * 18);

    // With the pointer on the bar it stays; one second after it leaves, it
    // hides, not sooner (seen hidden no earlier than that; a busy machine
    // only makes it later).
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(bar, &enter);
    QTest::qWait(1500);
    QVERIFY(bar->isVisible());
    // (The clock starts before the leave, so it counts no less than the
    // bar's timer.)
    QElapsedTimer sinceLeave;
    sinceLeave.start();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), 20000);
    // (A coarse timer may fire up to 5 % early.)
    QVERIFY2(sinceLeave.elapsed() >= 950, qPrintable(QString::number(sinceLeave.elapsed())));
}

void UiTest::controlBarDrivesThePlayer()
{
    resetSettings();
    // The bar stays up (and refreshes) for the whole test.
    config()["user.control_widget.show_timeout_seconds"] = "900";
    QVERIFY(config().updateUserConfigFile());
    const QString path = clip("bar-clip.mkv", 8);
    QVERIFY(!path.isEmpty());
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ControlWidget* bar = window.controlWidget();
    CorePlayer* player = window.player();
    auto* elapsed = bar->findChild<QLabel*>("elapsedLabel");
    auto* duration = bar->findChild<QLabel*>("durationLabel");
    auto* seek = bar->findChild<ControlWidgetSlider*>("statusSlider");
    auto* mute = bar->findChild<QPushButton*>("muteAudioButton");
    auto* playPause = bar->findChild<QPushButton*>("playPauseButton");
    IconFont& font = Application::instance()->iconFont();

    window.stopStartPlay("bar-clip", path);
    QTRY_VERIFY_WITH_TIMEOUT(player->currentPosition() >= 1, 5000);
    movePointer(&window, QPoint(100, 100));
    QVERIFY(bar->isVisible());
    double ratio = 0, length = 0, position = 0;
    player->getPlayPosition(ratio, length, position);
    QVERIFY2(length > 7.9 && length < 8.2, qPrintable(QString::number(length)));
    QTRY_COMPARE(duration->text(), ControlWidget::formatTime(length));
    QVERIFY(seek->isEnabled());
    const QString first = elapsed->text();
    QTRY_VERIFY_WITH_TIMEOUT(elapsed->text() > first, 2000);

    // A click at three quarters of the seek slider, beside the handle.
    QTest::mouseClick(seek, Qt::LeftButton, Qt::NoModifier, QPoint(seek->width() * 3 / 4, seek->height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(player->currentPosition() >= 5, 3000);
    QTRY_VERIFY(seek->value() >= 74);

    // The volume: a press on the groove away from the handle leaves it alone,
    // dragging the handle sets it as the handle goes.
    auto* volume = bar->findChild<ControlWidgetSlider*>("volumeSlider");
    ControlHelper::helperSetAudioVolume(50);
    QTRY_COMPARE(volume->value(), 50);
    const int y = volume->height() / 2;
    QTest::mouseClick(volume, Qt::LeftButton, Qt::NoModifier, QPoint(volume->width() / 10, y));
    QTest::qWait(300);
    QCOMPARE(player->getVolume(), 50);
    QTRY_COMPARE(volume->value(), 50);
    QTest::mousePress(volume, Qt::LeftButton, Qt::NoModifier, QPoint(volume->width() / 2, y));
    const QPoint to(volume->width() * 9 / 10, y);
    QMouseEvent drag(QEvent::MouseMove, to, volume->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(volume, &drag);
    QVERIFY2(player->getVolume() > 75, qPrintable(QString::number(player->getVolume())));
    QTest::mouseRelease(volume, Qt::LeftButton, Qt::NoModifier, to);
    QTest::qWait(300);
    QVERIFY(player->getVolume() > 75);

    // Mute and unmute; the glyph follows.
    QCOMPARE(mute->text(), QString(font["fa-volume-up"]));
    QTest::mouseClick(mute, Qt::LeftButton);
    QVERIFY(player->isMuted());
    QCOMPARE(mute->text(), QString(font["fa-volume-off"]));
    QTest::qWait(300); // a status refresh keeps it
    QCOMPARE(mute->text(), QString(font["fa-volume-off"]));
    QTest::mouseClick(mute, Qt::LeftButton);
    QVERIFY(!player->isMuted());
    QTRY_COMPARE(mute->text(), QString(font["fa-volume-up"]));

    // Pause from the bar: the glyph turns to play and the time stands still.
    QTest::mouseClick(playPause, Qt::LeftButton);
    QVERIFY(player->isPaused());
    QTRY_COMPARE(playPause->text(), QString(font["fa-play"]));
    const QString stopped = elapsed->text();
    QTest::qWait(400);
    QCOMPARE(elapsed->text(), stopped);
}

void UiTest::controlBarLiveStream_data()
{
    QTest::addColumn<QString>("minutes");
    QTest::newRow("timeshift") << "60";
    QTest::newRow("no timeshift") << "0";
}

void UiTest::controlBarLiveStream()
{
    QFETCH(QString, minutes);
    resetSettings();
    config()["user.timeshift.minutes"] = minutes;
    const QString ts = clip("bar-live.ts", 4);
    QVERIFY(!ts.isEmpty());
    UdpStreamSender sender;
    QString error;
    QVERIFY2(sender.start(ts, UdpStreamSender::freePort(), 30, &error), qPrintable(error));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ControlWidget* bar = window.controlWidget();
    window.stopStartPlay("live", sender.url());
    // A live stream is analysed for some seconds before it plays.
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->currentPosition() > 0, 15000);
    movePointer(&window, QPoint(200, 150));
    QVERIFY(bar->isVisible());
    QTRY_COMPARE(bar->findChild<QLabel*>("durationLabel")->text(), QString("live"));
    auto* seek = bar->findChild<QSlider*>("statusSlider");
    auto* toLive = bar->findChild<QPushButton*>("liveButton");
    QVERIFY(toLive);
    if (minutes == "0") {
        // Nothing to seek in.
        QVERIFY(!seek->isEnabled());
        QCOMPARE(seek->value(), 0);
        QVERIFY(!toLive->isVisible());
        return;
    }
    // Through the buffer: the slider spans it, the time says how far
    // behind live the picture is, and End goes back there.
    auto* elapsed = bar->findChild<QLabel*>("elapsedLabel");
    const QRegularExpression behindForm(QString::fromUtf8("^\u2212(\\d\\d):(\\d\\d):(\\d\\d)$"));
    auto behind = [&] {
        movePointer(&window, QPoint(200, 150));
        const QRegularExpressionMatch m = behindForm.match(elapsed->text());
        return m.hasMatch() ? m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt() : -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(seek->isEnabled() && toLive->isVisible(), 10000);
    QVERIFY2(behind() >= 0, qPrintable(elapsed->text()));
    QTest::keyClick(&window, Qt::Key_Space);
    QTRY_VERIFY(window.player()->isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(behind() >= 4, 15000);
    QTest::keyClick(&window, Qt::Key_Space);
    QTRY_VERIFY(!window.player()->isPaused());
    // Resumed where it was paused: still behind.
    QTest::qWait(500);
    QVERIFY2(behind() >= 3, qPrintable(elapsed->text()));
    QTest::keyClick(&window, Qt::Key_End);
    QTRY_VERIFY_WITH_TIMEOUT(behind() >= 0 && behind() <= 2, 10000);
    QVERIFY(seek->isEnabled());
}

void UiTest::recordKeyRecordsAndListsTheFile()
{
    resetSettings();
    QTemporaryDir folder;
    config()["user.record.path"] = folder.path();
    QCOMPARE(ControlHelperInternal::recordFolder(), folder.path());
    const QString path = clip("ui-record.mkv", 30);
    QVERIFY(!path.isEmpty());
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CorePlayer* player = window.player();
    QSignalSpy drawn(player, &CorePlayer::textDrawn);
    window.stopStartPlay("News: 24/7", path);
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Playing: News: 24/7"), 5000);

    QTest::keyClick(&window, Qt::Key_R);
    QTRY_VERIFY_WITH_TIMEOUT(player->isRecording(), 5000);
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY2(QRegularExpression("^News 24 7 \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.mkv$").match(files.first()).hasMatch(),
             qPrintable(files.first()));
    QTRY_VERIFY(drawnTexts(drawn).join('\n').contains("Recording into"));

    // The bar shows the mark and the time recorded (the pointer keeps it up).
    auto* mark = window.controlWidget()->findChild<QLabel*>("recordLabel");
    QVERIFY(mark);
    const QRegularExpression running(QString::fromUtf8("^\u25CF REC 00:0\\d:\\d\\d$"));
    QTRY_VERIFY_WITH_TIMEOUT((movePointer(&window, QPoint(200, 150)), mark->isVisible())
                                 && running.match(mark->text()).hasMatch() && !mark->text().endsWith("00:00:00"),
                             10000);

    // Another item asks first; "No" keeps the recording and what plays.
    auto* poll = new QTimer(&window);
    bool asked = false;
    connect(poll, &QTimer::timeout, [poll, &asked] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll->stop();
            asked = true;
            box->button(QMessageBox::No)->click();
        }
    });
    poll->start(20);
    window.stopStartPlay("other", clip("ui-a.mkv"));
    QVERIFY(asked);
    QCOMPARE(window.currentPlayURL(), path);
    QVERIFY(player->isRecording());

    QTRY_VERIFY_WITH_TIMEOUT(player->recordedSeconds() >= 3, 10000);
    QTest::keyClick(&window, Qt::Key_R);
    QTRY_VERIFY_WITH_TIMEOUT(!player->isRecording(), 5000);
    const QString recorded = folder.filePath(files.first());
    QTRY_VERIFY(drawnTexts(drawn).join('\n').contains("Recording saved:"));
    QTRY_VERIFY((movePointer(&window, QPoint(200, 150)), mark->isHidden()));
    // Listed under Local Files.
    const QModelIndex group = window.programDock()->programList()->groupIndex(ProgramListModel::LocalFiles);
    bool listed = false;
    for (int row = 0; row < group.model()->rowCount(group); ++row)
        listed = listed || group.model()->index(row, 0, group).data(ProgramListModel::UrlRole).toString() == recorded;
    QVERIFY(listed);
    bool ok = false;
    const QString duration = runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                                 "default=nw=1:nk=1", recorded}, &ok);
    QVERIFY2(ok && duration.toDouble() > 2.5, qPrintable(duration));
}

void UiTest::forcedStereoSetting_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("channels");
    QTest::newRow("unset") << "" << 2;
    QTest::newRow("default") << "default" << 2; // not read as 0
    QTest::newRow("off") << "0" << 0;
    QTest::newRow("on") << "1" << 2;
}

void UiTest::forcedStereoSetting()
{
    QFETCH(QString, user);
    QFETCH(int, channels);
    resetSettings();
    MainWindow window;
    // Set after the window's first reading, taken at the change signal.
    window.player()->setAudioPreferredChannels(-1);
    config()["user.audio.force_stereo_channels"] = user;
    QVERIFY(config().updateUserConfigFile());
    QCOMPARE(window.player()->audioPreferredChannels(), channels);
    resetSettings();
}

ZENTAVO_TEST_MAIN_IN_NEW_HOME(Application, UiTest)

#include "tst_ui.moc"

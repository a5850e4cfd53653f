// Opening things from the window, the empty window, the picture's context
// menu, the track menus and the list of keyboard shortcuts, in-process.

#include "application.h"
#include "controlwidget.h"
#include "emptywindowview.h"
#include "loopbackhttpserver.h"
#include "mainwindow.h"
#include "openaddress.h"
#include "prefdialog.h"
#include "programlist.h"
#include "shortcutlist.h"
#include "testmain.h"
#include "testmedia.h"
#include "trackmenu.h"
#include "windowcommands.h"

#include <QAction>
#include <QFileDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

ConfigFile& config()
{
    return Application::instance()->config();
}

QString clip(const QString& name, double seconds)
{
    return TestMedia::makeOrWarn(name, TestMedia::testPicture(160, 120, 25, seconds)
                                           + TestMedia::sineTone(440, 48000, seconds)
                                           + QStringList{"-c:v", "libx264", "-g", "10", "-c:a", "aac"});
}

QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

QAction* actionNamed(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Streams of a medium as the player would give them, and what was chosen.
class ListedTracks : public TrackSource
{
public:
    QList<TrackMenuEntry> audio;
    QList<TrackMenuEntry> subtitles;
    bool canLoad = false;
    QList<QPair<TrackKind, int>> chosen;

    QList<TrackMenuEntry> tracks(TrackKind kind) override
    {
        return kind == TrackKind::Audio ? audio : kind == TrackKind::Subtitle ? subtitles : QList<TrackMenuEntry>();
    }
    void selectTrack(TrackKind kind, int index) override { chosen << qMakePair(kind, index); }
    bool canLoadSubtitleFile() override { return canLoad; }
    void loadSubtitleFile(const QString&) override {}
};

bool emptyViewShown(MainWindow& window)
{
    return window.windowCommands()->emptyView()->isVisible();
}

} // namespace

class FirstRunTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void addressKinds_data();
    void addressKinds();
    void addressHistoryKeepsNoCredentials();
    void fileDialogFiltersFollowTheSuffixes();
    void recentItemsNewestFirst();
    void shortcutListShowsTheCurrentKeyAndSearches();
    void trackMenus();
    void trackMenusAskThePlayer();
    void emptyWindowUntilSomethingPlays();
    void contextMenuShowsKeysAndRecent();
    void openFileDialogPlaysTheFirstPick();
    void openAddressLoadsListOrPlays();
};

void FirstRunTest::init()
{
    config().clearUserConfig();
    QVERIFY(config().updateUserConfigFile());
    // Nothing of an earlier case starts by itself.
    QFile::remove(MainWindow::basePath() + "/data/lastplay.txt");
}

void FirstRunTest::addressKinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::newRow("m3u") << "http://127.0.0.1:8080/lists/tv.m3u" << int(OpenAddress::ChannelList);
    QTest::newRow("m3u8 upper case") << "https://127.0.0.1/a/B.M3U8" << int(OpenAddress::ChannelList);
    QTest::newRow("provider") << "http://127.0.0.1/get.php?username=u&password=p&type=m3u_plus&output=ts"
                              << int(OpenAddress::ChannelList);
    QTest::newRow("provider other type") << "http://127.0.0.1/get.php?type=enigma2" << int(OpenAddress::Play);
    QTest::newRow("list with header") << "http://127.0.0.1/tv.m3u|User-Agent=Box%201.0"
                                      << int(OpenAddress::ChannelList);
    QTest::newRow("stream with header") << "http://127.0.0.1/live.ts|User-Agent=a.m3u" << int(OpenAddress::Play);
    QTest::newRow("query names m3u") << "http://127.0.0.1/play?f=x.m3u" << int(OpenAddress::Play);
    QTest::newRow("udp") << "udp://127.0.0.1:1234" << int(OpenAddress::Play);
    QTest::newRow("rtsp m3u") << "rtsp://127.0.0.1/x.m3u" << int(OpenAddress::Play);
    QTest::newRow("local path") << "/tmp/a.mkv" << int(OpenAddress::Local);
    QTest::newRow("file url") << "file:///tmp/a.m3u" << int(OpenAddress::Local);
    QTest::newRow("other scheme") << "ftp://127.0.0.1/a.ts" << int(OpenAddress::Invalid);
    QTest::newRow("blank") << "   " << int(OpenAddress::Invalid);
}

void FirstRunTest::addressKinds()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QCOMPARE(int(OpenAddress::classify(text)), kind);
}

void FirstRunTest::addressHistoryKeepsNoCredentials()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data/addresses.txt");
    {
        AddressHistory history(path);
        // A path that only looks like a provider's is kept.
        QVERIFY(history.add("http://127.0.0.1/live/news.ts"));
        for (int i = 0; i < 12; ++i)
            QVERIFY(history.add(QString("http://127.0.0.1/%1.ts").arg(i)));
        // Again: moves to the top, not twice in the list.
        QVERIFY(history.add("http://127.0.0.1/5.ts"));
        QVERIFY(!history.add("http://127.0.0.1/get.php?username=u&password=hunter2&type=m3u_plus"));
        QVERIFY(!history.add("http://user:hunter2@127.0.0.1/live.ts"));
        QVERIFY(!history.add("http://127.0.0.1/live.ts?token=hunter2"));
        QVERIFY(!history.add("http://127.0.0.1:8080/live/user/hunter2/1001.ts"));
        QVERIFY(!history.add("http://127.0.0.1:8080/series/user/hunter2/77.mkv"));
        QVERIFY(!history.add("http://127.0.0.1/a.ts|Authorization=Bearer hunter2"));
        QVERIFY(!history.add("http://127.0.0.1/movie/alice/hunter2/201.mkv"));
        QCOMPARE(history.entries().size(), AddressHistory::kLimit);
        QCOMPARE(history.entries().first(), QString("http://127.0.0.1/5.ts"));
        QCOMPARE(history.entries().at(1), QString("http://127.0.0.1/11.ts"));
        QCOMPARE(history.entries().count("http://127.0.0.1/5.ts"), 1);
        QVERIFY(!history.entries().contains("http://127.0.0.1/0.ts"));
    }
    AddressHistory reread(path);
    QCOMPARE(reread.entries().first(), QString("http://127.0.0.1/5.ts"));
    QCOMPARE(reread.entries().size(), AddressHistory::kLimit);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("hunter2"));
}

void FirstRunTest::fileDialogFiltersFollowTheSuffixes()
{
    const QStringList filters = WindowCommands::fileDialogFilters();
    QVERIFY(filters.first().contains("*.mkv"));
    QVERIFY(filters.first().contains("*.m3u"));
    QVERIFY(filters.first().contains("*.iso"));
    QVERIFY(WindowCommands::channelListFilter().contains("*.m3u8"));
    QVERIFY(!WindowCommands::channelListFilter().contains("*.mkv"));
    // The one list of suffixes: a suffix added there is offered here.
    const QString before = config().value("app.localfileslist.suffix");
    config()["app.localfileslist.suffix"] = "mkv,zvx";
    const QString changed = WindowCommands::fileDialogFilters().first();
    config()["app.localfileslist.suffix"] = before;
    QVERIFY(changed.contains("*.zvx"));
    QVERIFY(!changed.contains("*.mp4"));
}

void FirstRunTest::recentItemsNewestFirst()
{
    QList<ProgramListItem> history;
    for (int i = 0; i < 14; ++i)
        history << ProgramListItem{QString("n%1").arg(i), QString("/m/%1.mkv").arg(i), QString(), QString()};
    // The same address under another name counts once.
    history << ProgramListItem{"again", "/m/12.mkv", QString(), QString()};
    const QList<ProgramListItem> recent = WindowCommands::recentItems(history);
    QStringList names;
    for (const ProgramListItem& item : recent)
        names << item.name;
    QCOMPARE(names, QStringList({"again", "n13", "n11", "n10", "n9", "n8", "n7", "n6", "n5", "n4"}));
    QVERIFY(WindowCommands::recentItems({}).isEmpty());
}

void FirstRunTest::shortcutListShowsTheCurrentKeyAndSearches()
{
    const QString playPause = PrefDialog::getShortcutDescript("shortcut.play_pause_toggle");
    auto keyOf = [](const QList<ShortcutListDialog::Row>& rows, const QString& command) {
        for (const auto& row : rows) {
            if (row.command == command)
                return row.key;
        }
        return QString("(missing)");
    };
    QCOMPARE(keyOf(ShortcutListDialog::rows(), playPause), QString("Space"));
    QCOMPARE(keyOf(ShortcutListDialog::rows(), "Open File…"), QString("Ctrl+O"));

    MainWindow window;
    ShortcutListDialog dialog(&window);
    dialog.show();
    config()["user.shortcut.play_pause_toggle"] = "Ctrl+K";
    QVERIFY(config().updateUserConfigFile());
    QCOMPARE(keyOf(ShortcutListDialog::rows(), playPause), QString("Ctrl+K"));
    // Every bindable command is listed.
    QVERIFY(dialog.table()->rowCount() >= MainWindow::shortcutCommandKeys().size());

    dialog.searchLine()->setText("ctrl+k");
    QCOMPARE(dialog.table()->rowCount(), 1);
    QCOMPARE(dialog.table()->item(0, 0)->text(), playPause);
    dialog.searchLine()->setText("PLAY/PAUSE");
    QCOMPARE(dialog.table()->rowCount(), 1);
    QCOMPARE(dialog.table()->item(0, 1)->text(), QString("Ctrl+K"));
    dialog.searchLine()->setText("no such command");
    QCOMPARE(dialog.table()->rowCount(), 0);

    // The control bar's tooltip names the changed key too.
    auto* button = window.controlWidget()->findChild<QPushButton*>("playPauseButton");
    QVERIFY(button->toolTip().contains("Ctrl+K"));
}

void FirstRunTest::trackMenus()
{
    ListedTracks tracks;
    tracks.audio = {{1, "1 — English, AAC stereo", false}, {2, "2 — German (Commentary), AC-3 5.1", true}};
    tracks.subtitles = {{3, "3 — French, SRT", false}, {4, "4 — Spanish, SRT", false}};

    QMenu audio;
    TrackMenu::fill(&audio, TrackKind::Audio, &tracks, nullptr);
    QCOMPARE(actionTexts(&audio), QStringList({"1 — English, AAC stereo", "2 — German (Commentary), AC-3 5.1"}));
    QVERIFY(!audio.actions().at(0)->isChecked());
    QVERIFY(audio.actions().at(1)->isChecked());
    audio.actions().at(0)->trigger();
    QCOMPARE(tracks.chosen.value(0), qMakePair(TrackKind::Audio, 1));
    QVERIFY(audio.actions().at(0)->isChecked());
    QVERIFY(!audio.actions().at(1)->isChecked());

    // Subtitles: none on, so "Off" is checked; Off selects -1.
    MainWindow window;
    window.windowCommands()->setTrackSource(&tracks);
    window.controlWidget()->setTrackSource(&tracks);
    QMenu* context = window.windowCommands()->trackMenu(TrackKind::Subtitle);
    Q_EMIT context->aboutToShow();
    const QStringList expected{"3 — French, SRT", "4 — Spanish, SRT", "Off", "Load subtitle file…"};
    QCOMPARE(actionTexts(context), expected);
    QAction* off = actionNamed(context, "Off");
    QVERIFY(off->isChecked());
    QVERIFY(!actionNamed(context, "Load subtitle file…")->isEnabled());
    off->trigger();
    QCOMPARE(tracks.chosen.value(1), qMakePair(TrackKind::Subtitle, -1));

    // The control bar's subtitle button lists the same, then the online search.
    tracks.subtitles[1].checked = true;
    tracks.canLoad = true;
    QMetaObject::invokeMethod(window.controlWidget(), "onSubtitleButtonClicked");
    QMenu* bar = window.controlWidget()->subtitleMenu();
    QCOMPARE(bar->objectName(), QString("subtitleMenu"));
    QCOMPARE(actionTexts(bar), expected + QStringList{"Search subtitles online"});
    QVERIFY(actionNamed(bar, "4 — Spanish, SRT")->isChecked());
    QVERIFY(!actionNamed(bar, "Off")->isChecked());
    QVERIFY(actionNamed(bar, "Load subtitle file…")->isEnabled());
    QVERIFY(!actionNamed(bar, "Search subtitles online")->isEnabled());
    bar->hide();

    // Without a source the menus say there is nothing, and load nothing.
    window.windowCommands()->setTrackSource(nullptr);
    QMenu* video = window.windowCommands()->trackMenu(TrackKind::Video);
    Q_EMIT video->aboutToShow();
    QCOMPARE(actionTexts(video), QStringList({"(none)"}));
    QVERIFY(!video->actions().first()->isEnabled());
}

// The window's menus list the streams of the medium playing, and a choice
// switches the player's stream.
void FirstRunTest::trackMenusAskThePlayer()
{
    const QString cues = TestMedia::writeOnce("firstrun-tracks.srt", "1\n00:00:00,500 --> 00:00:20,000\nWords\n");
    QVERIFY(!cues.isEmpty());
    const QString path = TestMedia::makeOrWarn(
        "firstrun-tracks.mkv",
        TestMedia::testPicture(160, 120, 25, 20) + TestMedia::sineTone(440, 48000, 20)
            + TestMedia::sineTone(880, 48000, 20)
            + QStringList{"-i", cues, "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-c:v", "libx264",
                          "-g", "25", "-c:a", "aac", "-c:s", "srt", "-metadata:s:a:0", "language=eng",
                          "-metadata:s:a:1", "language=deu", "-metadata:s:a:1", "title=Commentary",
                          "-metadata:s:s:0", "language=fra"});
    QVERIFY(!path.isEmpty());
    MainWindow window;
    window.setPlayNextAtEnd(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy opened(window.player(), &CorePlayer::opened);
    window.stopStartPlay("tracks", path);
    QVERIFY(opened.wait(10000));

    QMenu* audio = window.windowCommands()->trackMenu(TrackKind::Audio);
    QTRY_VERIFY_WITH_TIMEOUT((Q_EMIT audio->aboutToShow(), actionTexts(audio).size() == 2), 5000);
    const QStringList labels = actionTexts(audio);
    QVERIFY2(labels.at(0).contains("English") && labels.at(1).contains("German (Commentary)"),
             qPrintable(labels.join(" | ")));
    QVERIFY(audio->actions().at(0)->isChecked());
    audio->actions().at(1)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->tracks(AVMEDIA_TYPE_AUDIO).value(1).current, 5000);
    Q_EMIT audio->aboutToShow();
    QVERIFY(audio->actions().at(1)->isChecked());

    // Subtitles: the stream by its language, Off turns it off, and a file
    // can be loaded over the picture.
    QMenu* subtitles = window.windowCommands()->trackMenu(TrackKind::Subtitle);
    Q_EMIT subtitles->aboutToShow();
    QVERIFY2(actionTexts(subtitles).first().contains("French"), qPrintable(actionTexts(subtitles).join(" | ")));
    QVERIFY(actionNamed(subtitles, "Load subtitle file…")->isEnabled());
    actionNamed(subtitles, "Off")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window.player()->tracks(AVMEDIA_TYPE_SUBTITLE).value(0).current, 5000);
    Q_EMIT subtitles->aboutToShow();
    QVERIFY(actionNamed(subtitles, "Off")->isChecked());
}

void FirstRunTest::emptyWindowUntilSomethingPlays()
{
    const QString path = clip("firstrun-short.mkv", 1.5);
    QVERIFY(!path.isEmpty());
    MainWindow window;
    window.setPlayNextAtEnd(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    EmptyWindowView* view = window.windowCommands()->emptyView();
    QTRY_VERIFY(emptyViewShown(window));
    QCOMPARE(view->geometry(), window.player()->rect());
    QCOMPARE(view->openFileButton()->text(), QString("Open File"));
    QCOMPARE(view->openAddressButton()->text(), QString("Open Address"));
    QCOMPARE(view->addChannelListButton()->text(), QString("Add Channel List"));
    QVERIFY(view->hintLabel()->text().contains("F1"));

    QSignalSpy finished(window.player(), &CorePlayer::playFinished);
    window.stopStartPlay("short", path);
    QVERIFY(!emptyViewShown(window));
    // Played to the end with nothing after it: back again.
    QVERIFY(finished.wait(15000));
    QTRY_VERIFY_WITH_TIMEOUT(emptyViewShown(window), 5000);

    // A failed open leaves it shown.
    window.stopStartPlay("missing", TestMedia::folder() + "/firstrun-not-there.mkv");
    QTRY_VERIFY_WITH_TIMEOUT(emptyViewShown(window), 10000);
}

void FirstRunTest::contextMenuShowsKeysAndRecent()
{
    const QString path = clip("firstrun-recent.mkv", 6);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WindowCommands* commands = window.windowCommands();
    QMenu* menu = commands->contextMenu();
    const QStringList texts = actionTexts(menu);
    for (const char* entry : {"Open File…", "Open Address…", "Open Folder…", "Recent", "Play/Pause", "Audio track",
                              "Subtitle track", "Video track", "Aspect ratio", "Full screen", "Screenshot",
                              "Programme list", "Keyboard shortcuts", "Preferences…", "Quit"})
        QVERIFY2(texts.contains(entry), entry);
    QCOMPARE(actionNamed(menu, "Play/Pause")->shortcut(), QKeySequence("Space"));
    QCOMPARE(actionNamed(menu, "Open Address…")->shortcut(), QKeySequence("Ctrl+L"));
    QCOMPARE(actionNamed(menu, "Keyboard shortcuts")->shortcuts(), QList<QKeySequence>({QKeySequence("F1"), QKeySequence("?")}));
    // The open keys are live on the window.
    QVERIFY(window.actions().contains(commands->openFileAction()));
    QVERIFY(window.actions().contains(commands->shortcutListAction()));
    config()["user.shortcut.fullscreen_toggle"] = "Ctrl+F";
    QVERIFY(config().updateUserConfigFile());
    QCOMPARE(actionNamed(menu, "Full screen")->shortcut(), QKeySequence("Ctrl+F"));

    // F1 opens the list (the keys of actions need the active window).
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());
    QTest::keyClick(&window, Qt::Key_F1);
    QTRY_VERIFY(commands->shortcutListDialog() && commands->shortcutListDialog()->isVisible());
    commands->shortcutListDialog()->close();

    // What played shows first under Recent, and plays from there.
    QSignalSpy opened(window.player(), &CorePlayer::opened);
    window.stopStartPlay("recent clip", path);
    QVERIFY(opened.wait(10000));
    window.stopPlay();
    QMenu* recent = commands->recentMenu();
    Q_EMIT recent->aboutToShow();
    QCOMPARE(recent->actions().first()->text(), QString("recent clip"));
    QTRY_VERIFY(emptyViewShown(window));
    recent->actions().first()->trigger();
    QVERIFY(opened.wait(10000));
    QCOMPARE(opened.last().at(0).toString(), path);
    QVERIFY(!emptyViewShown(window));
}

void FirstRunTest::openFileDialogPlaysTheFirstPick()
{
    const QString first = clip("firstrun-pick-a.mkv", 6);
    const QString second = clip("firstrun-pick-b.mkv", 6);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy opened(window.player(), &CorePlayer::opened);
    // The dialog is answered as a user would: both files picked.
    bool answered = false;
    QTimer::singleShot(200, this, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QVERIFY(dialog->nameFilters().first().contains("*.mkv"));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        dialog->setDirectory(QFileInfo(first).absolutePath());
        auto* line = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(line);
        line->setText(QString("\"%1\" \"%2\"").arg(QFileInfo(first).fileName(), QFileInfo(second).fileName()));
        answered = true;
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(answered);
    QVERIFY(opened.wait(10000));
    QCOMPARE(opened.last().at(0).toString(), first);
    // Both joined Local Files.
    QStringList local;
    for (const ProgramListItem& item : window.programDock()->programList()->programLists().localFiles())
        local << item.url;
    QVERIFY(local.contains(first));
    QVERIFY(local.contains(second));
}

void FirstRunTest::openAddressLoadsListOrPlays()
{
    const QString stream = clip("firstrun-stream.ts", 6);
    LoopbackHttpServer media(stream);
    const QString streamUrl = media.start();
    QVERIFY(!streamUrl.isEmpty());
    QTemporaryDir dir;
    const QString listPath = dir.filePath("tv.m3u");
    {
        QFile list(listPath);
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(QString("#EXTM3U\n#EXTINF:-1,Loopback One\n%1\n#EXTINF:-1,Loopback Two\n%1?two\n")
                       .arg(streamUrl)
                       .toUtf8());
    }
    LoopbackHttpServer listServer(listPath);
    const QString listUrl = listServer.start();
    QVERIFY(listUrl.endsWith(".m3u"));

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy opened(window.player(), &CorePlayer::opened);
    WindowCommands* commands = window.windowCommands();

    commands->openAddress(listUrl);
    ProgramList* list = window.programDock()->programList();
    QTRY_COMPARE_WITH_TIMEOUT(list->programLists().iptvChannels().size(), 2, 10000);
    QCOMPARE(list->programLists().iptvChannels().first().name, QString("Loopback One"));
    QVERIFY(window.programDock()->isVisible());
    QVERIFY(opened.wait(10000));
    QCOMPARE(opened.last().at(0).toString(), streamUrl);

    window.stopPlay();
    commands->openAddress(streamUrl + "?direct");
    QVERIFY(opened.wait(10000));
    QCOMPARE(opened.last().at(0).toString(), streamUrl + "?direct");
    // Both remembered for the dialog, newest first.
    QCOMPARE(AddressHistory(AddressHistory::defaultFilePath()).entries().mid(0, 2),
             QStringList({streamUrl + "?direct", listUrl}));
}

ZENTAVO_TEST_MAIN_IN_NEW_HOME(Application, FirstRunTest)

#include "tst_firstrun.moc"

#include "application.h"
#include "controlhelper.h"
#include "controlwidget.h"
#include "coreplayer.h"
#include "guidefixture.h"
#include "channelbanner.h"
#include "guidetext.h"
#include "guidewindow.h"
#include "guidewindow_grid.h"
#include "loopbackhttpserver.h"
#include "mainwindow.h"
#include "programdock.h"
#include "programlist.h"
#include "screentext.h"
#include "sinkrecorder.h"
#include "testenvironment.h"
#include "testmedia.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

using GuideFixture::key;

namespace {

// The present of every test, on a whole minute so that times read alike.
qint64 presentMinute()
{
    return QDateTime::currentSecsSinceEpoch() / 60 * 60;
}

// "alpha" is a third into its programme, "beta" has a long one, "gamma"
// has an archive of two days and a programme of yesterday; "delta" has
// no programmes at all.
QList<GuideFixture::Programme> guideAround(qint64 now)
{
    return {
        {"alpha", now - 1200, now + 2400, "Morning News", "Headlines from around the world."},
        {"alpha", now + 2400, now + 6000, "Quiz Hour", "Six players, one winner."},
        {"beta", now - 3600, now + 10800, "Cooking Show", "Bread, slowly."},
        {"gamma", now - 86400, now - 86400 + 3600, "Yesterday Film", "Shown yesterday."},
        {"gamma", now - 600, now + 3000, "Gardening", ""},
    };
}

ProgramListItem channel(const QString& name, const QString& url, const QString& group, int catchupDays = 0)
{
    ProgramListItem item;
    item.name = name;
    item.url = url;
    item.group = group;
    item.tvgId = name.toLower();
    item.catchupDays = catchupDays;
    if (catchupDays > 0)
        item.catchupMode = QStringLiteral("default");
    return item;
}

QList<ProgramListItem> channels(const QString& url = QStringLiteral("http://127.0.0.1:1/none"))
{
    return {channel("Alpha", url + "?a", "News"), channel("Beta", url + "?b", "Food"),
            channel("Gamma", url + "?g", "News", 2), channel("Delta", url + "?d", "Food")};
}

EpgProgramme programme(qint64 start, qint64 stop, const QString& title)
{
    EpgProgramme p;
    p.start = start;
    p.stop = stop;
    p.title = title;
    return p;
}

// The window as the screen shows it.
QImage screenOf(QWidget* widget)
{
    return QGuiApplication::primaryScreen()->grabWindow(widget->window()->winId()).toImage();
}

QModelIndex channelIndex(ProgramList& list, const QString& name)
{
    const QModelIndexList found = list.programModel()->match(list.groupIndex(ProgramListModel::Iptv),
                                                             Qt::DisplayRole, name, 1,
                                                             Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

QStringList drawnTexts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& call : spy) {
        QStringList lines;
        for (const QStringList& row : call.at(0).value<QList<QStringList>>())
            lines << row.value(1);
        texts << lines.join('\n');
    }
    return texts;
}

// A time of the control bar ("hh:mm:ss.mmm") in seconds; -1 for anything else.
double barSeconds(const QString& text)
{
    const QTime time = QTime::fromString(text, QStringLiteral("hh:mm:ss.zzz"));
    return time.isValid() ? time.msecsSinceStartOfDay() / 1000.0 : -1;
}

QString guideChannelFile(QString* error)
{
    return TestMedia::make("guide-channel.mkv",
                           TestMedia::testPicture(320, 240, 25, 6) + TestMedia::sineTone(440, 48000, 6)
                               + QStringList{"-c:v", "libx264", "-g", "10", "-c:a", "aac"},
                           error);
}

} // namespace

class GuideViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dockRowsShowNowAndProgress();
    void guideWindowLaysProgrammesOutInTime();
    void guideWindowMovesAndChooses();
    void guideWindowFollowsGroupAndFilter();
    void playingAndInformationCarryTheProgramme();
    void catchupPlaysTheArchiveAndKeepsItOutOfTheLists();
    void catchupBarSpansTheProgramme_data();
    void catchupBarSpansTheProgramme();
};

void GuideViewsTest::dockRowsShowNowAndProgress()
{
    QString why;
    ZENTAVO_REQUIRE(ScreenText::available(&why), why);
    QTemporaryDir dir;
    const qint64 now = presentMinute();
    QVERIFY(GuideFixture::import(dir.filePath("guide.sqlite"), guideAround(now), now));
    EpgService service(dir.filePath("guide.sqlite"));
    service.setClock([now] { return now; });

    ProgramList list(nullptr, dir.filePath("data"));
    list.replaceIPTVChannels(channels());
    list.setEpgService(&service);
    QSignalSpy answered(&service, &EpgService::nowNextChanged);
    list.resize(520, 400);
    list.expandAll();
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // One request for the rows that show, all of them in it.
    QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty(), 10000);
    QStringList keys = answered.first().first().toStringList();
    keys.sort();
    QCOMPARE(keys, QStringList({key("alpha"), key("beta"), key("delta"), key("gamma")}));
    QTest::qWait(200);
    QCOMPARE(answered.count(), 1);

    const QImage shot = screenOf(&list);
    const QPoint origin = list.viewport()->mapTo(&list, QPoint(0, 0));
    const auto rowRect = [&](const QString& name) {
        return list.visualRect(channelIndex(list, name)).translated(origin);
    };
    const QRect alpha = rowRect("Alpha");
    QVERIFY(alpha.isValid());
    QVERIFY2(!ScreenText::find(shot, alpha.adjusted(0, -2, 0, 2), "Morning News").isEmpty(), "no title on Alpha");
    QVERIFY(!ScreenText::find(shot, rowRect("Beta").adjusted(0, -2, 0, 2), "Cooking Show").isEmpty());
    QVERIFY(ScreenText::find(shot, rowRect("Delta").adjusted(0, -2, 0, 2), "Cooking Show").isEmpty());

    // The bar at the foot of Alpha's row is filled a third of the way
    // (20 of 60 minutes); Beta's a quarter (60 of 240).
    const QColor fill = list.palette().color(QPalette::Text);
    const auto filledShare = [&](const QRect& row) {
        const int y = row.bottom() - 1;
        int first = -1, filled = 0;
        for (int x = row.left(); x <= row.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const bool isFill = qAbs(c.red() - fill.red()) < 24 && qAbs(c.green() - fill.green()) < 24
                && qAbs(c.blue() - fill.blue()) < 24;
            if (isFill) {
                filled++;
                if (first < 0)
                    first = x;
            }
        }
        return qMakePair(filled, first);
    };
    const auto alphaFill = filledShare(alpha);
    const auto betaFill = filledShare(rowRect("Beta"));
    QVERIFY2(alphaFill.first > 10, "no bar under Alpha");
    QVERIFY(betaFill.first > 5);
    // Same track length on both rows: the fills stand as 1/3 to 1/4.
    const double ratio = double(alphaFill.first) / betaFill.first;
    QVERIFY2(ratio > 1.15 && ratio < 1.55, qPrintable(QString::number(ratio)));
    QCOMPARE(filledShare(rowRect("Delta")).first, 0);

    // The tooltip gives now and next with their times.
    const QRect alphaInView = list.visualRect(channelIndex(list, "Alpha"));
    QHelpEvent help(QEvent::ToolTip, alphaInView.center(), list.viewport()->mapToGlobal(alphaInView.center()));
    QApplication::sendEvent(list.viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    const QString tip = QToolTip::text();
    const auto clock = [](qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs).toString("HH:mm"); };
    QVERIFY2(tip.contains(QString("Now: %1\u2013%2 Morning News").arg(clock(now - 1200), clock(now + 2400))),
             qPrintable(tip));
    QVERIFY2(tip.contains(QString("Next: %1\u2013%2 Quiz Hour").arg(clock(now + 2400), clock(now + 6000))),
             qPrintable(tip));
    QToolTip::hideText();
}

void GuideViewsTest::guideWindowLaysProgrammesOutInTime()
{
    QString why;
    ZENTAVO_REQUIRE(ScreenText::available(&why), why);
    QTemporaryDir dir;
    const qint64 now = presentMinute();
    QVERIFY(GuideFixture::import(dir.filePath("guide.sqlite"), guideAround(now), now));
    EpgService service(dir.filePath("guide.sqlite"));
    service.setClock([now] { return now; });
    ProgramListFiles lists(dir.filePath("data"));
    lists.setIptvChannels(channels());

    GuideWindow window(lists, &service);
    window.resize(1100, 500);
    window.showGuide();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    GuideGrid* grid = window.grid();
    QCOMPARE(grid->rows(), QVector<int>({0, 1, 2, 3}));
    // Opened at the present, the programme on now of the first channel
    // selected and described below.
    QTRY_COMPARE_WITH_TIMEOUT(window.descriptionLabel()->text(),
                              GuideText::titleAndTimes(programme(now - 1200, now + 2400, "Morning News"))
                                  + "\nHeadlines from around the world.",
                              10000);
    const int nowX = grid->xOf(now);
    QVERIFY(nowX > grid->nameWidth() && nowX < grid->viewport()->width() / 2);
    QTest::qWait(100);

    const QImage shot = screenOf(&window);
    const QPoint origin = grid->viewport()->mapTo(&window, QPoint(0, 0));
    const auto rowArea = [&](int row) {
        const int top = grid->headerHeight() + row * grid->rowHeight();
        return QRect(origin.x(), origin.y() + top + 1, grid->viewport()->width(), grid->rowHeight() - 2);
    };
    // Each title stands where its programme starts (or at the left edge
    // of the cells when it started before them).
    struct Expect {
        int row;
        const char* title;
        qint64 start;
    };
    for (const Expect& e : {Expect{0, "Quiz Hour", now + 2400}, Expect{1, "Cooking Show", now - 3600}}) {
        const int expected = origin.x() + qMax(grid->xOf(e.start), grid->nameWidth()) + 5;
        // Read from just before where it is expected (the selected cell's
        // colour beside it puts the OCR off).
        QRect area = rowArea(e.row);
        area.setLeft(qMax(origin.x() + grid->nameWidth(), expected - 4));
        area.setRight(expected + 260);
        // Nor may the red line at the present time stand in it.
        if (origin.x() + nowX > expected)
            area.setRight(qMin(area.right(), origin.x() + nowX - 3));
        const QRect box = ScreenText::find(shot, area, e.title);
        QVERIFY2(!box.isEmpty(), e.title);
        QVERIFY2(qAbs(box.left() - expected) < 16,
                 qPrintable(QString("%1 at %2, expected %3").arg(e.title).arg(box.left()).arg(expected)));
    }
    QVERIFY(ScreenText::find(shot, rowArea(3), "Cooking Show").isEmpty());

    // The line at the present time, red, through the grid.
    const QColor line = shot.pixelColor(origin.x() + nowX, origin.y() + rowArea(3).bottom() - origin.y() - 4);
    QVERIFY2(line.red() > 180 && line.green() < 100 && line.blue() < 100, qPrintable(line.name()));
}

void GuideViewsTest::guideWindowMovesAndChooses()
{
    QTemporaryDir dir;
    const qint64 now = presentMinute();
    QVERIFY(GuideFixture::import(dir.filePath("guide.sqlite"), guideAround(now), now));
    EpgService service(dir.filePath("guide.sqlite"));
    service.setClock([now] { return now; });
    ProgramListFiles lists(dir.filePath("data"));
    lists.setIptvChannels(channels());
    GuideWindow window(lists, &service);
    window.resize(1100, 500);
    window.showGuide();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    GuideGrid* grid = window.grid();
    const auto selectedTitle = [grid] {
        EpgProgramme p;
        return grid->selectedProgramme(&p) ? p.title : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(selectedTitle(), QString("Morning News"), 10000);

    struct Step {
        Qt::Key key;
        const char* title;
        int row;
    };
    // Right and left go from programme to programme, up and down keep the time.
    for (const Step& s : {Step{Qt::Key_Right, "Quiz Hour", 0}, Step{Qt::Key_Left, "Morning News", 0},
                          Step{Qt::Key_Down, "Cooking Show", 1}, Step{Qt::Key_Down, "Gardening", 2},
                          Step{Qt::Key_Down, "", 3}, Step{Qt::Key_Up, "Gardening", 2}}) {
        QTest::keyClick(grid, s.key);
        QTRY_COMPARE_WITH_TIMEOUT(selectedTitle(), QString(s.title), 5000);
        QCOMPARE(grid->selectedRow(), s.row);
    }
    QVERIFY(window.descriptionLabel()->text().startsWith("Gardening, "));

    // The wheel moves through time with Shift, down the channels without.
    const int across = grid->horizontalScrollBar()->value();
    QWheelEvent sideways(QPointF(300, 100), grid->viewport()->mapToGlobal(QPoint(300, 100)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &sideways);
    QVERIFY(grid->horizontalScrollBar()->value() > across);

    // Return on a channel's programme of now plays the channel ...
    QSignalSpy chosen(&window, &GuideWindow::channelChosen);
    QSignalSpy catchup(&window, &GuideWindow::catchupChosen);
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().first().toInt(), 2);
    // ... a programme of yesterday in its archive asks for catch-up ...
    grid->selectTime(now - 86400 + 600);
    QTRY_COMPARE_WITH_TIMEOUT(selectedTitle(), QString("Yesterday Film"), 5000);
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(catchup.count(), 1);
    QCOMPARE(catchup.first().at(0).toInt(), 2);
    QCOMPARE(catchup.first().at(1).value<EpgProgramme>().title, QString("Yesterday Film"));
    // ... and a double click on a row of a channel without an archive plays it.
    grid->scrollToNow();
    const QPoint betaCell(grid->xOf(now) + 20, grid->headerHeight() + 1 * grid->rowHeight() + grid->rowHeight() / 2);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, betaCell);
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(chosen.last().first().toInt(), 1);
    QCOMPARE(catchup.count(), 1);
}

void GuideViewsTest::guideWindowFollowsGroupAndFilter()
{
    QTemporaryDir dir;
    EpgService service(dir.filePath("guide.sqlite"));
    ProgramListFiles lists(dir.filePath("data"));
    lists.setIptvChannels(channels());
    GuideWindow window(lists, &service);
    window.showGuide("a"); // the dock's filter
    QCOMPARE(window.filterLine()->text(), QString("a"));
    struct Case {
        QString group;
        QString filter;
        QVector<int> rows;
    };
    const QList<Case> cases{{"", "a", {0, 1, 2, 3}},     {"", "ET", {1}},   {"News", "", {0, 2}},
                            {"Food", "", {1, 3}},        {"Food", "del", {3}}, {"News", "zzz", {}}};
    for (const Case& c : cases) {
        window.groupBox()->setCurrentIndex(c.group.isEmpty() ? 0 : window.groupBox()->findText(c.group));
        window.filterLine()->setText(c.filter);
        QCOMPARE(window.grid()->rows(), c.rows);
    }
    QCOMPARE(window.groupBox()->count(), 3);
}

void GuideViewsTest::playingAndInformationCarryTheProgramme()
{
    ZENTAVO_REQUIRE_SINK();
    const qint64 now = presentMinute();
    QDir().mkpath(QFileInfo(MainWindow::guideDatabasePath()).path());
    QVERIFY(GuideFixture::import(MainWindow::guideDatabasePath(), guideAround(now), now));
    QString error;
    const QString path = TestMedia::make(
        "guide-channel.mkv",
        TestMedia::testPicture(320, 240, 25, 6) + TestMedia::sineTone(440, 48000, 6)
            + QStringList{"-c:v", "libx264", "-g", "10", "-c:a", "aac"},
        &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));

    MainWindow window;
    ProgramListItem alpha = channels().first();
    alpha.url = path;
    window.programDock()->programList()->replaceIPTVChannels({alpha});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy drawn(window.player(), &CorePlayer::textDrawn);
    window.stopStartPlay("Alpha", path);
    const QString playing = QString("Playing: Alpha \u2014 Morning News, %1")
                                .arg(GuideText::timeRange(programme(now - 1200, now + 2400, "")));
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains(playing), 10000);
    // The channel banner carries them too, with how far the one on now has
    // got (20 of its 60 minutes).
    ChannelBanner* banner = window.channelBanner();
    QTRY_COMPARE_WITH_TIMEOUT(banner->guideNow(),
                              "Now: " + GuideText::timeRange(programme(now - 1200, now + 2400, "")) + " Morning News",
                              5000);
    QCOMPARE(banner->guideNext(), "Next: " + GuideText::timeRange(programme(now + 2400, now + 6000, "")) + " Quiz Hour");
    QVERIFY2(banner->guideProgress() > 0.3 && banner->guideProgress() < 0.4,
             qPrintable(QString::number(banner->guideProgress())));

    drawn.clear();
    QString result;
    ControlHelper::helperShowInformation(result);
    QTRY_VERIFY_WITH_TIMEOUT(!drawn.isEmpty(), 5000);
    const QString info = drawnTexts(drawn).join('\n');
    QVERIFY2(info.contains("Now: " + GuideText::timeRange(programme(now - 1200, now + 2400, "")) + " Morning News"),
             qPrintable(info));
    QVERIFY(info.contains("Headlines from around the world."));
    QVERIFY(info.contains("Next: " + GuideText::timeRange(programme(now + 2400, now + 6000, "")) + " Quiz Hour"));
    QVERIFY(info.contains("Six players, one winner."));

    // g on the picture opens the guide over the channel list; so does the
    // control bar's button once the window is closed.
    window.activateWindow();
    QTest::keyClick(&window, Qt::Key_G);
    QTRY_VERIFY(window.guideWindow()->isVisible());
    QCOMPARE(window.guideWindow()->grid()->rows(), QVector<int>({0}));
    window.guideWindow()->close();
    auto* button = window.controlWidget()->findChild<QPushButton*>("guideButton");
    QVERIFY(button);
    button->click();
    QTRY_VERIFY(window.guideWindow()->isVisible());
    window.guideWindow()->close();
    window.stopPlay();
}

void GuideViewsTest::catchupPlaysTheArchiveAndKeepsItOutOfTheLists()
{
    ZENTAVO_REQUIRE_SINK();
    const qint64 now = presentMinute();
    QString error;
    const QString path = TestMedia::make(
        "guide-channel.mkv",
        TestMedia::testPicture(320, 240, 25, 6) + TestMedia::sineTone(440, 48000, 6)
            + QStringList{"-c:v", "libx264", "-g", "10", "-c:a", "aac"},
        &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    // The archive answers whatever it is asked; its log tells what that was.
    LoopbackHttpServer archive(path);
    const QString root = archive.start();
    QVERIFY(!root.isEmpty());
    const QString server = root.section('/', 0, 2);

    MainWindow window;
    ProgramListItem alpha = channels().first();
    alpha.url = path;
    alpha.catchupMode = "default";
    alpha.catchupSource = server + "/archive/{utc}-{duration:60}/{Y}{m}{d}.mkv";
    alpha.catchupDays = 3;
    ProgramListItem beta = alpha;
    beta.catchupMode.clear();
    beta.catchupSource.clear();
    beta.catchupDays = 0;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy drawn(window.player(), &CorePlayer::textDrawn);

    const EpgProgramme past = programme(now - 7200, now - 5400, "Old News");
    Q_EMIT window.catchupRequested(alpha, past);
    const QString name = QString("Alpha \u2014 Old News (catch-up, %1)").arg(GuideText::timeRange(past));
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Playing: " + name), 10000);
    const QString day = QDateTime::fromSecsSinceEpoch(past.start, Qt::UTC).toString("yyyyMMdd");
    QCOMPARE(archive.requestLog().value(0), QString("/archive/%1-30/%2.mkv").arg(past.start).arg(day));
    // Not a place to start from next time, nor an entry of the history.
    QFile last(QDir::homePath() + "/.config/zentavo/data/lastplay.txt");
    if (last.open(QIODevice::ReadOnly))
        QVERIFY(!last.readAll().contains("/archive/"));
    for (const ProgramListItem& item : window.programDock()->programList()->programLists().history())
        QVERIFY2(!item.url.contains("/archive/"), qPrintable(item.url));

    // A channel without an archive says so, and what plays goes on.
    drawn.clear();
    Q_EMIT window.catchupRequested(beta, past);
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("has no archive"), 5000);
    QVERIFY(window.currentPlayName() == name);
    for (const QString& request : archive.requestLog())
        QCOMPARE(request, archive.requestLog().first());

    // The key for live takes the archive programme back to its channel.
    drawn.clear();
    QTest::keyClick(&window, Qt::Key_End);
    QTRY_COMPARE_WITH_TIMEOUT(window.currentPlayName(), alpha.name, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(drawnTexts(drawn).join('\n').contains("Playing: Alpha"), 10000);
    window.stopPlay();
}

void GuideViewsTest::catchupBarSpansTheProgramme_data()
{
    QTest::addColumn<bool>("openEnded");
    QTest::addColumn<bool>("buffered"); // through the timeshift buffer, when live-like
    // The archive sends the programme and what followed it, with a length
    // and byte ranges ...
    QTest::newRow("longer than the programme") << false << true;
    // ... or as a broadcast does: paced, with no length and no seeking.
    QTest::newRow("open-ended") << true << true;
    QTest::newRow("open-ended, no buffer") << true << false;
}

void GuideViewsTest::catchupBarSpansTheProgramme()
{
    QFETCH(bool, openEnded);
    QFETCH(bool, buffered);
    ZENTAVO_REQUIRE_SINK();
    // A minute of archive with a key frame every second; the programme is
    // its first half.
    constexpr int kArchive = 60;
    constexpr int kProgramme = 30;
    QString error;
    const QString archivePath = TestMedia::make(
        "catchup-archive-60s.ts",
        TestMedia::testPicture(160, 120, 10, kArchive) + TestMedia::sineTone(440, 48000, kArchive)
            + QStringList{"-c:v", "libx264", "-g", "10", "-c:a", "mp2"},
        &error);
    QVERIFY2(!archivePath.isEmpty(), qPrintable(error));
    const QString channelPath = guideChannelFile(&error);
    QVERIFY2(!channelPath.isEmpty(), qPrintable(error));
    LoopbackHttpServer::Options options;
    if (openEnded) {
        options.openEnded = true;
        // Twice as fast as it plays: the programme is still arriving while
        // it plays.
        options.bytesPerSecond = QFileInfo(archivePath).size() * 2 / kArchive;
    }
    LoopbackHttpServer archive(archivePath, options);
    const QString root = archive.start();
    QVERIFY(!root.isEmpty());

    MainWindow window;
    ProgramListItem alpha = channels().first();
    alpha.url = channelPath;
    alpha.catchupMode = "default";
    alpha.catchupSource = root.section('/', 0, 2) + "/archive/{utc}.ts";
    alpha.catchupDays = 3;
    if (!buffered)
        window.player()->setTimeshift(0, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ControlWidget* bar = window.controlWidget();
    auto* elapsedLabel = bar->findChild<QLabel*>("elapsedLabel");
    auto* durationLabel = bar->findChild<QLabel*>("durationLabel");
    auto* liveButton = bar->findChild<QPushButton*>("liveButton");
    QVERIFY(elapsedLabel && durationLabel && liveButton);
    // The bar as it reads now (its own timer refreshes it only while shown).
    const auto elapsed = [&] {
        bar->doStatusUpdate();
        return barSeconds(elapsedLabel->text());
    };
    const auto duration = [&] {
        bar->doStatusUpdate();
        return durationLabel->text();
    };

    Q_EMIT window.catchupRequested(alpha, programme(presentMinute() - 7200, presentMinute() - 7200 + kProgramme,
                                                    "Old News"));
    QTRY_VERIFY_WITH_TIMEOUT(elapsed() > 0.2, 20000);
    const double first = elapsed();
    // The programme's half minute, not the archive's minute nor "live"; from
    // the programme's start, and running.
    QCOMPARE(duration(), QString("00:00:30.000"));
    QVERIFY2(first < 5, qPrintable(elapsedLabel->text()));
    QVERIFY(liveButton->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(elapsed() > first + 1, 10000);

    if (!openEnded) {
        // Paused, so that each seek shows where it went and stays there.
        bool paused = false;
        window.player()->togglePause(paused);
        QVERIFY(paused);
        // A seek asked for while the reader has not yet taken the one before
        // is ignored, and while paused the bar reads the target before the
        // seek is made: each seek is taken before the next is asked for.
        const auto seekTaken = [&] {
            VideoState* is = window.player()->state()->video_state;
            return is && !is->seek_request;
        };
        // Half the slider is half the programme ...
        bar->on_statusSliderClicked(50);
        QTRY_VERIFY_WITH_TIMEOUT(seekTaken(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(elapsed() - 15) < 1, qPrintable(elapsedLabel->text()), 10000);
        // ... and a jump forward from near its end stops at its end.
        bar->on_statusSliderClicked(95);
        QTRY_VERIFY_WITH_TIMEOUT(seekTaken(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(elapsed() - 28.5) < 1, qPrintable(elapsedLabel->text()), 10000);
        QString result;
        ControlHelper::helperSeekForward(result);
        QTRY_VERIFY2_WITH_TIMEOUT(elapsed() > 29.5, qPrintable(elapsedLabel->text()), 10000);
        QVERIFY2(elapsed() < 30.6, qPrintable(elapsedLabel->text()));
    } else {
        // The stream itself cannot seek. What has arrived is held in the
        // buffer, and a seek past it goes no further than the newest part
        // held; without the buffer, the seek is refused. Playback goes on
        // either way, inside the programme.
        bar->on_statusSliderClicked(90);
        QTest::qWait(1000);
        const double after = elapsed();
        qInfo("after the seek: %s", qPrintable(elapsedLabel->text()));
        QVERIFY2(after >= 0 && after < kProgramme, qPrintable(elapsedLabel->text()));
        QTRY_VERIFY_WITH_TIMEOUT(elapsed() > after + 1, 10000);
        QCOMPARE(duration(), QString("00:00:30.000"));
    }

    // Back to the channel: the bar spans its own medium (six seconds) again.
    QTest::keyClick(&window, Qt::Key_End);
    QTRY_COMPARE_WITH_TIMEOUT(window.currentPlayName(), alpha.name, 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(barSeconds(duration()) - 6) < 0.5, qPrintable(durationLabel->text()), 10000);
    window.stopPlay();
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
    Application app(argc, argv);
    GuideViewsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guideviews.moc"

// How the guide's views cope with a large channel list: 50,000 channels
// (programmes for the first few thousand, half-hour long, around now), then
//   - opening the guide window until its first screen is painted,
//   - one scroll step (a row down, half an hour across) painted, with the
//     programmes of the rows in view already held,
//   - a screen of dock rows painted with the programme on now.
// Needs a display: tests/bench/guidewindow.sh runs it on an Xvfb of its own.
//
//   build/tests/bench/bench_guidewindow [-n CHANNELS] [-g CHANNELS_WITH_GUIDE] [-r RUNS]

#include "epgchannelkey.h"
#include "epgservice.h"
#include "epgstore.h"
#include "guidefixture.h"
#include "guidewindow.h"
#include "guidewindow_grid.h"
#include "programlist.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>

namespace {

QTextStream out(stdout);

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

void report(const QString& what, const QVector<double>& times)
{
    out << what << ": median " << median(times) << " ms, max " << *std::max_element(times.begin(), times.end())
        << " ms over " << times.size() << "\n";
    out.flush();
}

double elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Lets the service's answers arrive and be painted.
void settle(int ms = 300)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg)
            QTextStream(stderr) << message << "\n";
    });
    int channelCount = 50000;
    int guided = 2000;
    int runs = 10;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-n")
            channelCount = args[++i].toInt();
        else if (args[i] == "-g")
            guided = args[++i].toInt();
        else if (args[i] == "-r")
            runs = qMax(1, args[++i].toInt());
    }
    guided = qMin(guided, channelCount);

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<ProgramListItem> channels;
    channels.reserve(channelCount);
    for (int i = 0; i < channelCount; ++i) {
        ProgramListItem item{QStringLiteral("Channel %1").arg(i), QStringLiteral("http://127.0.0.1:1/%1").arg(i),
                             QString(), QStringLiteral("Group %1").arg(i % 40)};
        item.tvgId = QStringLiteral("ch%1").arg(i);
        channels.append(item);
    }
    // Programmes for the first channels: 12 hours back and ahead.
    QList<GuideFixture::Programme> programmes;
    const qint64 first = now / 1800 * 1800 - 12 * 3600;
    for (int c = 0; c < guided; ++c) {
        for (int slot = 0; slot < 48; ++slot) {
            const qint64 start = first + slot * 1800;
            programmes.append({QStringLiteral("ch%1").arg(c), start, start + 1800,
                               QStringLiteral("Programme %1 of channel %2").arg(slot).arg(c),
                               QStringLiteral("What happens in it, at some length.")});
        }
    }
    QTemporaryDir scratch;
    const QString db = scratch.filePath("guide.sqlite");
    QElapsedTimer importTimer;
    importTimer.start();
    if (!GuideFixture::import(db, programmes, now)) {
        out << "the guide could not be stored\n";
        return 1;
    }
    out << channelCount << " channels, " << programmes.size() << " programmes for " << guided
        << " of them (stored in " << importTimer.elapsed() << " ms)\n";

    EpgService service(db);
    ProgramListFiles lists(scratch.filePath("data"));
    lists.setIptvChannels(channels);

    // Opening: the window made, its rows built, its first screen painted.
    QVector<double> opens;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        GuideWindow window(lists, &service);
        window.resize(1280, 720);
        window.showGuide();
        window.grid()->viewport()->repaint();
        opens << elapsedMs(timer);
        settle(50);
    }
    report("guide window open, first screen painted", opens);

    GuideWindow window(lists, &service);
    window.resize(1280, 720);
    window.showGuide();
    QTest::qWaitForWindowExposed(&window);
    GuideGrid* grid = window.grid();
    settle();
    // A row down at a time, the programmes of the rows in view held.
    QVector<double> down;
    for (int step = 0; step < 60; ++step) {
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + 1);
        settle(30);
        QElapsedTimer timer;
        timer.start();
        grid->viewport()->repaint();
        down << elapsedMs(timer);
    }
    report("scroll a row down, painted", down);
    QVector<double> across;
    for (int step = 0; step < 30; ++step) {
        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->value()
                                              + grid->horizontalScrollBar()->singleStep());
        settle(30);
        QElapsedTimer timer;
        timer.start();
        grid->viewport()->repaint();
        across << elapsedMs(timer);
    }
    report("scroll half an hour across, painted", across);
    // Deep in the list, far from where the programmes are: the paint itself
    // before the answers come.
    QVector<double> jumps;
    for (int step = 0; step < 30; ++step) {
        grid->verticalScrollBar()->setValue((step * 7919) % qMax(1, channelCount));
        QElapsedTimer timer;
        timer.start();
        grid->viewport()->repaint();
        jumps << elapsedMs(timer);
        settle(30);
    }
    report("jump to a far row, painted before its programmes come", jumps);
    window.close();

    // The dock: a screen of channel rows with the programme on now.
    ProgramList list(nullptr, scratch.filePath("dock"));
    list.replaceIPTVChannels(channels);
    list.setEpgService(&service);
    list.resize(400, 900);
    list.expandAll();
    list.show();
    QTest::qWaitForWindowExposed(&list);
    settle(500);
    QVector<double> dock;
    for (int run = 0; run < runs * 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        list.viewport()->repaint();
        dock << elapsedMs(timer);
        settle(20);
    }
    report("dock screen of rows with now painted", dock);
    return 0;
}

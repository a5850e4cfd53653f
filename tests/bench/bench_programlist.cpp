// How the program list copes with a large channel list: the real M3U lists
// (or those named) repeated up to about 50,000 channels, then
//   - loading that list until the tree shows it,
//   - each key of a filter typed and erased again,
//   - building the dock with that many channels in iptvlist.txt against
//     building it with none,
//   - the memory the channels take.
// Needs a display: tests/bench/programlist.sh runs it on an Xvfb of its own.
//
//   build/tests/bench/bench_programlist [-n ENTRIES] [-r RUNS] [LIST.m3u ...]

#include "biglist.h"
#include "filterlineedit.h"
#include "programdock.h"
#include "programlist.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <malloc.h>
#include <unistd.h>

namespace {

QTextStream out(stdout);

double milliseconds(qint64 nanoseconds)
{
    return nanoseconds / 1e6;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Resident memory in KiB, after giving freed memory back.
long residentKiB()
{
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// The view lays itself out and paints what shows, as it does before the
// user sees anything.
void showNow(QWidget* widget)
{
    QCoreApplication::processEvents();
    widget->repaint();
}

void report(const QString& what, const QVector<double>& times)
{
    out << what << ": median " << median(times) << " ms, max "
        << *std::max_element(times.begin(), times.end()) << " ms (";
    for (int i = 0; i < times.size(); ++i)
        out << (i ? " " : "") << qRound(times.at(i) * 10) / 10.0;
    out << ")\n";
    out.flush();
}

// Types text into the filter one key at a time, then erases it again.
QVector<double> typeAndErase(ProgramList& list, const QString& text)
{
    QVector<double> times;
    QString typed;
    const auto key = [&] {
        QElapsedTimer timer;
        timer.start();
        list.filterItems(typed);
        showNow(list.viewport());
        times << milliseconds(timer.nsecsElapsed());
    };
    for (const QChar c : text) {
        typed += c;
        key();
    }
    while (!typed.isEmpty()) {
        typed.chop(1);
        key();
    }
    return times;
}

int shownChannels(const ProgramList& list)
{
    const ProgramListModel* model = list.programModel();
    const QModelIndex iptv = list.groupIndex(ProgramListModel::Iptv);
    int count = 0;
    for (int row = 0; row < model->rowCount(iptv); ++row) {
        const QModelIndex child = model->index(row, 0, iptv);
        count += model->kind(child) == ProgramListModel::SubGroupNode ? model->rowCount(child) : 1;
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    // The dock reads the user's data folder: a scratch home of its own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    // The lists' debug lines (a missing file, every entry) would drown the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg)
            QTextStream(stderr) << message << "\n";
    });

    QStringList lists;
    int wanted = 50000;
    int runs = 5;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "-n" && i + 1 < args.size())
            wanted = args[++i].toInt();
        else if (args[i] == "-r" && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else
            lists << args[i];
    }
    if (lists.isEmpty()) {
        const QDir shared(QStringLiteral(ZENTAVO_SHARED_M3U));
        for (const QString& name : shared.entryList({"*.m3u", "*.m3u8"}, QDir::Files, QDir::Name))
            lists << shared.filePath(name);
    }
    QTemporaryDir scratch;
    const QString big = scratch.filePath("big.m3u");
    const int entries = writeBigList(lists, wanted, big);
    if (entries == 0) {
        out << "no entries in " << lists.join(", ") << "\n";
        return 1;
    }
    const QString dataFolder = ProgramList::defaultDataFolder();
    QDir().mkpath(dataFolder);

    // The reader alone, for comparison: what loading adds to it is the tree's.
    long memoryBefore = residentKiB();
    long memoryRead = 0;
    {
        // Replacing the channels read before, as loading into the list does.
        ProgramListFiles files(scratch.path());
        QVector<double> reads;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            files.loadIPTVChannelListFile(big);
            reads << milliseconds(timer.nsecsElapsed());
            if (run == 0)
                memoryRead = residentKiB();
        }
        report("reader alone", reads);
    }
    out << "memory: " << (memoryRead - memoryBefore) / 1024.0 << " MiB more with the channels read\n";

    // Loading, from an empty list the first time and replacing the same
    // channels afterwards.
    long memoryLoaded = 0;
    {
        ProgramList list;
        list.resize(320, 720);
        list.show();
        if (!QTest::qWaitForWindowExposed(&list))
            return 1;
        showNow(list.viewport());
        memoryBefore = residentKiB();
        QVector<double> loads;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            // As a drop or the command line does: read, save into the data
            // folder, show.
            list.loadIPTVChannelListFile(big);
            list.updateIPTVChannelFile();
            showNow(list.viewport());
            loads << milliseconds(timer.nsecsElapsed());
            if (run == 0)
                memoryLoaded = residentKiB();
        }
        out << entries << " channels, " << list.programModel()->rowCount(list.groupIndex(ProgramListModel::Iptv))
            << " groups\n";
        report("load until shown", loads);
        // The tree's part of it: the group rebuilt from the channels read.
        QVector<double> rebuilds;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            list.refreshIPTVGroup();
            showNow(list.viewport());
            rebuilds << milliseconds(timer.nsecsElapsed());
        }
        report("tree rebuilt and shown, without reading", rebuilds);

        // A word found a few hundred times, a letter found almost
        // everywhere, and one found nowhere.
        for (const QString& word : {QStringLiteral("News"), QStringLiteral("a"), QStringLiteral("qxz")}) {
            list.filterItems(word);
            const int shown = shownChannels(list);
            list.filterItems(QString());
            report(QStringLiteral("filter \"%1\" (%2 shown), per key").arg(word).arg(shown),
                   typeAndErase(list, word));
        }
        // Every channel without a group: the whole list in one open group.
        ProgramListFiles flat(scratch.path());
        flat.loadIPTVChannelListFile(big);
        QList<ProgramListItem>& channels = flat.editableIptvChannels();
        for (ProgramListItem& channel : channels)
            channel.group.clear();
        ProgramListFiles::updateProgramListFile(channels, scratch.filePath("flat.txt"));
        QVector<double> flatLoads;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            list.loadIPTVChannelListFile(scratch.filePath("flat.txt"));
            showNow(list.viewport());
            flatLoads << milliseconds(timer.nsecsElapsed());
        }
        report("load until shown, no groups", flatLoads);
        QVector<double> flatRebuilds;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            list.refreshIPTVGroup();
            showNow(list.viewport());
            flatRebuilds << milliseconds(timer.nsecsElapsed());
        }
        report("tree rebuilt and shown, no groups, without reading", flatRebuilds);
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
        report("filter \"News\", no groups, scrolled to the end, per key",
               typeAndErase(list, QStringLiteral("News")));

        // What the start finds in the data folder.
        list.loadIPTVChannelListFile(big);
        list.updateIPTVChannelFile();
    }
    out << "memory: " << (memoryLoaded - memoryBefore) / 1024.0 << " MiB more after the first load\n";

    // Start-up: the dock (and its list) built and shown with the channels
    // in iptvlist.txt, and with none.
    const QString iptvFile = dataFolder + QStringLiteral("/iptvlist.txt");
    const QString kept = scratch.filePath("iptvlist.txt");
    QFile::rename(iptvFile, kept);
    QVector<double> empty;
    QVector<double> full;
    for (int run = 0; run < runs; ++run) {
        for (bool withChannels : {false, true}) {
            if (withChannels)
                QFile::copy(kept, iptvFile);
            else
                QFile::remove(iptvFile);
            QElapsedTimer timer;
            timer.start();
            {
                ProgramDock dock;
                dock.resize(320, 720);
                dock.show();
                showNow(&dock);
                (withChannels ? full : empty) << milliseconds(timer.nsecsElapsed());
                if (withChannels && shownChannels(*dock.programList()) == 0)
                    out << "the channels did not show at start\n";
            }
        }
    }
    report("start, empty channel list", empty);
    report("start, channels in iptvlist.txt", full);
    out << "start costs " << median(full) - median(empty) << " ms more with the channels\n";
    return 0;
}

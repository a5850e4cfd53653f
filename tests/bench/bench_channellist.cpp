// How long a large channel list takes to read, and to write as the data
// folder's channel file: the real M3U lists (or those named on the command
// line) repeated up to about 50,000 entries in one file, read and written
// five times each; prints each time and the medians.
//
//   build/tests/bench/bench_channellist [-n ENTRIES] [LIST.m3u ...]

#include "biglist.h"
#include "programlist_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList lists;
    int wanted = 50000;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "-n" && i + 1 < args.size())
            wanted = args[++i].toInt();
        else
            lists << args[i];
    }
    if (lists.isEmpty()) {
        const QDir shared(QStringLiteral(ZENTAVO_SHARED_M3U));
        for (const QString& name : shared.entryList({"*.m3u", "*.m3u8"}, QDir::Files, QDir::Name))
            lists << shared.filePath(name);
    }
    QTextStream out(stdout);

    QTemporaryDir dir;
    const QString big = dir.filePath("big.m3u");
    if (writeBigList(lists, wanted, big) == 0) {
        out << "no entries in " << lists.join(", ") << "\n";
        return 1;
    }

    QVector<qint64> times;
    int entries = 0;
    QList<ProgramListItem> items;
    for (int run = 0; run < 5; ++run) {
        items.clear();
        QElapsedTimer timer;
        timer.start();
        ProgramListFiles::loadProgramListFileM3U(big, items);
        times << timer.nsecsElapsed();
        entries = items.size();
        out << "run " << run + 1 << ": " << entries << " entries in " << times.last() / 1e6 << " ms\n";
    }
    std::sort(times.begin(), times.end());
    out << "median: " << times[2] / 1e6 << " ms for " << entries << " entries ("
        << QFileInfo(big).size() / 1024 << " KiB)\n";

    // Written as a drop or the command line writes it, through to the disk.
    const QString saved = dir.filePath("iptvlist.txt");
    times.clear();
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (!ProgramListFiles::updateProgramListFile(items, saved)) {
            out << "can't write " << saved << "\n";
            return 1;
        }
        times << timer.nsecsElapsed();
        out << "write " << run + 1 << ": " << times.last() / 1e6 << " ms\n";
    }
    std::sort(times.begin(), times.end());
    out << "write median: " << times[2] / 1e6 << " ms (" << QFileInfo(saved).size() / 1024
        << " KiB)\n";
    return 0;
}

// Imports a guide made by make-guide.py into a fresh store against a list of
// its first N channels, and prints the time taken, the programmes kept and
// the peak resident memory of the process.
//
//   bench_epgimport GUIDE [CHANNELS]
#include "epgstore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>

namespace {

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_epgimport GUIDE [CHANNELS]\n");
        return 2;
    }
    const int count = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 1000;
    QList<EpgChannel> channels;
    for (int n = 1; n <= count; ++n) {
        channels.append({QStringLiteral("c%1").arg(n), QStringLiteral("ch%1.bench").arg(n, 4, 10, QLatin1Char('0')),
                         {QStringLiteral("Bench Channel %1").arg(n)}, 0});
    }
    QFile guide(QString::fromLocal8Bit(argv[1]));
    if (!guide.open(QIODevice::ReadOnly))
        return 1;
    QTemporaryDir dir;
    const long idle = peakResidentKiB();
    EpgStore store(dir.filePath("epg.sqlite"));
    QElapsedTimer clock;
    clock.start();
    const EpgStore::ImportResult result = store.import(&guide, channels, QDateTime::currentSecsSinceEpoch());
    const qint64 ms = clock.elapsed();
    std::printf("channels %d, stored %d, kept %lld, %.2f s, %.1f MB read, peak resident %ld MB (%ld MB before)\n",
                count, result.stored ? 1 : 0, static_cast<long long>(result.kept), ms / 1000.0,
                guide.size() / 1e6, peakResidentKiB() / 1024, idle / 1024);
    return result.stored ? 0 : 1;
}

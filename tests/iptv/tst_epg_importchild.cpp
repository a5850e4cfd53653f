// Imports the guide it reads on its standard input into the store named on
// its command line, telling on its standard output how far it got; the
// guide test kills it in the middle.
#include "epgstore.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    EpgStore store(QString::fromLocal8Bit(argv[1]));
    EpgChannel channel;
    channel.key = QStringLiteral("ard");
    channel.tvgId = QStringLiteral("one.de");
    const EpgStore::ImportResult result =
        store.import(&input, {channel}, QString::fromLatin1(argv[2]).toLongLong(), [](qint64, qint64 kept) {
            std::printf("kept %lld\n", static_cast<long long>(kept));
            std::fflush(stdout);
        });
    std::printf("done %d\n", result.stored ? 1 : 0);
    return 0;
}

#pragma once

// Shared by the channel list benchmarks: the real lists repeated into one
// large M3U file.

#include "programlist_files.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTextStream>

// The entries of the lists from their first #EXTINF on, repeated into one
// file of at least wanted entries; returns the number of entries (0 when a
// list cannot be read or holds none).
inline int writeBigList(const QStringList& lists, int wanted, const QString& path)
{
    QByteArray body;
    int perRound = 0;
    for (const QString& list : lists) {
        QFile file(list);
        if (!file.open(QIODevice::ReadOnly)) {
            QTextStream(stdout) << "cannot read " << list << "\n";
            return 0;
        }
        const QByteArray text = file.readAll();
        const int first = text.indexOf("#EXTINF");
        if (first < 0)
            continue;
        body += text.mid(first);
        if (!body.endsWith('\n'))
            body += '\n';
        QList<ProgramListItem> items;
        ProgramListFiles::loadProgramListFileM3U(list, items);
        perRound += items.size();
    }
    if (perRound == 0)
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write("#EXTM3U\n");
    const int rounds = (wanted + perRound - 1) / perRound;
    for (int i = 0; i < rounds; ++i)
        file.write(body);
    return rounds * perRound;
}

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <unistd.h>

// The list readers read files: each input is written to one file in memory
// (/dev/shm) that the reader then opens.
inline QString fuzzInputFile(const QByteArray& bytes, const char* suffix)
{
    static const QString path = QStringLiteral("/dev/shm/zentavo-fuzz-%1.%2").arg(getpid()).arg(QLatin1String(suffix));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        abort();
    return path;
}

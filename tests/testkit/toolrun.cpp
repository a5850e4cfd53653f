/*
 * Starts the tool and blocks until it ends or the time is up; one that cannot be started leaves
 * *ok false and gives an empty string.
 */
#include "toolrun.h"

#include <QProcess>

QString runTool(const QString& program, const QStringList& arguments, bool* ok, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(timeoutMs);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

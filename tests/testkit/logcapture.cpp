/*
 * Installs a message handler that stores each line and passes it on. The handler is a plain
 * function, so its state is static and shared: captures must not overlap, as a second one would
 * clear the lines.
 */
#include "logcapture.h"

QStringList LogCapture::s_lines;
QMutex LogCapture::s_mutex;
QtMessageHandler LogCapture::s_previous = nullptr;

LogCapture::LogCapture()
{
    {
        QMutexLocker locker(&s_mutex);
        s_lines.clear();
    }
    s_previous = qInstallMessageHandler(handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(s_previous);
}

bool LogCapture::contains(const QString& text) const
{
    QMutexLocker locker(&s_mutex);
    for (const QString& line : qAsConst(s_lines))
        if (line.contains(text))
            return true;
    return false;
}

QStringList LogCapture::lines() const
{
    QMutexLocker locker(&s_mutex);
    return s_lines;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker locker(&s_mutex);
        s_lines << message;
    }
    // Called after the lock is released, so a slow handler does not block readers.
    s_previous(type, context, message);
}

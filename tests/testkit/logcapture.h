#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Collects the debug messages logged while it is alive (they still reach
// the previous handler).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    bool contains(const QString& text) const;
    QStringList lines() const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static QStringList s_lines;
    static QMutex s_mutex;
    static QtMessageHandler s_previous;
};

/*
 * Reads the play history from its text file once, at construction, and from then on works on the
 * list in memory. An append looks for a duplicate, trims from the front, adds at the end and
 * writes the whole file again, so the oldest entry stands first. The two static functions keep no
 * state of their own.
 */
#include "historylist.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr int kMaxHistoryBeforeAppend = 128;

} // namespace

HistoryList::HistoryList(const QString& filePath)
    : m_filePath(filePath)
    , m_items(readTextList(filePath))
{
}

QList<ProgramListItem> HistoryList::readTextList(const QString& path)
{
    QList<ProgramListItem> items;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return items;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        const int nul = line.indexOf('\0');
        if (nul >= 0)
            line.truncate(nul);
        if (line.endsWith('\n'))
            line.chop(1);
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char(','));
        // A line counts only with exactly two fields: "a,b" is taken, while an empty line (one
        // field) or "a,b,c" (three) is passed over.
        if (fields.size() == 2)
            items.append({fields.at(0), fields.at(1), QString()});
    }
    return items;
}

bool HistoryList::writeTextList(const QString& path, const QList<ProgramListItem>& items)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Replaced whole or not at all: a failed write keeps the old list.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qDebug() << Q_FUNC_INFO << "can't open program list file.";
        return false;
    }
    QByteArray content;
    for (const ProgramListItem& item : items)
        content += item.name.toUtf8() + ',' + item.url.toUtf8() + '\n';
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        qDebug() << Q_FUNC_INFO << "can't open program list file.";
        return false;
    }
    return file.commit();
}

void HistoryList::appendHistoryProgram(const ProgramListItem& item)
{
    for (const ProgramListItem& existing : qAsConst(m_items)) {
        if (existing.name == item.name && existing.url == item.url)
            return;
    }
    // The size is compared before the append: 129 entries drop to 128, and the new one makes 129
    // again. A longer list read from the file is cut down here too.
    while (m_items.size() > kMaxHistoryBeforeAppend)
        m_items.removeFirst();
    m_items.append(item);
    writeTextList(m_filePath, m_items);
}

#pragma once

#include "programlist_item.h"

#include <QList>
#include <QString>

// The history of successful plays, kept in "historylist.txt" in the data
// folder as "name,url" lines. It stands in for the program list's history
// group until the list itself exists.
class HistoryList
{
public:
    explicit HistoryList(const QString& filePath);

    // Adds the entry unless the same name and URL are already there, keeps
    // the most recent 129, and rewrites the file.
    void appendHistoryProgram(const ProgramListItem& item);
    const QList<ProgramListItem>& items() const { return m_items; }

    static QList<ProgramListItem> readTextList(const QString& path);
    static bool writeTextList(const QString& path, const QList<ProgramListItem>& items);

private:
    QString m_filePath;
    QList<ProgramListItem> m_items;
};

/*
 * Walks a folder tree with a queue instead of recursion, remembering the resolved path of each
 * folder it has queued.
 */
#include "folderwalk.h"

#include <QDir>
#include <QSet>
#include <QStringList>

void walkFolderBreadthFirst(const QString& folder, const std::function<bool(const QFileInfo&)>& fileFound)
{
    QStringList queue{folder};
    QSet<QString> visited{QFileInfo(folder).canonicalFilePath()};
    while (!queue.isEmpty()) {
        const QDir current(queue.takeFirst());
        const QFileInfoList entries = current.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                                                            QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                const QString real = entry.canonicalFilePath();
                // The resolved path is empty when the folder has gone since the listing. Marking a
                // folder when it is queued, not when it is walked, keeps two links to it from
                // queuing it twice.
                if (!real.isEmpty() && !visited.contains(real)) {
                    visited.insert(real);
                    queue.append(entry.absoluteFilePath());
                }
            } else if (entry.isFile() && !fileFound(entry)) {
                return;
            }
        }
    }
}

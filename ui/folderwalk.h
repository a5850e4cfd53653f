#pragma once

#include <QFileInfo>
#include <QString>

#include <functional>

// Calls fileFound with every regular file below folder, breadth-first: the
// files and subfolders of a folder in name order ignoring case (mixed), then
// the subfolders in the order met. Hidden entries are left out. A folder
// reached again through a symbolic link is not walked again, so a link loop
// ends the walk. The walk stops when fileFound returns false.
void walkFolderBreadthFirst(const QString& folder, const std::function<bool(const QFileInfo&)>& fileFound);

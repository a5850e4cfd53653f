// Files, folders and channel lists dropped on the window or named on the
// command line: each file goes to the list its suffix belongs to, and the
// item chosen last is played.

#include "mainwindow.h"

#include "application.h"
#include "folderwalk.h"
#include "logging.h"
#include "programlist.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

QStringList suffixList(const QString& key)
{
    return Application::instance()->config().value(key).split(QLatin1Char(','));
}

// Addresses played as they are when named on the command line.
bool isStreamAddress(const QString& text)
{
    static const QStringList schemes = {
        QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("rtsp"), QStringLiteral("rtsps"),
        QStringLiteral("rtmp"), QStringLiteral("rtmps"), QStringLiteral("udp"),  QStringLiteral("rtp"),
        QStringLiteral("mms"),  QStringLiteral("mmsh"),  QStringLiteral("mmst"), QStringLiteral("srt"),
    };
    const int colon = text.indexOf(QLatin1String("://"));
    return colon > 0 && schemes.contains(text.left(colon).toLower());
}

} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    qCDebug(lcUi) << " dropEvent";
    qCDebug(lcUi) << " event->mimeData()->text() = " << event->mimeData()->text();
    m_dropChoseItem = false;
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString filePath = url.toLocalFile();
        qCDebug(lcUi) << " append filePath = " << filePath;
        const QFileInfo info(filePath);
        if (filePath.isEmpty())
            continue;
        if (info.isFile())
            appendOneFile(filePath);
        else if (info.isDir())
            appendFolder(filePath);
    }
    // A drop without a usable file starts nothing, rather than the item of
    // an earlier drop again.
    if (m_dropChoseItem)
        stopStartPlay(m_pendingPlayItem.name, m_pendingPlayItem.url);
    event->acceptProposedAction();
}

void MainWindow::appendFolder(const QString& path)
{
    walkFolderBreadthFirst(path, [this](const QFileInfo& file) {
        appendOneFile(file.absoluteFilePath());
        return true;
    });
}

void MainWindow::appendOneFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        qCDebug(lcUi) << " file does not exists: " << path;
        return;
    }
    const QString suffix = info.suffix().toLower();
    if (suffixList(QStringLiteral("app.exclusionlist.suffix")).contains(suffix))
        return;
    if (suffixList(QStringLiteral("app.diskimagelist.suffix")).contains(suffix)) {
        qCDebug(lcUi) << "disk images ...";
        appendDiskImageFile(path);
        return;
    }
    if (suffixList(QStringLiteral("app.iptvlist.suffix")).contains(suffix)) {
        qCDebug(lcUi) << "iptv list file.";
        appendIPTVListFile(path);
        return;
    }
    const QStringList playable = suffixList(QStringLiteral("app.localfileslist.suffix"));
    if (playable.contains(QStringLiteral("*")) || playable.contains(suffix)) {
        qCDebug(lcUi) << "playable local file.";
        appendPlyableFile(path);
    }
}

void MainWindow::appendPlyableFile(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        qCDebug(lcUi) << "file not exists: " << path;
        return;
    }
    m_pendingPlayItem = ProgramListItem{QFileInfo(path).fileName(), path, QString(), QString()};
    m_dropChoseItem = true;
    m_dock.programList()->appendLocalPlayableFile(m_pendingPlayItem);
}

void MainWindow::appendDiskImageFile(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        qCDebug(lcUi) << "file not exists: " << path;
        return;
    }
    m_pendingPlayItem = ProgramListItem{QFileInfo(path).fileName(), path, QString(), QString()};
    m_dropChoseItem = true;
    m_dock.programList()->appendDiskImageFile(m_pendingPlayItem);
}

void MainWindow::appendIPTVListFile(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        qCDebug(lcUi) << " program list file not exists: " << path;
        return;
    }
    m_dock.programList()->loadIPTVChannelListFile(path);
    m_dock.programList()->updateIPTVChannelFile();
    m_dock.showNormal();
    if (m_dock.programList()->getDefaultPlayProgram(m_pendingPlayItem))
        m_dropChoseItem = true;
}

bool MainWindow::openArguments(const QStringList& arguments)
{
    m_dropChoseItem = false;
    for (const QString& argument : arguments) {
        if (isStreamAddress(argument)) {
            m_pendingPlayItem = ProgramListItem{argument, argument, QString(), QString()};
            m_dropChoseItem = true;
            continue;
        }
        QString path = argument;
        if (argument.startsWith(QLatin1String("file://")))
            path = QUrl(argument).toLocalFile();
        // A local file or folder is taken as a drop of it would be.
        const QFileInfo info(path);
        if (info.isFile())
            appendOneFile(path);
        else if (info.isDir())
            appendFolder(path);
    }
    if (!m_dropChoseItem)
        return false;
    qCDebug(lcUi) << Q_FUNC_INFO << "open at startup: " << m_pendingPlayItem.url;
    stopStartPlay(m_pendingPlayItem.name, m_pendingPlayItem.url);
    return true;
}

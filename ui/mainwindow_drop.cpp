// Files, folders and channel lists dropped on the window, named on the
// command line or handed over by another start: each file goes to the list
// its suffix belongs to, and the item chosen last is played.

#include "mainwindow.h"

#include "application.h"
#include "coreplayer_address.h"
#include "logging.h"
#include "programlist.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

// Turns dropped or requested items into list entries and one thing to play, in two steps.
// openRequest takes out guide files, checks that something can be opened and starts a scan;
// onMediaScanned gets the result later, fills the lists and plays the chosen item. Between the
// two, m_pendingOpen keeps the request number, the start position and the play-first choice. A
// newer request overwrites it, so an older scan still adds its files but no longer decides what
// plays.
void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    qCDebug(lcUi) << " dropEvent";
    qCDebug(lcUi) << " event->mimeData()->text() = " << event->mimeData()->text();
    // Local files and folders only: a dropped web link adds nothing.
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString filePath = url.toLocalFile();
        qCDebug(lcUi) << " append filePath = " << filePath;
        if (!filePath.isEmpty())
            paths << filePath;
    }
    if (!paths.isEmpty())
        openRequest({paths});
    event->acceptProposedAction();
}

bool MainWindow::openRequest(const StartRequest& request)
{
    // A negative volume means none was asked for; 0 is a real level. This comes before the check
    // for usable items, so the volume changes even when false is returned.
    if (request.volume >= 0) {
        // The level of what plays now and of whatever opens next.
        m_player.setVolume(request.volume);
        m_player.setStartVolume(request.volume);
    }
    const QStringList items = takeGuideFiles(request.items);
    // One usable item is enough, and the others go to the scan with it. A folder counts as
    // existing too, so an empty one gives true here although the scan then finds nothing to play.
    bool usable = false;
    for (const QString& item : items) {
        switch (CorePlayerAddress::classify(item)) {
        case CorePlayerAddress::Stream:
            usable = true;
            break;
        case CorePlayerAddress::FileUrl:
            usable = usable || QFileInfo::exists(QUrl(item).toLocalFile());
            break;
        case CorePlayerAddress::LocalPath:
            usable = usable || QFileInfo::exists(item);
            break;
        case CorePlayerAddress::OtherUrl:
            break;
        }
    }
    if (!usable) {
        qCDebug(lcUi) << Q_FUNC_INFO << "nothing to open in" << request.items;
        return false;
    }
    // A fresh PendingOpen also drops the fallback and startUp of an earlier request, so a caller
    // that wants them must set them after this returns. The result comes through the event loop
    // and cannot arrive before the request number is stored.
    m_pendingOpen = PendingOpen();
    m_pendingOpen.request = m_scanner.start(items, MediaSuffixes::fromConfig(Application::instance()->config()));
    m_pendingOpen.startSeconds = request.startSeconds;
    m_pendingOpen.playFirst = request.playFirst;
    return true;
}

void MainWindow::onMediaScanned(const MediaScanResult& result)
{
    QList<ProgramListItem> playable;
    QList<ProgramListItem> images;
    ProgramListItem chosen;
    // Play-first counts only for the newest request. With a.mkv, b.iso and c.mkv in that order it
    // picks a.mkv; without it each entry overwrites chosen, and c.mkv plays.
    const bool playFirst = result.request == m_pendingOpen.request && m_pendingOpen.playFirst;
    for (const MediaScanResult::Entry& entry : result.entries) {
        if (playFirst && !chosen.url.isEmpty() && entry.kind != MediaScanResult::Entry::ChannelList) {
            // The first pick plays; the others only join their lists.
            const ProgramListItem item{QFileInfo(entry.path).fileName(), entry.path, QString(), QString()};
            if (entry.kind == MediaScanResult::Entry::Playable)
                playable << item;
            else if (entry.kind == MediaScanResult::Entry::DiskImage)
                images << item;
            continue;
        }
        const ProgramListItem item{QFileInfo(entry.path).fileName(), entry.path, QString(), QString()};
        switch (entry.kind) {
        case MediaScanResult::Entry::Stream:
            chosen = ProgramListItem{entry.path, entry.path, QString(), QString()};
            break;
        case MediaScanResult::Entry::Playable:
            qCDebug(lcUi) << "playable local file." << entry.path;
            playable << item;
            chosen = item;
            break;
        case MediaScanResult::Entry::DiskImage:
            qCDebug(lcUi) << "disk images ..." << entry.path;
            images << item;
            chosen = item;
            break;
        case MediaScanResult::Entry::ChannelList:
            break;
        }
    }
    // However many files a folder held, each list is written once.
    appendPlayableFiles(playable);
    appendDiskImageFiles(images);
    // With a channel list alone there is no other entry, so chosen is still empty here. The
    // default programme is asked for only once the channels were replaced; otherwise the fallback
    // below is left to play.
    if (result.channelListAlone && appendIPTVListFile(result))
        m_dock.programList()->getDefaultPlayProgram(chosen);
    for (const QString& list : result.skippedChannelLists) {
        m_osd.appendLine(QString(), tr("%1 was opened with other items: open a channel list on its own "
                                       "to replace the channels.")
                                        .arg(QFileInfo(list).fileName()));
        m_osd.present();
        m_osd.clearLater();
    }

    // A newer request decides what plays; this one has only added files.
    if (result.request != m_pendingOpen.request)
        return;
    // Copied before the reset, because the position, the fallback and the start-up flag are still
    // needed below.
    const PendingOpen pending = m_pendingOpen;
    m_pendingOpen = PendingOpen();
    if (chosen.url.isEmpty())
        chosen = pending.fallback;
    if (!chosen.url.isEmpty()) {
        qCDebug(lcUi) << Q_FUNC_INFO << "open: " << CorePlayerAddress::masked(chosen.url);
        if (chosen.url == m_currentPlayURL && m_currentOpen) {
            // Already playing: only the position asked for applies.
            if (pending.startSeconds >= 0)
                m_player.seek(pending.startSeconds, 0, 0);
        } else {
            // Set before stopStartPlay, so the position is known when the item is opened. A
            // negative value means that no position was asked for.
            m_startOverride = pending.startSeconds;
            stopStartPlay(chosen.name, chosen.url);
        }
    }
    // Comes after the attempt to play, so the signal tells whether there is a current address by
    // then.
    if (pending.startUp)
        Q_EMIT startUpFinished(!m_currentPlayURL.isEmpty());
}

void MainWindow::appendPlayableFiles(const QList<ProgramListItem>& files)
{
    if (!files.isEmpty())
        m_dock.programList()->appendLocalPlayableFiles(files);
}

void MainWindow::appendDiskImageFiles(const QList<ProgramListItem>& images)
{
    if (!images.isEmpty())
        m_dock.programList()->appendDiskImageFiles(images);
}

bool MainWindow::appendIPTVListFile(const MediaScanResult& result)
{
    // channelListAlone is set only with exactly one entry, so this is the list's own path.
    const QString path = result.entries.value(0).path;
    if (!result.channelListRead || result.channels.isEmpty()) {
        // An empty or unreadable list is no reason to lose the channels.
        m_osd.appendLine(QString(), tr("No channels in %1: the channel list is unchanged.")
                                        .arg(QFileInfo(path).fileName()));
        m_osd.present();
        m_osd.clearLater();
        return false;
    }
    m_dock.programList()->replaceIPTVChannels(result.channels, result.channelListAttributes);
    m_dock.showNormal();
    return true;
}

/*
 * Sorts opened items into streams, playable files, disk images and channel lists, and finds the
 * file that follows a finished one in its folder. MediaScanner::start and findNextFile both go
 * through run, which does the work on the global thread pool and posts the result back to the
 * scanner's own thread, where the signal is emitted. The work itself uses copies of its input and
 * a cancel flag, never the scanner. MediaSuffixes is filled from the configuration beforehand, so
 * no pool thread reads the configuration.
 */
#include "mediascan.h"

#include "configfile.h"
#include "coreplayer_address.h"
#include "folderwalk.h"
#include "logging.h"
#include "programlist_files.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>
#include <QUrl>

namespace {

QStringList suffixList(ConfigFile& config, const char* key)
{
    QStringList list = config.value(QLatin1String("app.") + QLatin1String(key)).split(QLatin1Char(','));
    for (QString& suffix : list)
        suffix = suffix.trimmed().toLower();
    // " MKV, ,avi" gives "mkv" and "avi". An empty entry left in would match every file that has
    // no suffix.
    list.removeAll(QString());
    return list;
}

} // namespace

MediaSuffixes MediaSuffixes::fromConfig(ConfigFile& config)
{
    MediaSuffixes suffixes;
    suffixes.m_excluded = suffixList(config, "exclusionlist.suffix");
    suffixes.m_diskImages = suffixList(config, "diskimagelist.suffix");
    suffixes.m_channelLists = suffixList(config, "iptvlist.suffix");
    suffixes.m_playable = suffixList(config, "localfileslist.suffix");
    // The "*" is taken out of the list and kept as a flag, because it applies only to files named
    // directly and not to those found in a folder.
    suffixes.m_anyPlayable = suffixes.m_playable.removeAll(QStringLiteral("*")) > 0;
    return suffixes;
}

bool MediaSuffixes::isHlsPlaylist(const QString& path)
{
    // A file that cannot be opened is not taken for a stream playlist, so classify treats it as a
    // channel list.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the first 16 KB are read, which keeps large channel lists cheap to test; a tag further
    // down is not seen.
    const QByteArray start = file.read(16 * 1024);
    // A media playlist must give its target duration, a master playlist
    // names its variants.
    return start.contains("#EXTM3U")
        && (start.contains("#EXT-X-TARGETDURATION") || start.contains("#EXT-X-STREAM-INF"));
}

MediaSuffixes::Kind MediaSuffixes::classify(const QFileInfo& file, bool named) const
{
    const QString suffix = file.suffix().toLower();
    // The order decides when a suffix is in several lists: exclusion wins over everything, then
    // disk images, channel lists and playable files.
    if (m_excluded.contains(suffix))
        return Ignored;
    if (m_diskImages.contains(suffix))
        return DiskImage;
    if (m_channelLists.contains(suffix)) {
        // These suffixes serve both channel lists and HLS streams, so the content decides. This
        // opens the file, which makes classify slower for them than for others.
        if ((suffix == QLatin1String("m3u8") || suffix == QLatin1String("m3u"))
            && isHlsPlaylist(file.absoluteFilePath()))
            return Playable;
        return ChannelList;
    }
    // With "*" configured, a file of an unlisted suffix is playable when named directly but
    // ignored when a folder brings it.
    if (m_playable.contains(suffix) || (named && m_anyPlayable))
        return Playable;
    return Ignored;
}

bool MediaSuffixes::isPlayableInFolder(const QFileInfo& file) const
{
    const Kind kind = classify(file, false);
    return kind == Playable || kind == DiskImage;
}

MediaScanResult scanMedia(const QStringList& items, const MediaSuffixes& suffixes, const std::atomic_bool* cancelled)
{
    MediaScanResult result;
    auto add = [&result](MediaScanResult::Entry::Kind kind, const QString& path) {
        result.entries.append({kind, path});
    };
    auto addFile = [&](const QFileInfo& file, bool named) {
        switch (suffixes.classify(file, named)) {
        case MediaSuffixes::Playable:
            add(MediaScanResult::Entry::Playable, file.absoluteFilePath());
            break;
        case MediaSuffixes::DiskImage:
            add(MediaScanResult::Entry::DiskImage, file.absoluteFilePath());
            break;
        case MediaSuffixes::ChannelList:
            add(MediaScanResult::Entry::ChannelList, file.absoluteFilePath());
            break;
        case MediaSuffixes::Ignored:
            break;
        }
    };

    for (const QString& item : items) {
        // cancelled may be null, which means the scan cannot be stopped. After a cancel the
        // entries found so far are still returned.
        if (cancelled && cancelled->load())
            break;
        const CorePlayerAddress::Kind kind = CorePlayerAddress::classify(item);
        if (kind == CorePlayerAddress::Stream) {
            add(MediaScanResult::Entry::Stream, item);
            continue;
        }
        if (kind == CorePlayerAddress::OtherUrl) {
            qCDebug(lcUi) << "not a stream address, left alone:" << CorePlayerAddress::masked(item);
            continue;
        }
        const QString path = kind == CorePlayerAddress::FileUrl ? QUrl(item).toLocalFile() : item;
        const QFileInfo info(path);
        if (info.isFile()) {
            addFile(info, true);
        } else if (info.isDir()) {
            // A folder brings its media only: a channel list in it (or a
            // read-me that happens to end in ".txt") changes no channels.
            walkFolderBreadthFirst(path, [&](const QFileInfo& file) {
                // Checked for each file, since a single folder can take most of the scan;
                // returning false ends the walk.
                if (cancelled && cancelled->load())
                    return false;
                if (suffixes.classify(file, false) == MediaSuffixes::ChannelList)
                    qCDebug(lcUi) << "a channel list in a folder changes no channels:" << file.filePath();
                else
                    addFile(file, false);
                return true;
            });
        } else {
            qCDebug(lcUi) << " file does not exists: " << path;
        }
    }

    // A channel list replaces the channels only when it is all that was
    // opened; named together with other items it is left alone.
    const bool alone = items.size() == 1 && result.entries.size() == 1
        && result.entries.first().kind == MediaScanResult::Entry::ChannelList;
    // Runs backwards because takeAt moves the later entries down, and going forwards would skip
    // one. The skipped lists therefore come out in reverse order: a.txt and b.txt are reported as
    // b, a.
    for (int i = result.entries.size() - 1; i >= 0; --i) {
        if (result.entries.at(i).kind == MediaScanResult::Entry::ChannelList && !alone)
            result.skippedChannelLists.append(result.entries.takeAt(i).path);
    }
    // The entry itself stays in entries, where the receiver finds the path of the list.
    if (alone) {
        const QString path = result.entries.first().path;
        result.channelListAlone = true;
        const QString suffix = QFileInfo(path).suffix().toLower();
        // An HLS playlist never gets here, as it was classified as playable. Only the M3U reader
        // is given the channel list's attributes to fill.
        if (suffix == QLatin1String("m3u8") || suffix == QLatin1String("m3u"))
            result.channelListRead = ProgramListFiles::loadProgramListFileM3U(path, result.channels,
                                                                                &result.channelListAttributes);
        else
            result.channelListRead = ProgramListFiles::loadProgramListFileTXT(path, result.channels);
    }
    return result;
}

QString nextFileAfter(const QString& finished, const MediaSuffixes& suffixes, const std::atomic_bool* cancelled)
{
    const QFileInfo finishedInfo(finished);
    const QString name = finishedInfo.fileName();
    bool found = false;
    QString next;
    walkFolderBreadthFirst(finishedInfo.absolutePath(), [&](const QFileInfo& entry) {
        if (cancelled && cancelled->load())
            return false;
        // Skipped before the name is compared, so the finished file must itself be playable by
        // these suffixes; if not, nothing is found and the result is empty. It is also empty after
        // the last file.
        if (!suffixes.isPlayableInFolder(entry))
            return true;
        if (!found) {
            // The whole name: "Bonus - Episode 1.mkv" is not "Episode 1.mkv".
            found = entry.fileName() == name;
            return true;
        }
        // If the walk gives a.mkv, cover.jpg and c.mkv, and jpg is not a playable suffix, c.mkv
        // follows a.mkv.
        next = entry.absoluteFilePath();
        return false;
    });
    return next;
}

// What the scanner and its running requests share: the requests hand
// their results to the scanner only while it exists.
struct MediaScanner::Shared {
    // Guards receiver. The cancel flag is atomic and is read without the lock during the work.
    QMutex mutex;
    MediaScanner* receiver = nullptr;
    std::atomic_bool cancelled{false};
};

MediaScanner::MediaScanner(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    // Lets the result travel as a signal argument through queued connections.
    qRegisterMetaType<MediaScanResult>();
    m_shared->receiver = this;
}

MediaScanner::~MediaScanner()
{
    // Cancelled before the lock is taken, so running walks stop early. The lock then waits at most
    // for a result being posted, not for a scan, and later results find no receiver.
    m_shared->cancelled.store(true);
    QMutexLocker locker(&m_shared->mutex);
    m_shared->receiver = nullptr;
}

template<typename Work, typename Done>
void MediaScanner::run(Work work, Done done)
{
    // The job holds its own reference, so the mutex and the flag outlive the scanner if need be;
    // it must not use this.
    std::shared_ptr<Shared> shared = m_shared;
    QThreadPool::globalInstance()->start([shared, work, done] {
        // Done without the lock, or the destructor would have to wait for the whole scan.
        auto result = work(&shared->cancelled);
        QMutexLocker locker(&shared->mutex);
        // Posted while the scanner cannot go away; a result still queued
        // when it does goes with it.
        if (MediaScanner* scanner = shared->receiver) {
            QMetaObject::invokeMethod(
                scanner, [scanner, done, result] { done(scanner, result); }, Qt::QueuedConnection);
        }
    });
}

int MediaScanner::start(const QStringList& items, const MediaSuffixes& suffixes)
{
    // Scans can run side by side and finish in any order, and a new one does not cancel the older.
    // The number in the result tells the receiver which request it answers.
    const int request = ++m_lastRequest;
    run(
        [items, suffixes, request](const std::atomic_bool* cancelled) {
            MediaScanResult result = scanMedia(items, suffixes, cancelled);
            result.request = request;
            return result;
        },
        [](MediaScanner* scanner, const MediaScanResult& result) { Q_EMIT scanner->finished(result); });
    return request;
}

void MediaScanner::findNextFile(const QString& finished, const MediaSuffixes& suffixes)
{
    // There is no request number here: the finished path is sent back with the answer, so the
    // receiver can match the two.
    run([finished, suffixes](const std::atomic_bool* cancelled) { return nextFileAfter(finished, suffixes, cancelled); },
        [finished](MediaScanner* scanner, const QString& next) { Q_EMIT scanner->nextFileFound(finished, next); });
}

#pragma once

#include "programlist_item.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class ConfigFile;
class QFileInfo;

// What a file is to the player, by the suffix lists of the application
// configuration: "exclusionlist.suffix", "diskimagelist.suffix",
// "iptvlist.suffix" and "localfileslist.suffix" (the one list of playable
// suffixes; its "*" admits any other suffix, but only for a file the user
// names: files met in a folder must have a suffix the list names).
class MediaSuffixes
{
public:
    enum Kind { Ignored, Playable, DiskImage, ChannelList };

    static MediaSuffixes fromConfig(ConfigFile& config);

    // named: the user chose this very file (not a folder holding it). A
    // ".m3u8" or ".m3u" that is an HLS playlist is a medium, not a channel
    // list; telling them apart reads the start of the file.
    Kind classify(const QFileInfo& file, bool named) const;
    // Whether a file met in a folder plays (what plays next at the end of
    // an item is chosen by this).
    bool isPlayableInFolder(const QFileInfo& file) const;

    // The start of the file is an HLS playlist (its own tags, which channel
    // lists do not carry).
    static bool isHlsPlaylist(const QString& path);

private:
    QStringList m_excluded;
    QStringList m_diskImages;
    QStringList m_channelLists;
    QStringList m_playable;
    bool m_anyPlayable = false;
};

// What a request to open files, folders and addresses comes to once every
// folder has been walked: the entries in the order met (a folder
// breadth-first), each with what it is.
struct MediaScanResult {
    struct Entry {
        enum Kind { Stream, Playable, DiskImage, ChannelList };
        Kind kind;
        QString path; // the address for a stream
    };
    // Each request gets the next number: the newest one decides what plays.
    int request = 0;
    QList<Entry> entries;
    // A channel list opened on its own (the request named that one file and
    // nothing else): its channels, read here too; ok is false when it could
    // not be read.
    bool channelListAlone = false;
    bool channelListRead = false;
    QList<ProgramListItem> channels;
    QMap<QString, QString> channelListAttributes;
    // Channel lists named together with other items: they replace no
    // channels. (Those met in a folder are left out without a word: a
    // folder brings media only.)
    QStringList skippedChannelLists;
};
Q_DECLARE_METATYPE(MediaScanResult)

// Does the work of a request: classifies and walks. Stops early (with what
// it found so far) when cancelled is set. Runs on any thread.
MediaScanResult scanMedia(const QStringList& items, const MediaSuffixes& suffixes,
                          const std::atomic_bool* cancelled = nullptr);

// The file that plays after finished (an absolute path) ended: breadth-first
// from its folder, the next playable file after it in the same folder, else
// the first one in its subfolders (in name order, then theirs). Empty when
// there is none. Runs on any thread.
QString nextFileAfter(const QString& finished, const MediaSuffixes& suffixes,
                      const std::atomic_bool* cancelled = nullptr);

// Runs requests on a worker thread and hands their results back on the
// thread it lives in, by signal. A request still running when the scanner
// is destroyed is cancelled and its result dropped.
class MediaScanner : public QObject
{
    Q_OBJECT

public:
    explicit MediaScanner(QObject* parent = nullptr);
    ~MediaScanner() override;

    // Returns the request's number.
    int start(const QStringList& items, const MediaSuffixes& suffixes);
    int lastRequest() const { return m_lastRequest; }
    // Looks for the file to play after finished (see nextFileAfter).
    void findNextFile(const QString& finished, const MediaSuffixes& suffixes);

Q_SIGNALS:
    void finished(const MediaScanResult& result);
    void nextFileFound(const QString& finished, const QString& next);

private:
    // Runs work on the worker thread, then done with its result on this
    // object's thread (unless the scanner is gone by then).
    template<typename Work, typename Done>
    void run(Work work, Done done);

    struct Shared;
    std::shared_ptr<Shared> m_shared;
    int m_lastRequest = 0;
};

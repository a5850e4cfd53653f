#pragma once

#include "programlist_item.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
class QTextCodec;

// The program lists and the files they are kept in: the channel lists a user
// opens (a text list or an M3U playlist) and the player's own list files in
// the data folder. Entries keep their order; duplicates are kept.
//
// Several players may run at once and share the data folder. Every change
// is made to the list as its file holds it now: under a lock on the data
// folder, a list whose file another player rewrote since this one last read
// or wrote it is read again, then changed and written. So no player writes
// back a stale copy over another's changes.
//
// Text list format, one entry a line:
//   name,url[,group[,logo[,number[,key=value...]]]]
// A comma inside a field is written "\,", a backslash "\\" and a line break
// "\n" or "\r"; a line without backslashes is split at every comma, so plain
// "name,url" files read as they always did. The fields after the address are
// written only as far as one of them holds something. The key=value fields
// tie a channel to the guide and the archive: tvg-id, tvg-name, tvg-shift,
// catchup, catchup-source and catchup-days (keys not known are passed over).
// The channel list keeps its header's attributes (the guide addresses...)
// on a first line "#EXTM3U key="value" ...".
class ProgramListFiles
{
public:
    // dataFolder holds "iptvlist.txt", "favoritelist.txt", "historylist.txt",
    // "localfileslist.txt" and "diskimages.txt".
    explicit ProgramListFiles(const QString& dataFolder);
    // Waits for a channel list being written (writeIptvInBackground).
    ~ProgramListFiles();
    ProgramListFiles(const ProgramListFiles&) = delete;
    ProgramListFiles& operator=(const ProgramListFiles&) = delete;

    // A line's bytes as text: UTF-8 (up to the first NUL) when they are valid
    // UTF-8, otherwise the legacy code page (GBK when none is given). The
    // readers pick Windows-1251 instead of GBK for a file whose other bytes
    // read as Cyrillic.
    static QString convertStringUnicode(const QByteArray& bytes, QTextCodec* legacy = nullptr);

    // The fields of a text list line, and one field written for such a line
    // (its commas and backslashes escaped). Also what the rename editor uses.
    static QStringList splitFields(const QString& line);
    static QString escapeField(QString field);

    // Append the entries of a file to list; false when it cannot be read.
    // headerAttributes, when given, receives the attributes of an
    // "#EXTM3U" line in front of the entries.
    static bool loadProgramListFileTXT(const QString& path, QList<ProgramListItem>& list,
                                       QMap<QString, QString>* headerAttributes = nullptr);
    // headerAttributes, when given, receives the attributes of the
    // "#EXTM3U" line (x-tvg-url...).
    static bool loadProgramListFileM3U(const QString& path, QList<ProgramListItem>& list,
                                       QMap<QString, QString>* headerAttributes = nullptr);
    // The same from a device open for reading (a list downloaded into memory).
    static bool readProgramListTXT(QIODevice* device, QList<ProgramListItem>& list,
                                   QMap<QString, QString>* headerAttributes = nullptr);
    static bool readProgramListM3U(QIODevice* device, QList<ProgramListItem>& list,
                                   QMap<QString, QString>* headerAttributes = nullptr);
    // Replaces the file whole or not at all: a failed write keeps the old file.
    static bool updateProgramListFile(const QList<ProgramListItem>& list, const QString& path,
                                      const QMap<QString, QString>& headerAttributes = {});

    static QList<ProgramListItem> readTextList(const QString& path);

    // A channel number as a list writes it: a whole number from 1 to
    // kMaxChannelNumber, blanks around it allowed; 0 for anything else.
    static int parseChannelNumber(QStringView text);
    static constexpr int kMaxChannelNumber = 99999;
    // "tvg-shift": hours ("+2", "-1.5"), at most kMaxShiftHours either way;
    // 0 for anything else.
    static double parseShiftHours(QStringView text);
    static constexpr double kMaxShiftHours = 24;
    // "catchup-days" / "timeshift": 1 to kMaxCatchupDays; 0 for anything else.
    static int parseCatchupDays(QStringView text);
    static constexpr int kMaxCatchupDays = 365;
    // The number a channel is known by: its own ("tvg-chno") when the list
    // gives one, else its place in the whole channel list, from 1.
    static int channelNumber(const QList<ProgramListItem>& channels, int position)
    {
        const int own = channels.at(position).number;
        return own > 0 ? own : position + 1;
    }

    // Replaces the channels with those of a ".m3u"/".m3u8" or ".txt" file
    // (suffix in any case); the first becomes the default program. A file
    // that cannot be read or holds no channel changes nothing (false).
    bool loadIPTVChannelListFile(const QString& path);
    bool loadIPTVChannelListLocalFile();
    // Replaces the channels; the first becomes the default program.
    void setIptvChannels(const QList<ProgramListItem>& channels,
                         const QMap<QString, QString>& attributes = {});
    bool updateIPTVChannelFile();
    // The same on a worker thread (a list of 50,000 channels is over 10 MB),
    // under the data folder's lock. Whatever reads, changes or writes the
    // channel list next waits for it first, so nothing reads the file
    // before it is written or takes it for another player's change.
    void writeIptvInBackground();

    void loadFavoriteListFile();
    void loadHistoryListFile();
    void loadLocalFilesListFile();
    void loadDiskImagesListFile();
    bool updateFavoriteFile();
    bool updateHistoryFile();
    bool updateLocalFilesList();
    bool updateDiskImagesFile();

    // How many entries the lists that keep only the latest ones hold. The
    // favourites and the channels have no limit: nothing a user put there
    // is ever dropped.
    static constexpr int kHistoryLimit = 129;
    static constexpr int kLocalFilesLimit = 65;
    static constexpr int kDiskImagesLimit = 65;

    // Each append adds copies and rewrites the list's file once. Local files
    // and disc images keep the latest kLocalFilesLimit and kDiskImagesLimit,
    // the history the latest kHistoryLimit; an entry already in the history
    // (same name and url) is not added again.
    void appendFavoriteProgram(const ProgramListItem& item) { appendFavoritePrograms({item}); }
    void appendFavoritePrograms(const QList<ProgramListItem>& items);
    void appendLocalPlayableFile(const ProgramListItem& item) { appendLocalPlayableFiles({item}); }
    void appendLocalPlayableFiles(const QList<ProgramListItem>& items);
    void appendDiskImageFile(const ProgramListItem& item) { appendDiskImageFiles({item}); }
    void appendDiskImageFiles(const QList<ProgramListItem>& items);
    // True when the history changed.
    bool appendHistoryProgram(const ProgramListItem& item);

    enum ListId { IptvList, FavoriteList, HistoryList, LocalFilesList, DiskImagesList };
    // Changes a list as its file holds it now (see above): change() gets the
    // list, read again first when another player rewrote the file, and
    // returns whether it changed anything; then the file is written. Returns
    // what change() returned; reloaded tells whether the list was read again.
    bool changeList(ListId id, const std::function<bool(QList<ProgramListItem>&)>& change,
                    bool* reloaded = nullptr);
    // Reads a list again when another player rewrote its file since; true
    // when it did.
    bool reloadIfChanged(ListId id);

    bool getDefaultPlayProgram(ProgramListItem& out) const;

    const QList<ProgramListItem>& iptvChannels() const { return m_iptv; }
    const QList<ProgramListItem>& favorites() const { return m_favorites; }
    const QList<ProgramListItem>& history() const { return m_history; }
    const QList<ProgramListItem>& localFiles() const { return m_localFiles; }
    const QList<ProgramListItem>& diskImages() const { return m_diskImages; }
    // The same lists, to change in place (delete, rename, clear); the caller
    // writes the list's file afterwards with its update function.
    QList<ProgramListItem>& editableIptvChannels() { return m_iptv; }
    QList<ProgramListItem>& editableFavorites() { return m_favorites; }
    QList<ProgramListItem>& editableHistory() { return m_history; }
    QList<ProgramListItem>& editableLocalFiles() { return m_localFiles; }
    QList<ProgramListItem>& editableDiskImages() { return m_diskImages; }
    // The "#EXTM3U" attributes of the last channel list loaded (kept with
    // the channels in the data folder).
    const QMap<QString, QString>& channelListAttributes() const { return m_channelListAttributes; }

    QString dataFilePath(const QString& fileName) const;

private:
    // What a file was when this object last read or wrote it.
    struct FileStamp {
        bool exists = false;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        bool operator==(const FileStamp& other) const
        {
            return exists == other.exists && inode == other.inode && size == other.size
                && modified == other.modified;
        }
    };
    static FileStamp stampOf(const QString& path);
    QList<ProgramListItem>& listOf(ListId id);
    static QString fileNameOf(ListId id);
    void loadList(ListId id);
    bool writeList(ListId id);
    void loadListFile(const QString& fileName, QList<ProgramListItem>& list);
    bool updateListFile(const QString& fileName, const QList<ProgramListItem>& list);
    void appendBounded(ListId id, const QList<ProgramListItem>& items, int limit);

    QString m_dataFolder;
    QList<ProgramListItem> m_iptv;
    QList<ProgramListItem> m_favorites;
    QList<ProgramListItem> m_history;
    QList<ProgramListItem> m_localFiles;
    QList<ProgramListItem> m_diskImages;
    ProgramListItem m_defaultProgram;
    bool m_hasDefaultProgram = false;
    QMap<QString, QString> m_channelListAttributes;
    FileStamp m_stamps[5];
    // The channel list written in the background, and its stamp once it is.
    struct IptvWriter;
    std::unique_ptr<IptvWriter> m_iptvWriter;
    void finishIptvWrites();
};

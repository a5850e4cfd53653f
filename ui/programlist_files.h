#pragma once

#include "programlist_item.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QIODevice;
class QTextCodec;

// The program lists and the files they are kept in: the channel lists a user
// opens (a text list or an M3U playlist) and the player's own list files in
// the data folder. Entries keep their order; duplicates are kept.
//
// Text list format, one entry a line: name,url[,group[,logo]]. A comma inside
// a field is written "\,", a backslash "\\" and a line break "\n" or "\r";
// a line without backslashes is split at every comma, so plain "name,url"
// files read as they always did.
class ProgramListFiles
{
public:
    // dataFolder holds "iptvlist.txt", "favoritelist.txt", "historylist.txt",
    // "localfileslist.txt" and "diskimages.txt".
    explicit ProgramListFiles(const QString& dataFolder);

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
    static bool loadProgramListFileTXT(const QString& path, QList<ProgramListItem>& list);
    // headerAttributes, when given, receives the attributes of the
    // "#EXTM3U" line (x-tvg-url...).
    static bool loadProgramListFileM3U(const QString& path, QList<ProgramListItem>& list,
                                       QMap<QString, QString>* headerAttributes = nullptr);
    // The same from a device open for reading (a list downloaded into memory).
    static bool readProgramListTXT(QIODevice* device, QList<ProgramListItem>& list);
    static bool readProgramListM3U(QIODevice* device, QList<ProgramListItem>& list,
                                   QMap<QString, QString>* headerAttributes = nullptr);
    // Replaces the file whole or not at all: a failed write keeps the old file.
    static bool updateProgramListFile(const QList<ProgramListItem>& list, const QString& path);

    static QList<ProgramListItem> readTextList(const QString& path);

    // Replaces the channels with those of a ".m3u"/".m3u8" or ".txt" file
    // (suffix in any case); the first becomes the default program.
    bool loadIPTVChannelListFile(const QString& path);
    bool loadIPTVChannelListLocalFile();
    // Replaces the channels; the first becomes the default program.
    void setIptvChannels(const QList<ProgramListItem>& channels);
    bool updateIPTVChannelFile();

    void loadFavoriteListFile();
    void loadHistoryListFile();
    void loadLocalFilesListFile();
    void loadDiskImagesListFile();
    bool updateFavoriteFile();
    bool updateHistoryFile();
    bool updateLocalFilesList();
    bool updateDiskImagesFile();

    // Each append adds a copy and rewrites the list's file. Favourites, local
    // files and disc images keep at most 65 entries, the history at most 129;
    // an entry already in the history (same name and url) is not added again.
    void appendFavoriteProgram(const ProgramListItem& item);
    void appendLocalPlayableFile(const ProgramListItem& item);
    void appendDiskImageFile(const ProgramListItem& item);
    void appendHistoryProgram(const ProgramListItem& item);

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
    // The "#EXTM3U" attributes of the last channel list loaded.
    const QMap<QString, QString>& channelListAttributes() const { return m_channelListAttributes; }

    QString dataFilePath(const QString& fileName) const;

private:
    void loadListFile(const QString& fileName, QList<ProgramListItem>& list);
    bool updateListFile(const QString& fileName, const QList<ProgramListItem>& list);
    void appendBounded(const QString& fileName, QList<ProgramListItem>& list, const ProgramListItem& item);

    QString m_dataFolder;
    QList<ProgramListItem> m_iptv;
    QList<ProgramListItem> m_favorites;
    QList<ProgramListItem> m_history;
    QList<ProgramListItem> m_localFiles;
    QList<ProgramListItem> m_diskImages;
    ProgramListItem m_defaultProgram;
    bool m_hasDefaultProgram = false;
    QMap<QString, QString> m_channelListAttributes;
};

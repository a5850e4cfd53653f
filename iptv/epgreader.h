#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;

// A channel of the loaded lists, as the guide reader matches it.
struct EpgChannel {
    // What the store files the channel's programmes under.
    QString key;
    // The list's tvg-id: matched to the guide's <channel id>.
    QString tvgId;
    // The list's tvg-name and name: matched to a <display-name> when the
    // tvg-id is missing or not in the guide.
    QStringList names;
    // tvg-shift, in seconds: moves every time of the channel.
    qint64 shiftSeconds = 0;
};

// One programme as it is kept. Times are seconds since the epoch (UTC);
// stop is -1 when the guide gave none (the store then ends it at the
// channel's next start).
struct EpgProgramme {
    QString channel;
    qint64 start = 0;
    qint64 stop = -1;
    QString title;
    QString subTitle;
    QString description;
    QString category;
    QString episode;
    QString icon;
};

// Reads an XMLTV guide as it streams in, plain, gzip or xz (told by the
// first bytes), and hands on the programmes of the known channels only.
// Memory stays flat whatever the guide's size: nothing is kept but the map
// of the guide's channel ids to ours and the programme being read.
class EpgReader
{
public:
    enum class Status {
        Complete,
        // Stopped at a fault of the XML (or a guide cut off); what came
        // before it was handed on.
        Malformed,
        // A DOCTYPE declaring entities: refused before any is expanded.
        Refused,
        // Larger than the cap once decompressed.
        TooLarge,
        // The consumer asked to stop.
        Stopped,
    };

    // Longest description kept, in bytes of UTF-8.
    static constexpr int kMaxDescriptionBytes = 4096;

    // languages: the user's, the preferred first ("de", "zh_CN"...).
    explicit EpgReader(const QList<EpgChannel>& channels, const QStringList& languages = {});

    // The decompressed size beyond which reading stops (TooLarge).
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }

    // Called for each programme kept; returning false stops the reading.
    using ProgrammeSink = std::function<bool(const EpgProgramme&)>;
    // Called now and then with the bytes read from the device so far (as
    // they came: compressed when the guide is).
    using ProgressSink = std::function<void(qint64 bytesRead)>;

    // device is open for reading; it is read to its end or to the fault.
    Status read(QIODevice* device, const ProgrammeSink& sink, const ProgressSink& progress = {});

    // Why the reading stopped early, for a user (line of the fault).
    const QString& errorText() const { return m_errorText; }
    qint64 programmesKept() const { return m_kept; }
    qint64 programmesSkipped() const { return m_skipped; }

    // "YYYYMMDDhhmm[ss] [±hhmm]" (no offset: UTC) to seconds since the
    // epoch; false for anything else.
    static bool parseTime(QStringView text, qint64* seconds);

    // A device that decompresses device as it is read, when its first bytes
    // are those of gzip or xz; null for a plain one. device stays the
    // caller's.
    static std::unique_ptr<QIODevice> decompressing(QIODevice* device);

    // The form names are compared in: lower case, without white space.
    static QString matchName(QStringView name);

private:
    struct Parsing;

    void addGuideChannel(const QString& id, const QStringList& displayNames);
    const QList<int>* channelsFor(const QString& guideId);
    int languageRank(QStringView lang) const;

    QList<EpgChannel> m_channels;
    QMultiHash<QString, int> m_byTvgId;
    QHash<QString, QList<int>> m_byName;
    // The guide's channel ids met so far, in lower case.
    QSet<QString> m_guideIds;
    // Guide channel id -> our channels (an empty list: none of ours).
    QHash<QString, QList<int>> m_guideChannels;
    QStringList m_languages;
    qint64 m_maxBytes = 2LL * 1024 * 1024 * 1024;
    QString m_errorText;
    qint64 m_kept = 0;
    qint64 m_skipped = 0;
};

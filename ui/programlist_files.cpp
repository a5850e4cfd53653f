/*
 * Reads and writes program lists, as M3U or as the player's own comma-separated text, and keeps
 * five of them in a data folder that several players may share. Reading goes through
 * forEachLine(), which decodes the lines, to a parser that appends items; writing replaces the
 * whole file at once. A stamp of each list's file tells whether another player changed it, and
 * changeList() locks, reads again if needed, changes and writes. The channel list can also be
 * written on a worker thread, and finishIptvWrites() has to run before its file or stamp is used.
 */
#include "programlist_files.h"

#include "coreplayer_address.h"
#include "coreplayer_charset.h"
#include "logging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSet>
#include <QTextCodec>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>

#include <sys/stat.h>

namespace {

// File names inside the data folder. Lists saved under an old name are not found again after a
// change here.
const char kIptvFile[] = "iptvlist.txt";
const char kFavoriteFile[] = "favoritelist.txt";
const char kHistoryFile[] = "historylist.txt";
const char kLocalFilesFile[] = "localfileslist.txt";
const char kDiskImagesFile[] = "diskimages.txt";

// Calls lineRead with every line of the file, whole and decoded: UTF-8 (up
// to a NUL), or the file's legacy code page for the lines that are not.
// Line ends (LF or CR LF) and a UTF-8 byte-order mark are removed.
template<typename LineRead>
bool forEachLine(QIODevice& file, LineRead lineRead)
{
    // Works on QString and QByteArray alike; ch makes the character type that fits. For "a", CR,
    // LF, "b" it hands out start 0 length 1, then start 3 length 1. A line end at the very end
    // adds no empty line.
    auto eachLine = [](const auto& text, auto ch, auto handle) {
        int start = 0;
        while (start < text.size()) {
            int end = text.indexOf(ch('\n'), start);
            if (end < 0)
                end = text.size();
            int stop = end;
            if (stop > start && text.at(stop - 1) == ch('\r'))
                --stop;
            handle(start, stop - start);
            start = end + 1;
        }
    };

    // Nearly every list is UTF-8 throughout: read and decode it a block of
    // whole lines at a time, in small buffers that the allocator reuses (a
    // list of 50,000 channels is over 10 MB), up to the first block that is
    // not valid UTF-8.
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    // The size of one read, not a limit on lines: a longer line stays in bytes and grows until its
    // end is read.
    constexpr qint64 kBlock = 32 * 1024;
    QByteArray bytes;
    bool first = true;
    bool valid = true;
    while (valid) {
        // Asked before reading, so the pass after the last read still runs and takes a final line
        // that has no line end.
        const bool atEnd = file.atEnd();
        if (!atEnd)
            bytes += file.read(kBlock);
        // Checked once, when three bytes are there, since the mark counts only at the start of the
        // file.
        if (first && bytes.size() >= 3) {
            if (bytes.startsWith("\xEF\xBB\xBF"))
                bytes.remove(0, 3);
            first = false;
        }
        if (bytes.isEmpty() && atEnd)
            break;
        // Whole lines only, unless the file has no more.
        const int end = atEnd ? bytes.size() : bytes.lastIndexOf('\n') + 1;
        // No line end so far: read on and keep what there is.
        if (end <= 0)
            continue;
        // A new state for each block is enough. The block ends after an LF, a byte that never
        // occurs inside a longer UTF-8 sequence, so no character is cut in two.
        QTextCodec::ConverterState state;
        const QString text = utf8->toUnicode(bytes.constData(), end, &state);
        if (state.invalidChars > 0 || state.remainingChars > 0) {
            // No line of this block has been handed out yet and its bytes are still held, so the
            // slower path below starts with it and no line is lost or given twice.
            valid = false;
            break;
        }
        eachLine(text, [](char c) { return QLatin1Char(c); }, [&](int start, int length) {
            QStringView line = QStringView(text).mid(start, length);
            const int nul = line.indexOf(QChar(0));
            lineRead(nul >= 0 ? line.left(nul) : line);
        });
        // What is left is the start of a line whose end comes with the next read.
        bytes.remove(0, end);
    }
    if (valid)
        return true;
    bytes += file.readAll();
    if (first && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    // The rest line by line; the lines that are not UTF-8 choose the legacy
    // code page together.
    QList<QByteArray> lines;
    // The bad lines are judged as one text because a single short name says little about its code
    // page.
    QByteArray legacyBytes;
    eachLine(bytes, [](char c) { return c; }, [&](int start, int length) {
        lines.append(bytes.mid(start, length));
        QTextCodec::ConverterState lineState;
        utf8->toUnicode(lines.last().constData(), length, &lineState);
        if (lineState.invalidChars > 0 || lineState.remainingChars > 0)
            legacyBytes += lines.last() + '\n';
    });
    QTextCodec* legacy = QTextCodec::codecForName(TextCharset::detectLegacy(legacyBytes));
    for (const QByteArray& line : qAsConst(lines)) {
        // Decides line by line again, so valid UTF-8 lines between the others keep their meaning.
        // Without a legacy codec, GBK is used.
        const QString decoded = ProgramListFiles::convertStringUnicode(line, legacy);
        lineRead(QStringView(decoded));
    }
    return true;
}

} // namespace

// Undoes escapeField(). The line a\,b,c gives the two fields "a,b" and "c". A backslash before any
// other character, or at the end of the line, stays as it is. Empty fields are kept, since the
// fields are known by position.
QStringList ProgramListFiles::splitFields(const QString& line)
{
    if (!line.contains(QLatin1Char('\\')))
        return line.split(QLatin1Char(','));
    QStringList fields;
    QString field;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        const QChar next = i + 1 < line.size() ? line.at(i + 1) : QChar();
        if (c == QLatin1Char('\\') && (next == QLatin1Char(',') || next == QLatin1Char('\\'))) {
            field += next;
            ++i;
        } else if (c == QLatin1Char('\\') && (next == QLatin1Char('n') || next == QLatin1Char('r'))) {
            field += next == QLatin1Char('n') ? QLatin1Char('\n') : QLatin1Char('\r');
            ++i;
        } else if (c == QLatin1Char(',')) {
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it, so it is added here; an empty one counts too.
    fields.append(field);
    return fields;
}

QString ProgramListFiles::escapeField(QString field)
{
    // Most fields need no escape: they go back as they came, not copied.
    const bool plain = std::none_of(field.cbegin(), field.cend(), [](QChar c) {
        return c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char('\n')
               || c == QLatin1Char('\r');
    });
    if (plain)
        return field;
    // Backslashes go first: later, this step would double the ones that the other replacements put
    // in. The field a\b,c becomes a\\b\,c.
    field.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    field.replace(QLatin1Char(','), QLatin1String("\\,"));
    // A line break would end the line: file names may hold one.
    field.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    field.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return field;
}

namespace {

void appendField(QByteArray& out, const QString& field)
{
    out += ProgramListFiles::escapeField(field).toUtf8();
}

// One copy of each group name for all the channels of a list.
class SharedStrings
{
public:
    // Neighbouring channels often share a group, so the last string is compared before the set is
    // searched, without making a copy of the text. The strings returned share one buffer, as
    // QString copies do.
    QString shared(QStringView text)
    {
        if (m_last == text)
            return m_last;
        QString copy = text.toString();
        auto it = m_strings.constFind(copy);
        if (it == m_strings.constEnd())
            it = m_strings.insert(copy);
        m_last = *it;
        return m_last;
    }

private:
    QSet<QString> m_strings;
    QString m_last;
};

// ASCII only, so letters of other scripts end a name instead of becoming part of it.
bool isAttributeNameChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_');
}

// Calls found(name, value) for the key="value" (or key=value) pairs of an
// "#EXTM3U" or "#EXTINF" line, as views into the line.
template<typename Found>
void forEachAttribute(QStringView text, Found found)
{
    // In the text -1 tvg-id="a b" x=5 the "-1" is dropped because no equals sign follows it, then
    // come tvg-id with "a b" and x with "5". An equals sign has to follow the name directly.
    int i = 0;
    const int size = text.size();
    while (i < size) {
        if (!isAttributeNameChar(text.at(i))) {
            ++i;
            continue;
        }
        const int nameStart = i;
        while (i < size && isAttributeNameChar(text.at(i)))
            ++i;
        if (i >= size || text.at(i) != QLatin1Char('='))
            continue;
        const QStringView name = text.mid(nameStart, i - nameStart);
        ++i;
        int valueStart = i;
        int valueEnd = i;
        if (i < size && text.at(i) == QLatin1Char('"')) {
            const int close = text.indexOf(QLatin1Char('"'), i + 1);
            // A quote that is never closed gives an empty value. The scan goes on just behind the
            // quote, so pairs further along are still found.
            if (close < 0) {
                found(name, QStringView());
                continue;
            }
            valueStart = i + 1;
            valueEnd = close;
            i = close + 1;
        } else {
            // An unquoted value ends at white space or at a quote.
            while (i < size && !text.at(i).isSpace() && text.at(i) != QLatin1Char('"'))
                ++i;
            valueEnd = i;
        }
        found(name, text.mid(valueStart, valueEnd - valueStart));
    }
}

// Index of the comma that ends the duration and attributes of an "#EXTINF"
// line: the first one outside a quoted value; -1 when there is none.
int nameSeparator(QStringView line)
{
    // In group-title="News, World",One the comma after News is inside quotes, so the one before
    // One is returned.
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('"'))
            quoted = !quoted;
        else if (line.at(i) == QLatin1Char(',') && !quoted)
            return i;
    }
    return -1;
}

// Adds the HTTP options of a channel to its address as
// "address|User-Agent=...&Referer=...".
QString addressWithHeaders(const QString& address, const QString& userAgent, const QString& referrer)
{
    // Values are percent-encoded, so an "&" or "|" inside one cannot be taken for a separator.
    // User agent "A B" and referrer "C" add |User-Agent=A%20B&Referer=C to an address that has no
    // "|" yet.
    QStringList headers;
    if (!userAgent.isEmpty())
        headers.append(QStringLiteral("User-Agent=") + QString::fromLatin1(QUrl::toPercentEncoding(userAgent)));
    if (!referrer.isEmpty())
        headers.append(QStringLiteral("Referer=") + QString::fromLatin1(QUrl::toPercentEncoding(referrer)));
    if (headers.isEmpty())
        return address;
    // An address that already carries headers gets these added to them.
    const QChar separator = address.contains(QLatin1Char('|')) ? QLatin1Char('&') : QLatin1Char('|');
    return address + separator + headers.join(QLatin1Char('&'));
}

// The attributes that tie a channel to the guide and the archive, as an
// "#EXTINF" line or the "#EXTM3U" header (for every channel) gives them.
struct GuideAttributes {
    QString tvgId;
    QString tvgName;
    QString catchupMode;
    QString catchupSource;
    // Optional, because 0 is a value of its own: a channel with tvg-shift="0" cancels a shift that
    // the header gives to the list.
    std::optional<double> shiftHours;
    std::optional<int> catchupDays;
    // The older "timeshift": days of archive, when "catchup-days" is not given.
    std::optional<int> timeshiftDays;

    // False for an attribute of some other kind.
    bool take(QStringView name, QStringView value)
    {
        // Attribute names are matched without regard to case. The values keep theirs, except the
        // catchup mode, which is lowered.
        auto is = [name](const char* key) { return name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0; };
        if (is("tvg-id"))
            tvgId = value.trimmed().toString();
        else if (is("tvg-name"))
            tvgName = value.trimmed().toString();
        else if (is("tvg-shift"))
            shiftHours = number<double>(value, ProgramListFiles::parseShiftHours);
        else if (is("catchup") || is("catchup-type"))
            catchupMode = value.trimmed().toString().toLower();
        else if (is("catchup-source"))
            catchupSource = value.trimmed().toString();
        else if (is("catchup-days"))
            catchupDays = number<int>(value, ProgramListFiles::parseCatchupDays);
        else if (is("timeshift"))
            timeshiftDays = number<int>(value, ProgramListFiles::parseCatchupDays);
        else
            return false;
        return true;
    }

    // A value that is no number at all counts as not given: the header's,
    // or the other attribute's, holds then.
    template<typename T>
    static std::optional<T> number(QStringView value, T (*parse)(QStringView))
    {
        // Tests only whether the text is a number, allowing the leading plus and decimal comma
        // that parseShiftHours() takes. A number that parse then turns down counts as given: 2.5
        // days becomes 0 and does not fall back to the header.
        bool ok = false;
        QString text = value.trimmed().toString();
        if (text.startsWith(QLatin1Char('+')))
            text.remove(0, 1);
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        text.toDouble(&ok);
        return ok ? std::optional<T>(parse(value)) : std::nullopt;
    }

    // Each of the channel's own wins over the header's.
    void applyTo(ProgramListItem& item, const GuideAttributes& header) const
    {
        // Id and name belong to one channel, so the header's are not passed on.
        item.tvgId = tvgId;
        item.tvgName = tvgName;
        item.tvgShiftHours = shiftHours ? *shiftHours : header.shiftHours.value_or(0);
        item.catchupMode = !catchupMode.isEmpty() ? catchupMode : header.catchupMode;
        item.catchupSource = !catchupSource.isEmpty() ? catchupSource : header.catchupSource;
        // The choice is made per source first: a channel's own timeshift of 3 wins over a
        // catchup-days of 7 in the header.
        item.catchupDays = days() ? *days() : header.days().value_or(0);
        // Days alone: the provider's usual archive addresses.
        if (item.catchupMode.isEmpty() && item.catchupDays > 0)
            item.catchupMode = QStringLiteral("default");
    }

    std::optional<int> days() const { return catchupDays ? catchupDays : timeshiftDays; }
};

} // namespace

struct ProgramListFiles::IptvWriter {
    // One thread: the writes go out in their order.
    QThreadPool pool;
    // Guards written and stamp, which the worker sets. The worker does not touch started; it gets
    // its number as a copy.
    QMutex mutex;
    quint64 started = 0;
    // Of the last write that succeeded.
    quint64 written = 0;
    FileStamp stamp;
};

ProgramListFiles::ProgramListFiles(const QString& dataFolder)
    : m_dataFolder(dataFolder)
{
}

ProgramListFiles::~ProgramListFiles()
{
    // The queued writes use the writer's mutex and stamp. The pool is its first member and so is
    // destroyed last; its own waiting would come after those two are gone.
    finishIptvWrites();
}

// Plain ASCII passes as UTF-8. A null legacy codec means GBK.
QString ProgramListFiles::convertStringUnicode(const QByteArray& bytes, QTextCodec* legacy)
{
    QTextCodec::ConverterState state;
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    // Decoded once just for the check; remainingChars catches a sequence cut off at the end, which
    // invalidChars does not count.
    utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0) {
        const int nul = bytes.indexOf('\0');
        return QString::fromUtf8(nul >= 0 ? bytes.left(nul) : bytes);
    }
    return (legacy ? legacy : QTextCodec::codecForName("GBK"))->toUnicode(bytes);
}

// Appends to the list without clearing it. False means that the file could not be opened; one
// without entries gives true, so callers that need channels look at the list as well.
bool ProgramListFiles::loadProgramListFileTXT(const QString& path, QList<ProgramListItem>& list,
                                              QMap<QString, QString>* headerAttributes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcList) << "can't open program list file." << path;
        return false;
    }
    return readProgramListTXT(&file, list, headerAttributes);
}

bool ProgramListFiles::readProgramListTXT(QIODevice* device, QList<ProgramListItem>& list,
                                          QMap<QString, QString>* headerAttributes)
{
    // A header counts only in the first line; further down, a channel may have a name that begins
    // like one.
    bool firstLine = true;
    SharedStrings sources;
    return forEachLine(*device, [&](QStringView line) {
        const bool first = firstLine;
        firstLine = false;
        if (line.isEmpty())
            return;
        // The channel list's header, kept in front of its channels.
        if (first && line.startsWith(QLatin1String("#EXTM3U"))) {
            if (headerAttributes) {
                // Skips the seven characters of "#EXTM3U". Names are stored in lower case, and a
                // name given twice keeps its last value.
                forEachAttribute(line.mid(7), [headerAttributes](QStringView name, QStringView value) {
                    headerAttributes->insert(name.toString().toLower(), value.toString());
                });
            }
            return;
        }
        const QStringList fields = splitFields(line.toString());
        if (fields.size() < 2)
            return;
        // The line One,ADDRESS,News,,7,tvg-id=one gives group News, no logo, number 7 and guide id
        // "one". Fields missing at the end read as empty, so short lines are entries too.
        ProgramListItem item;
        item.name = fields.at(0);
        item.url = fields.at(1);
        item.group = fields.value(2);
        item.logo = fields.value(3);
        item.number = parseChannelNumber(fields.value(4));
        // A fifth field is a channel number or nothing.
        if (item.number == 0 && !fields.value(4).isEmpty())
            return;
        // Then "name=value" fields; a name this version does not know is
        // passed over, anything else makes the line no entry.
        for (int i = 5; i < fields.size(); ++i) {
            const QString& field = fields.at(i);
            // Split at the first equals sign only, so a value such as an address may hold more of
            // them.
            const int equals = field.indexOf(QLatin1Char('='));
            if (equals <= 0)
                return;
            const QString name = field.left(equals);
            const QStringView value = QStringView(field).mid(equals + 1);
            if (name == QLatin1String("tvg-id"))
                item.tvgId = value.toString();
            else if (name == QLatin1String("tvg-name"))
                item.tvgName = value.toString();
            else if (name == QLatin1String("tvg-shift"))
                item.tvgShiftHours = parseShiftHours(value);
            else if (name == QLatin1String("catchup"))
                item.catchupMode = value.toString();
            else if (name == QLatin1String("catchup-source"))
                item.catchupSource = sources.shared(value);
            else if (name == QLatin1String("catchup-days"))
                item.catchupDays = parseCatchupDays(value);
        }
        // Reached only when each field was accepted, so a line turned down half way leaves nothing
        // behind.
        list.append(item);
    });
}

bool ProgramListFiles::loadProgramListFileM3U(const QString& path, QList<ProgramListItem>& list,
                                              QMap<QString, QString>* headerAttributes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcList) << "can't open program list file." << path;
        return false;
    }
    return readProgramListM3U(&file, list, headerAttributes);
}

bool ProgramListFiles::readProgramListM3U(QIODevice* device, QList<ProgramListItem>& list,
                                          QMap<QString, QString>* headerAttributes)
{
    // True from an "#EXTINF" line until its address line. What comes between adds to item, which
    // goes into the list only with the address.
    bool pending = false;
    ProgramListItem item;
    SharedStrings groups;
    SharedStrings sources;
    bool groupFromAttribute = false;
    QString userAgent;
    QString referrer;
    // What the header gives every channel that does not say otherwise.
    GuideAttributes listDefaults;
    return forEachLine(*device, [&](QStringView rawLine) {
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty())
            return;
        // Taken wherever it stands, not just in the first line; its values hold for the channels
        // after it.
        if (line.startsWith(QLatin1String("#EXTM3U"))) {
            forEachAttribute(line.mid(7), [&](QStringView name, QStringView value) {
                // The result is not needed here: the header's attributes go to the caller whether
                // or not they concern the guide.
                listDefaults.take(name, value);
                if (headerAttributes)
                    headerAttributes->insert(name.toString().toLower(), value.toString());
            });
            return;
        }
        if (line.startsWith(QLatin1String("#EXTINF"))) {
            // Cleared before the line is checked, so that after an unusable "#EXTINF" the next
            // address is skipped and not given to the channel before it.
            pending = false;
            const int comma = nameSeparator(line);
            if (comma < 0)
                return;
            // Item and HTTP options start empty, or a channel would inherit the logo or user agent
            // of the one before.
            item = ProgramListItem();
            userAgent.clear();
            referrer.clear();
            GuideAttributes own;
            // Only the part before the name is searched, so a name that contains key=value text
            // sets nothing.
            forEachAttribute(line.left(comma), [&](QStringView name, QStringView value) {
                if (own.take(name, value))
                    return;
                auto is = [name](const char* key) {
                    return name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0;
                };
                if (is("tvg-logo"))
                    item.logo = value.toString();
                else if (is("tvg-chno"))
                    item.number = parseChannelNumber(value);
                else if (is("group-title"))
                    item.group = groups.shared(value);
                else if (is("user-agent"))
                    userAgent = value.toString();
                else if (is("referrer"))
                    referrer = value.toString();
            });
            // Done after the whole line is read because attributes may stand in any order and
            // timeshift matters only without catchup-days.
            own.applyTo(item, listDefaults);
            if (!item.catchupSource.isEmpty())
                item.catchupSource = sources.shared(item.catchupSource);
            // Remembered for a following "#EXTGRP" line, which gives the group only when
            // group-title did not.
            groupFromAttribute = !item.group.isEmpty();
            item.name = line.mid(comma + 1).trimmed().toString();
            pending = true;
            return;
        }
        if (line.startsWith(QLatin1Char('#'))) {
            // Options outside an entry belong to no channel and are passed over.
            if (!pending)
                return;
            if (line.startsWith(QLatin1String("#EXTGRP:"))) {
                if (!groupFromAttribute)
                    item.group = groups.shared(line.mid(8).trimmed());
            } else if (line.startsWith(QLatin1String("#EXTVLCOPT:"))) {
                const QStringView option = line.mid(11).trimmed();
                const int equals = option.indexOf(QLatin1Char('='));
                const QString key = option.left(equals).trimmed().toString().toLower();
                const QString value = equals < 0 ? QString() : option.mid(equals + 1).trimmed().toString();
                // An option line comes after the "#EXTINF" line, so its value replaces one from
                // the user-agent or referrer attribute.
                if (key == QLatin1String("http-user-agent"))
                    userAgent = value;
                else if (key == QLatin1String("http-referrer") || key == QLatin1String("http-referer"))
                    referrer = value;
            }
            return;
        }
        if (!pending)
            return;
        // One "#EXTINF" line serves one address. Another address right after it is skipped, and so
        // is the entry when its target is not accepted.
        pending = false;
        if (!CorePlayerAddress::isChannelTarget(line))
            return;
        item.url = addressWithHeaders(line.toString(), userAgent, referrer);
        list.append(item);
    });
}

// Writes the form that readProgramListTXT() reads. QSaveFile collects the content in a temporary
// file and puts it in place on commit, so a reader sees the old list or the new one, never half of
// one.
bool ProgramListFiles::updateProgramListFile(const QList<ProgramListItem>& list, const QString& path,
                                             const QMap<QString, QString>& headerAttributes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcList) << "can't open program list file." << path << file.errorString();
        return false;
    }
    QByteArray content;
    // An estimate that saves reallocations; longer lines still fit.
    content.reserve(list.size() * 160);
    // A header line is read as one only in front: a first channel whose name
    // looks like one gets an empty header before it.
    if (!headerAttributes.isEmpty()
        || (!list.isEmpty() && list.first().name.startsWith(QLatin1String("#EXTM3U")))) {
        content += "#EXTM3U";
        for (auto it = headerAttributes.cbegin(); it != headerAttributes.cend(); ++it) {
            // A value never holds a quote (the M3U reader ends it there).
            content += ' ' + it.key().toUtf8() + "=\"" + it.value().toUtf8() + '"';
        }
        content += '\n';
    }
    // Declared outside the loop and cleared for each channel, so its memory is used again.
    QList<QPair<const char*, QString>> extras;
    for (const ProgramListItem& item : list) {
        appendField(content, item.name);
        content += ',';
        appendField(content, item.url);
        extras.clear();
        if (!item.tvgId.isEmpty())
            extras.append({"tvg-id", item.tvgId});
        if (!item.tvgName.isEmpty())
            extras.append({"tvg-name", item.tvgName});
        // Zero is left out because the reader takes a missing shift as zero.
        if (item.tvgShiftHours != 0)
            extras.append({"tvg-shift", QString::number(item.tvgShiftHours)});
        if (!item.catchupMode.isEmpty())
            extras.append({"catchup", item.catchupMode});
        if (!item.catchupSource.isEmpty())
            extras.append({"catchup-source", item.catchupSource});
        if (item.catchupDays > 0)
            extras.append({"catchup-days", QString::number(item.catchupDays)});
        // Only as far as needed: lists without numbers, groups, logos or
        // guide ties keep the short lines that older versions read.
        const bool more = !extras.isEmpty();
        const bool number = item.number > 0;
        // Fields are known by position, so a later one needs the empty ones before it. A channel
        // with only number 7 becomes NAME,ADDRESS,,,7 and one with only a guide id x becomes
        // NAME,ADDRESS,,,,tvg-id=x.
        if (!item.group.isEmpty() || !item.logo.isEmpty() || number || more) {
            content += ',';
            appendField(content, item.group);
        }
        if (!item.logo.isEmpty() || number || more) {
            content += ',';
            appendField(content, item.logo);
        }
        if (number || more)
            content += ',';
        if (number)
            content += QByteArray::number(item.number);
        for (const auto& extra : qAsConst(extras)) {
            content += ',';
            content += extra.first;
            content += '=';
            // Only the value needs escaping; the names above hold no comma or backslash.
            appendField(content, extra.second);
        }
        content += '\n';
    }
    // Commit reports errors that came up only while the data went to disk. On failure the file
    // that was there before stays.
    if (file.write(content) != content.size() || !file.commit()) {
        qCWarning(lcList) << "can't write program list file." << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

// A file that cannot be opened gives an empty list, the same as one without entries.
QList<ProgramListItem> ProgramListFiles::readTextList(const QString& path)
{
    QList<ProgramListItem> list;
    loadProgramListFileTXT(path, list);
    return list;
}

int ProgramListFiles::parseChannelNumber(QStringView text)
{
    text = text.trimmed();
    // Five digits at most, so the sum below stays far from an int's limit. Zero stands for no
    // number.
    if (text.isEmpty() || text.size() > 5)
        return 0;
    int number = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        // For "42" the number goes from 0 to 4 to 42. A sign or any character but an ASCII digit
        // has given 0 before this.
        number = number * 10 + (c.unicode() - '0');
    }
    return number <= kMaxChannelNumber ? number : 0;
}

double ProgramListFiles::parseShiftHours(QStringView text)
{
    // The text "+1,5" loses its plus, gets a point for the comma and gives 1.5.
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('+')))
        text = text.mid(1);
    bool ok = false;
    const double hours = text.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && std::abs(hours) <= kMaxShiftHours ? hours : 0;
}

int ProgramListFiles::parseCatchupDays(QStringView text)
{
    bool ok = false;
    const int days = text.trimmed().toString().toInt(&ok);
    // Unlike the shift, too many days are cut to the limit. Negative numbers and text give 0,
    // meaning no archive.
    return ok && days > 0 ? qMin(days, kMaxCatchupDays) : 0;
}

QString ProgramListFiles::dataFilePath(const QString& fileName) const
{
    return m_dataFolder + QDir::separator() + fileName;
}

bool ProgramListFiles::loadIPTVChannelListFile(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        qCDebug(lcList) << "program list file not exists: " << path;
        return false;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Read into a list of its own, so that m_iptv stays as it is until the file has proved to hold
    // channels.
    QList<ProgramListItem> channels;
    QMap<QString, QString> attributes;
    bool ok = false;
    if (suffix == QLatin1String("m3u8") || suffix == QLatin1String("m3u")) {
        ok = loadProgramListFileM3U(path, channels, &attributes);
    } else if (suffix == QLatin1String("txt")) {
        ok = loadProgramListFileTXT(path, channels, &attributes);
    } else {
        qCDebug(lcList) << "program list file is not supported: " << path;
        return false;
    }
    // A file without a single channel (an HLS playlist, a read-me) is no
    // reason to lose the channels the user has.
    if (!ok || channels.isEmpty()) {
        qCDebug(lcList) << "no channels in" << path << "- the channels are kept";
        return false;
    }
    // Changes the list in memory only. It reaches the data folder with updateIPTVChannelFile() or
    // writeIptvInBackground(); loading the list again before that replaces it with the file's
    // content.
    setIptvChannels(channels, attributes);
    return true;
}

void ProgramListFiles::setIptvChannels(const QList<ProgramListItem>& channels,
                                       const QMap<QString, QString>& attributes)
{
    m_iptv = channels;
    m_channelListAttributes = attributes;
    // An empty list keeps the default program of the list before. The program is a copy, so it
    // also outlives changes to m_iptv.
    if (!m_iptv.isEmpty()) {
        m_defaultProgram = m_iptv.first();
        m_hasDefaultProgram = true;
    }
}

bool ProgramListFiles::loadIPTVChannelListLocalFile()
{
    loadList(IptvList);
    // Tells whether the file was there, not whether it held channels: an empty list that was saved
    // gives true.
    return m_stamps[IptvList].exists;
}

namespace {

// One lock for the list files of a data folder, shared by every player that
// uses it, held only while a list is read again, changed and written.
class DataFolderLock
{
public:
    // Held until the object is destroyed. When the lock is not had within two seconds, a warning
    // is logged and the caller goes on without it.
    explicit DataFolderLock(const QString& folder)
        : m_file(folder + QStringLiteral("/.lists.lock"))
    {
        // The lock file lies in the data folder, which may not exist before the first write.
        QDir().mkpath(folder);
        // A player that died holding it is seen through its process id.
        if (!m_file.tryLock(2000))
            qCWarning(lcList) << "the program lists are changed without their lock" << m_file.error();
    }

private:
    QLockFile m_file;
};

} // namespace

bool ProgramListFiles::updateIPTVChannelFile()
{
    return writeList(IptvList);
}

void ProgramListFiles::writeIptvInBackground()
{
    if (!m_iptvWriter) {
        m_iptvWriter = std::make_unique<IptvWriter>();
        m_iptvWriter->pool.setMaxThreadCount(1);
    }
    IptvWriter* writer = m_iptvWriter.get();
    // Numbers the writes so that finishIptvWrites() can tell whether the last one asked for
    // succeeded.
    const quint64 serial = ++writer->started;
    // Copies share the data: the list as it is now is written.
    const QList<ProgramListItem> channels = m_iptv;
    const QMap<QString, QString> attributes = m_channelListAttributes;
    const QString folder = m_dataFolder;
    const QString path = dataFilePath(fileNameOf(IptvList));
    // Works on the copies and the writer, without this object's members, which may change
    // meanwhile on the caller's thread. The plain writer pointer stays good because the destructor
    // waits for the pool.
    writer->pool.start([writer, serial, channels, attributes, folder, path] {
        DataFolderLock lock(folder);
        // After a failed write, written stays behind started, and its stamp is not taken over.
        if (!updateProgramListFile(channels, path, attributes))
            return;
        // Taken while the folder lock is still held, so that it describes this write and not one
        // by another player just after it.
        const FileStamp stamp = stampOf(path);
        QMutexLocker locked(&writer->mutex);
        writer->written = serial;
        writer->stamp = stamp;
    });
}

// Brings the worker's result to the caller's thread, where m_stamps is kept. After three writes
// that went well, started and written are both 3 and the stamp is taken; if the third failed,
// written is at most 2 and m_stamps stays. Both counters then return to 0, so a second call
// changes nothing.
void ProgramListFiles::finishIptvWrites()
{
    if (!m_iptvWriter)
        return;
    m_iptvWriter->pool.waitForDone();
    QMutexLocker locked(&m_iptvWriter->mutex);
    // Only the last write's file is the list this object holds.
    if (m_iptvWriter->written == m_iptvWriter->started && m_iptvWriter->written != 0) {
        m_stamps[IptvList] = m_iptvWriter->stamp;
        m_iptvWriter->written = 0;
        m_iptvWriter->started = 0;
    }
}


ProgramListFiles::FileStamp ProgramListFiles::stampOf(const QString& path)
{
    FileStamp stamp;
    struct stat info {};
    // A file that is missing or cannot be examined gives the stamp as it starts out.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    // Saving puts a new file in place of the old one, so the inode tells two writes apart even
    // when size and time agree.
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    // Nanoseconds in one number: 2 s and 5 ns give 2000000005. The cast comes first, so that the
    // product is worked out in 64 bits.
    stamp.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

// Has to match fileNameOf(). A new list id needs a case in both, or it falls through to the disk
// images.
QList<ProgramListItem>& ProgramListFiles::listOf(ListId id)
{
    switch (id) {
    case IptvList: return m_iptv;
    case FavoriteList: return m_favorites;
    case HistoryList: return m_history;
    case LocalFilesList: return m_localFiles;
    case DiskImagesList: break;
    }
    return m_diskImages;
}

QString ProgramListFiles::fileNameOf(ListId id)
{
    switch (id) {
    case IptvList: return QLatin1String(kIptvFile);
    case FavoriteList: return QLatin1String(kFavoriteFile);
    case HistoryList: return QLatin1String(kHistoryFile);
    case LocalFilesList: return QLatin1String(kLocalFilesFile);
    case DiskImagesList: break;
    }
    return QLatin1String(kDiskImagesFile);
}

void ProgramListFiles::loadList(ListId id)
{
    // A write still on its way has to land first, or the older file would be read in place of the
    // list just saved.
    if (id == IptvList)
        finishIptvWrites();
    const QString path = dataFilePath(fileNameOf(id));
    // Taken before reading: a write in between shows as a change next time.
    m_stamps[id] = stampOf(path);
    if (id == IptvList) {
        // The loader appends, so the list is emptied first. A file that cannot be opened therefore
        // leaves it empty.
        m_iptv.clear();
        m_channelListAttributes.clear();
        loadProgramListFileTXT(path, m_iptv, &m_channelListAttributes);
        if (!m_iptv.isEmpty()) {
            m_defaultProgram = m_iptv.first();
            m_hasDefaultProgram = true;
        }
    } else {
        loadListFile(fileNameOf(id), listOf(id));
    }
}

// Takes no lock itself: changeList() calls it while holding the folder lock, and a second one here
// would wait for the first.
bool ProgramListFiles::writeList(ListId id)
{
    if (id == IptvList)
        finishIptvWrites();
    const bool written = id == IptvList
        ? updateProgramListFile(m_iptv, dataFilePath(fileNameOf(id)), m_channelListAttributes)
        : updateListFile(fileNameOf(id), listOf(id));
    // The new stamp marks the file as this object's own, or the next reloadIfChanged() would take
    // it for another player's change. After a failure the old stamp stays.
    if (written)
        m_stamps[id] = stampOf(dataFilePath(fileNameOf(id)));
    return written;
}

// Replaces the list in memory when the file is no longer the one last read or written, so changes
// that were not saved are lost then. changeList() therefore calls it before the change, not after.
bool ProgramListFiles::reloadIfChanged(ListId id)
{
    if (id == IptvList)
        finishIptvWrites();
    if (stampOf(dataFilePath(fileNameOf(id))) == m_stamps[id])
        return false;
    qCDebug(lcList) << fileNameOf(id) << "was changed by another player: read again";
    loadList(id);
    return true;
}

// The change sees the list as the file has it, other players' additions included, and the lock is
// held until it is written. The callback returns false to leave the file alone.
bool ProgramListFiles::changeList(ListId id, const std::function<bool(QList<ProgramListItem>&)>& change,
                                  bool* reloaded)
{
    // Before the lock: the write on its way takes it too.
    if (id == IptvList)
        finishIptvWrites();
    DataFolderLock lock(m_dataFolder);
    const bool readAgain = reloadIfChanged(id);
    // Set before the change is tried, so the caller learns of a new list even when the result is
    // false.
    if (reloaded)
        *reloaded = readAgain;
    if (!change(listOf(id)))
        return false;
    // The result says that the list in memory changed; a failed write shows only in the log.
    writeList(id);
    return true;
}

void ProgramListFiles::loadListFile(const QString& fileName, QList<ProgramListItem>& list)
{
    list.clear();
    loadProgramListFileTXT(dataFilePath(fileName), list);
}

bool ProgramListFiles::updateListFile(const QString& fileName, const QList<ProgramListItem>& list)
{
    return updateProgramListFile(list, dataFilePath(fileName));
}

void ProgramListFiles::loadFavoriteListFile() { loadList(FavoriteList); }
void ProgramListFiles::loadHistoryListFile() { loadList(HistoryList); }
void ProgramListFiles::loadLocalFilesListFile() { loadList(LocalFilesList); }
void ProgramListFiles::loadDiskImagesListFile() { loadList(DiskImagesList); }
bool ProgramListFiles::updateFavoriteFile() { return writeList(FavoriteList); }
bool ProgramListFiles::updateHistoryFile() { return writeList(HistoryList); }
bool ProgramListFiles::updateLocalFilesList() { return writeList(LocalFilesList); }
bool ProgramListFiles::updateDiskImagesFile() { return writeList(DiskImagesList); }

void ProgramListFiles::appendBounded(ListId id, const QList<ProgramListItem>& items, int limit)
{
    // With nothing to add, the lock is not taken and the file is not looked at.
    if (items.isEmpty())
        return;
    changeList(id, [&](QList<ProgramListItem>& list) {
        list += items;
        // Drops the oldest entries, which stand in front. With a limit of 3, the list 1, 2, 3 and
        // the new 4, 5 leave 3, 4, 5. A limit of 0 means none.
        if (limit > 0 && list.size() > limit)
            list.erase(list.begin(), list.end() - limit);
        return true;
    });
}

void ProgramListFiles::appendFavoritePrograms(const QList<ProgramListItem>& items)
{
    // Favorites have no limit, so none is dropped to make room.
    appendBounded(FavoriteList, items, 0);
}

void ProgramListFiles::appendLocalPlayableFiles(const QList<ProgramListItem>& items)
{
    appendBounded(LocalFilesList, items, kLocalFilesLimit);
}

void ProgramListFiles::appendDiskImageFiles(const QList<ProgramListItem>& items)
{
    appendBounded(DiskImagesList, items, kDiskImagesLimit);
}

// An entry with the same name and address keeps its place: it is not moved to the end, nothing is
// written and the result is false.
bool ProgramListFiles::appendHistoryProgram(const ProgramListItem& item)
{
    return changeList(HistoryList, [&](QList<ProgramListItem>& history) {
        for (const ProgramListItem& existing : qAsConst(history)) {
            if (existing.name == item.name && existing.url == item.url)
                return false;
        }
        history.append(item);
        // One entry is added at a time, but a file read again may be longer than the limit, so
        // everything above it is cut.
        if (history.size() > kHistoryLimit)
            history.erase(history.begin(), history.end() - kHistoryLimit);
        return true;
    });
}

bool ProgramListFiles::getDefaultPlayProgram(ProgramListItem& out) const
{
    // Nothing is set until a list with a channel has been loaded or taken on; out stays untouched
    // then.
    if (!m_hasDefaultProgram)
        return false;
    out = m_defaultProgram;
    return true;
}

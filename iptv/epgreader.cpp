/*
 * Turns an XMLTV stream into programmes filed under the user's own channels. read() unwraps the
 * compression, settles the encoding from the first block, then feeds expat block by block while
 * ReadAhead fetches the next ones on a second thread. The callbacks in Parsing track the position
 * in the document by depth, gather the channel declarations and match them to ours when a
 * programme starts, and give each finished programme to the sink. The matching rests on the lookup
 * tables built in the constructor. The sink and the progress callback run on the thread that
 * called read().
 */
#include "epgreader.h"

#include <KCompressionDevice>
#include <QIODevice>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextDecoder>

#include <expat.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Counted in bytes of the device, compressed or not, while kChunkBytes counts decompressed bytes.
// A plain guide so reports about every fourth block.
constexpr qint64 kProgressStep = 256 * 1024;
constexpr qint64 kChunkBytes = 64 * 1024;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(int year, int month, int day)
{
    // Years are counted from March, which puts the leap day at the end of the year: January and
    // February belong to the year before. 1970-01-01 becomes year 1969, era 4, year 369 of the era
    // and day 306, so 584388 + 135080 - 719468 = 0.
    year -= month <= 2;
    // The division must round down for negative years too. January of year 0 becomes year -1,
    // which has to fall in era -1 and not in era 0.
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const int yoe = int(year - era * 400);
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool isLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Reads count ASCII digits; the caller makes sure that text reaches from + count. On failure value
// is left untouched.
bool digits(QStringView text, int from, int count, int* value)
{
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    *value = v;
    return true;
}

QString cutUtf8(const QString& text, int maxBytes)
{
    // Each UTF-16 unit becomes at most 3 bytes.
    if (text.size() * 3 <= maxBytes)
        return text;
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return text;
    // Backs off to the start of a character, so that none is cut in half. If a two-byte character
    // sits at bytes 4095 and 4096 and the limit is 4096, byte 4096 is a continuation byte
    // (10xxxxxx), end moves to 4095 and the whole character is dropped. at(end) is in range
    // because the text is longer than maxBytes here.
    int end = maxBytes;
    while (end > 0 && (uchar(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return QString::fromUtf8(bytes);
}

// A text given in several languages: the best ranked one wins.
struct Choice {
    QString text;
    int rank = -1;
    void offer(const QString& value, int valueRank)
    {
        // Lower ranks are better and -1 means nothing was offered yet. On equal ranks the earlier
        // text stays.
        if (rank < 0 || valueRank < rank) {
            text = value;
            rank = valueRank;
        }
    }
};

} // namespace

// Builds the tables that matching uses, holding indexes into m_channels, so that list must not
// change afterwards. Several of our channels may share a tvg-id or a name, and each of them then
// gets the programmes.
EpgReader::EpgReader(const QList<EpgChannel>& channels, const QStringList& languages)
    : m_channels(channels)
{
    for (int i = 0; i < m_channels.size(); ++i) {
        const EpgChannel& channel = m_channels.at(i);
        if (!channel.tvgId.isEmpty())
            m_byTvgId.insert(channel.tvgId.toLower(), i);
        for (const QString& name : channel.names) {
            const QString key = matchName(name);
            // Two names of one channel may fold to the same key, such as "BBC One" and "bbcone";
            // its index is entered once.
            if (!key.isEmpty() && !m_byName.value(key).contains(i))
                m_byName[key].append(i);
        }
    }
    // Each language is followed by its base form. "de", "zh_CN" gives de, zh-cn, zh, and the
    // position in this list is the rank that languageRank() returns.
    for (const QString& language : languages) {
        const QString lang = language.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
        if (!lang.isEmpty() && !m_languages.contains(lang))
            m_languages.append(lang);
        const QString base = lang.section(QLatin1Char('-'), 0, 0);
        if (!base.isEmpty() && !m_languages.contains(base))
            m_languages.append(base);
    }
}

QString EpgReader::matchName(QStringView name)
{
    QString key;
    key.reserve(name.size());
    for (const QChar c : name) {
        if (!c.isSpace())
            key.append(c.toLower());
    }
    return key;
}

bool EpgReader::parseTime(QStringView text, qint64* seconds)
{
    text = text.trimmed();
    int length = 0;
    // isDigit() also accepts digits of other scripts; digits() turns those down afterwards.
    while (length < text.size() && text.at(length).isDigit())
        ++length;
    if (length != 14 && length != 12)
        return false;
    int year, month, day, hour, minute, second = 0;
    if (!digits(text, 0, 4, &year) || !digits(text, 4, 2, &month) || !digits(text, 6, 2, &day)
        || !digits(text, 8, 2, &hour) || !digits(text, 10, 2, &minute)
        || (length == 14 && !digits(text, 12, 2, &second)))
        return false;
    static constexpr std::array<int, 12> monthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested first because it indexes monthDays. Second 60 is let through for leap
    // seconds and comes out as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1
        || day > monthDays[size_t(month - 1)] + (month == 2 && isLeap(year) ? 1 : 0)
        || hour > 23 || minute > 59 || second > 60)
        return false;
    qint64 offset = 0;
    QStringView rest = text.mid(length).trimmed();
    if (!rest.isEmpty()) {
        const QChar sign = rest.at(0);
        int zone;
        // The sign and exactly four digits are required, so "+01:00" and zone names such as "CET"
        // make the whole time invalid.
        if ((sign != QLatin1Char('+') && sign != QLatin1Char('-')) || rest.size() != 5
            || !digits(rest, 1, 4, &zone) || zone / 100 > 23 || zone % 100 > 59)
            return false;
        offset = (zone / 100 * 3600 + zone % 100 * 60) * (sign == QLatin1Char('-') ? -1 : 1);
    }
    *seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return true;
}

std::unique_ptr<QIODevice> EpgReader::decompressing(QIODevice* device)
{
    // Peeking leaves the bytes in the device, so whoever reads next, the decompressor or the
    // parser, still gets the guide from its start.
    const QByteArray magic = device->peek(6);
    if (magic.startsWith("\x1f\x8b"))
        return std::make_unique<KCompressionDevice>(device, false, KCompressionDevice::GZip);
    // The length is given because the signature ends in a zero byte, and the literal is split so
    // that the 7 is not read as part of the hex escape.
    if (magic == QByteArray("\xfd" "7zXZ\0", 6))
        return std::make_unique<KCompressionDevice>(device, false, KCompressionDevice::Xz);
    return nullptr;
}

// Lower is better. For a user with "de" and "en", "de_AT" ranks 0, "en" ranks 1, a text without a
// language 2 and "fr" 3, so a foreign text is still taken when nothing better is offered.
int EpgReader::languageRank(QStringView lang) const
{
    if (lang.isEmpty())
        return m_languages.size();
    const QString wanted = lang.toString().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    for (int i = 0; i < m_languages.size(); ++i) {
        // The hyphen in the prefix test keeps "de" from matching an unrelated code such as "den".
        if (m_languages.at(i) == wanted || wanted.startsWith(m_languages.at(i) + QLatin1Char('-')))
            return i;
    }
    // Another language than the user's: after one without a language.
    return m_languages.size() + 1;
}

// Works out which of our channels a guide channel feeds, first by tvg-id, then by name. The name
// step consults m_guideIds, so the declared ids must be in there beforehand. The first entry for
// an id stands: a later declaration of the same id changes nothing.
void EpgReader::addGuideChannel(const QString& id, const QStringList& displayNames)
{
    if (m_guideChannels.contains(id))
        return;
    QList<int> ours = m_byTvgId.values(id.toLower());
    for (const QString& name : displayNames) {
        for (int index : m_byName.value(matchName(name))) {
            // A channel whose tvg-id the guide knows goes by that id only.
            const EpgChannel& channel = m_channels.at(index);
            if (!channel.tvgId.isEmpty() && m_guideIds.contains(channel.tvgId.toLower()))
                continue;
            if (!ours.contains(index))
                ours.append(index);
        }
    }
    m_guideChannels.insert(id, ours);
}

// The pointer goes into m_guideChannels and holds only until the next insertion there. Parsing
// uses it from the start tag to the end tag of one programme, during which no channel is added. An
// undeclared id gets an entry as well, so the lookup is done once per id.
const QList<int>* EpgReader::channelsFor(const QString& guideId)
{
    auto it = m_guideChannels.constFind(guideId);
    if (it == m_guideChannels.constEnd()) {
        // A programme of a channel the guide did not declare: by id only.
        m_guideIds.insert(guideId.toLower());
        addGuideChannel(guideId, {});
        it = m_guideChannels.constFind(guideId);
    }
    return &it.value();
}

namespace {

// expat passes names and values in turn, ended by a null pointer, hence the step of two.
const char* attribute(const XML_Char** attributes, const char* name)
{
    for (int i = 0; attributes[i]; i += 2) {
        if (std::strcmp(attributes[i], name) == 0)
            return attributes[i + 1];
    }
    return nullptr;
}

// The encoding the XML declaration names, when the parser cannot read it
// itself (it reads UTF-8, UTF-16, ISO-8859-1 and US-ASCII): the guide is
// then decoded by Qt and handed on as UTF-8. Null for those it reads.
QTextCodec* foreignEncoding(const QByteArray& head)
{
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    // The declaration stands at the very start, so 256 bytes are enough, and Latin-1 maps any byte
    // to a character without failing. In UTF-16 the zero bytes keep the pattern from matching,
    // which leaves the detection to expat.
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(head.left(256)));
    if (!match.hasMatch())
        return nullptr;
    const QString name = match.captured(1).toLower();
    static const QStringList native{QStringLiteral("utf-8"), QStringLiteral("utf8"), QStringLiteral("utf-16"),
                                    QStringLiteral("iso-8859-1"), QStringLiteral("latin1"),
                                    QStringLiteral("us-ascii")};
    if (native.contains(name))
        return nullptr;
    // Null as well for a name Qt has no codec for; the parser then gets the raw bytes and judges
    // the declaration itself.
    return QTextCodec::codecForName(name.toLatin1());
}

// Reads the guide on a thread of its own, a few blocks ahead of the parser:
// the decompression of a gzip guide costs about a quarter of its import,
// and runs beside the parsing instead of before it. Each block comes with
// the position in the device (the bytes read as they came) after it.
class ReadAhead
{
public:
    static constexpr size_t kBlocksAhead = 8;

    struct Block {
        QByteArray bytes; // empty at the end of the input (or a fault)
        qint64 devicePos = 0;
    };

    ReadAhead(QIODevice* input, QIODevice* device)
        : m_thread([this, input, device] { run(input, device); })
    {
    }
    ~ReadAhead()
    {
        {
            // The flag is set under the mutex, so the thread cannot miss it between testing its
            // condition and going to sleep. The join then waits for a read still under way, after
            // which the device is free again.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // Waits for the next block. The empty block is the last one the thread delivers, so calling
    // again after it would wait forever.
    Block next()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_blocks.empty(); });
        Block block = std::move(m_blocks.front());
        m_blocks.pop_front();
        lock.unlock();
        m_changed.notify_all();
        return block;
    }

private:
    void run(QIODevice* input, QIODevice* device)
    {
        while (true) {
            Block block;
            block.bytes.resize(int(kChunkBytes));
            const qint64 got = input->read(block.bytes.data(), kChunkBytes);
            // A failed read returns -1 and is turned into an empty block, the same as the end of
            // the input.
            block.bytes.resize(int(qMax<qint64>(got, 0)));
            // Taken here, by the thread that reads; the consumer gets the position with the block
            // and need not ask a device in use.
            block.devicePos = device->pos();
            const bool end = block.bytes.isEmpty();
            std::unique_lock<std::mutex> lock(m_mutex);
            // Waits outside the read and with the mutex released, so the parser can take blocks
            // meanwhile. m_stop is part of the condition because a full queue would otherwise keep
            // the thread asleep when the consumer leaves early.
            m_changed.wait(lock, [this] { return m_stop || m_blocks.size() < kBlocksAhead; });
            if (m_stop)
                return;
            m_blocks.push_back(std::move(block));
            lock.unlock();
            m_changed.notify_all();
            if (end)
                return;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block> m_blocks;
    bool m_stop = false;
    // Last: it starts once the rest is made.
    std::thread m_thread;
};

} // namespace

// The reading of one guide: the parser's callbacks and what they gather.
// Programmes are handed on at their end tag, so a guide that breaks off
// keeps only the programmes read whole.
struct EpgReader::Parsing {
    Parsing(EpgReader& reader, XML_Parser parser, const ProgrammeSink& sink)
        : reader(reader)
        , parser(parser)
        , sink(sink)
    {
    }

    EpgReader& reader;
    XML_Parser parser;
    // A reference: the sink must outlive the parsing, which it does as an argument of read().
    const ProgrammeSink& sink;

    int depth = 0;
    bool rootIsTv = false;
    // The element whose text is gathered (with that of its children), by
    // its depth; 0 for none.
    int captureDepth = 0;
    QByteArray captured;
    // Inside a <channel> or a <programme> of the top level: its depth.
    int channelDepth = 0;
    int programmeDepth = 0;
    // A programme of none of our channels: its content is passed over.
    bool passing = false;

    QString channelId;
    QStringList displayNames;
    QList<QPair<QString, QStringList>> declared;

    // Points into the reader's m_guideChannels and is valid during the current programme only.
    const QList<int>* ours = nullptr;
    bool good = false;
    qint64 start = 0;
    qint64 stop = -1;
    Choice title, subTitle, description, category;
    Choice* choice = nullptr;
    int choiceRank = 0;
    bool inEpisode = false;
    bool episodeOnscreen = false;
    QString episode;
    bool onscreenEpisode = false;
    QString icon;

    bool refused = false;
    bool stopped = false;
    int refusedLine = 0;

    // Takes two passes: all ids are noted before any name is compared. Otherwise a channel whose
    // tvg-id is declared further down could be caught by an earlier guide channel with the same
    // display name.
    void resolveDeclared()
    {
        for (const auto& guideChannel : qAsConst(declared))
            reader.m_guideIds.insert(guideChannel.first.toLower());
        for (const auto& guideChannel : qAsConst(declared))
            reader.addGuideChannel(guideChannel.first, guideChannel.second);
        declared.clear();
    }

    void startElement(const char* name, const XML_Char** attributes)
    {
        // Counted before any early return, since endElement() counts each end tag down and the two
        // must stay in step.
        ++depth;
        if (passing || captureDepth)
            return;
        if (programmeDepth) {
            // Only direct children of the programme matter; a title nested deeper, say, is not the
            // programme's own.
            if (depth != programmeDepth + 1)
                return;
            if (std::strcmp(name, "icon") == 0) {
                // The first icon with a source wins. A missing src gives an empty string, so a
                // later icon can still fill in.
                if (icon.isEmpty())
                    icon = QString::fromUtf8(attribute(attributes, "src"));
                return;
            }
            choice = std::strcmp(name, "title") == 0 ? &title
                : std::strcmp(name, "sub-title") == 0 ? &subTitle
                : std::strcmp(name, "desc") == 0      ? &description
                : std::strcmp(name, "category") == 0  ? &category
                                                      : nullptr;
            if (choice) {
                const char* lang = attribute(attributes, "lang");
                choiceRank = reader.languageRank(lang ? QString::fromUtf8(lang) : QString());
            } else if (std::strcmp(name, "episode-num") == 0) {
                const char* system = attribute(attributes, "system");
                inEpisode = true;
                episodeOnscreen = system && std::strcmp(system, "onscreen") == 0;
            } else {
                return;
            }
            // From here onText() collects until the end tag at this same depth. The text may
            // arrive in several pieces, which is why it is kept as bytes and decoded only once
            // complete.
            captureDepth = depth;
            captured.clear();
            return;
        }
        if (channelDepth) {
            if (depth == channelDepth + 1 && std::strcmp(name, "display-name") == 0) {
                captureDepth = depth;
                captured.clear();
            }
            return;
        }
        // The top level: the root, and the children of a <tv> root.
        if (depth == 1 && std::strcmp(name, "tv") == 0) {
            rootIsTv = true;
            return;
        }
        // A foreign root sets passing at depth 1, but the end of its first child clears it again.
        // The test of rootIsTv makes each following child set it anew, so nothing under such a
        // root is taken for a channel or a programme.
        if (depth > 2 || (depth == 2 && !rootIsTv)) {
            passing = true;
            return;
        }
        if (std::strcmp(name, "channel") == 0) {
            const char* id = attribute(attributes, "id");
            channelId = id ? QString::fromUtf8(id) : QString();
            displayNames.clear();
            channelDepth = depth;
            return;
        }
        if (std::strcmp(name, "programme") != 0) {
            passing = true;
            return;
        }
        // Declarations are matched when a programme starts, by which time the channels listed
        // ahead of it are known. Channels declared between programmes are matched at the next one.
        if (!declared.isEmpty())
            resolveDeclared();
        const char* channel = attribute(attributes, "channel");
        ours = reader.channelsFor(channel ? QString::fromUtf8(channel) : QString());
        // Set even for a programme to be passed over, because endElement() needs it to recognise
        // the end tag that clears passing.
        programmeDepth = depth;
        if (ours->isEmpty()) {
            passing = true;
            return;
        }
        const char* startText = attribute(attributes, "start");
        const char* stopText = attribute(attributes, "stop");
        start = 0;
        stop = -1;
        // A bad time does not end the reading; finishProgramme() drops the programme and counts it
        // as skipped.
        good = startText && parseTime(QString::fromUtf8(startText), &start);
        const QString stopString = stopText ? QString::fromUtf8(stopText) : QString();
        // A blank stop counts as none and leaves -1. One that is given must be readable and later
        // than the start, or the programme is skipped.
        if (good && !stopString.trimmed().isEmpty())
            good = parseTime(stopString, &stop) && stop > start;
        // These fields are reused from programme to programme, so without the reset a missing
        // subtitle or icon would be inherited from the one before.
        title = subTitle = description = category = Choice();
        episode.clear();
        onscreenEpisode = false;
        icon.clear();
    }

    void endElement()
    {
        // The depth of the element that ends, while depth already names its parent.
        const int ending = depth--;
        if (captureDepth) {
            // An end tag inside the gathered text, such as that of inline markup in a description,
            // does not finish it.
            if (ending != captureDepth)
                return;
            captureDepth = 0;
            const QString text = QString::fromUtf8(captured);
            if (channelDepth) {
                displayNames.append(text);
            } else if (choice) {
                choice->offer(text, choiceRank);
                choice = nullptr;
            } else if (inEpisode) {
                inEpisode = false;
                const QString trimmed = text.trimmed();
                // The first number that is not blank is kept, but the first "onscreen" one
                // replaces a number of another system. With "0.4." and then onscreen "S1E5", S1E5
                // stays, and further numbers no longer change it.
                if (!trimmed.isEmpty() && (episode.isEmpty() || (episodeOnscreen && !onscreenEpisode))) {
                    episode = trimmed;
                    onscreenEpisode = episodeOnscreen;
                }
            }
            return;
        }
        if (channelDepth) {
            if (ending == channelDepth) {
                channelDepth = 0;
                if (!channelId.isEmpty())
                    declared.append({channelId, displayNames});
            }
            return;
        }
        // Compares depths instead of names. The end tags of children that were not gathered fall
        // through this test.
        if (programmeDepth && ending == programmeDepth) {
            programmeDepth = 0;
            if (passing) {
                passing = false;
                return;
            }
            finishProgramme();
            return;
        }
        // Unknown elements below the root end at depth 2. Deeper end tags leave passing set, so
        // their whole content is ignored.
        if (passing && ending <= 2 && !programmeDepth)
            passing = false;
    }

    // Sends one copy for each of our channels that the guide channel feeds. Two matches so add 2
    // to m_kept, while a programme with bad times adds 1 to m_skipped however many channels it
    // had.
    void finishProgramme()
    {
        if (!good) {
            ++reader.m_skipped;
            return;
        }
        EpgProgramme programme;
        programme.title = title.text.trimmed();
        programme.subTitle = subTitle.text.trimmed();
        programme.description = cutUtf8(description.text.trimmed(), kMaxDescriptionBytes);
        programme.category = category.text.trimmed();
        programme.episode = episode;
        programme.icon = icon;
        for (int index : *ours) {
            const EpgChannel& channel = reader.m_channels.at(index);
            programme.channel = channel.key;
            programme.start = start + channel.shiftSeconds;
            // -1 stands for "no stop" and must not be shifted, or it would pass for a real time.
            programme.stop = stop < 0 ? -1 : stop + channel.shiftSeconds;
            ++reader.m_kept;
            if (!sink(programme)) {
                stopped = true;
                // Makes the current XML_Parse() return an error. The stopped flag lets read() tell
                // this from a fault in the guide.
                XML_StopParser(parser, XML_FALSE);
                return;
            }
        }
    }

    static void onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<Parsing*>(data)->startElement(name, attributes);
    }
    static void onEnd(void* data, const XML_Char*)
    {
        static_cast<Parsing*>(data)->endElement();
    }
    static void onText(void* data, const XML_Char* text, int length)
    {
        auto* parsing = static_cast<Parsing*>(data);
        if (parsing->captureDepth)
            parsing->captured.append(text, length);
    }
    // Entities are never expanded: a guide that declares any is refused
    // before its first use ("billion laughs").
    static void onEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                    const XML_Char*, const XML_Char*, const XML_Char*)
    {
        // Fires on the declaration, ahead of the document's content. Built-in references such as
        // &amp; need no declaration and still work. The line is noted here, while the parser
        // stands on it.
        auto* parsing = static_cast<Parsing*>(data);
        parsing->refused = true;
        parsing->refusedLine = int(XML_GetCurrentLineNumber(parsing->parser));
        XML_StopParser(parsing->parser, XML_FALSE);
    }
};

EpgReader::Status EpgReader::read(QIODevice* device, const ProgrammeSink& sink, const ProgressSink& progress)
{
    // The error and the counts start afresh, but the channel matches stay from a guide read
    // earlier with this reader.
    m_errorText.clear();
    m_kept = 0;
    m_skipped = 0;
    std::unique_ptr<QIODevice> inflated = decompressing(device);
    QIODevice* input = device;
    if (inflated) {
        if (!inflated->open(QIODevice::ReadOnly)) {
            m_errorText = QStringLiteral("cannot decompress the guide");
            return Status::Malformed;
        }
        input = inflated.get();
    }

    // expat reads the UTF-8 as it comes, without turning it into UTF-16
    // first: the import takes two thirds of the time Qt's reader took.
    // The first block tells the encoding; the others are read ahead.
    QByteArray chunk(int(kChunkBytes), Qt::Uninitialized);
    // Read on this thread, before ReadAhead exists, because the parser can only be created once
    // the encoding is known.
    qint64 got = input->read(chunk.data(), kChunkBytes);
    chunk.resize(int(qMax<qint64>(got, 0)));
    qint64 devicePos = device->pos();
    std::unique_ptr<QTextDecoder> decoder;
    if (QTextCodec* codec = foreignEncoding(chunk))
        decoder.reset(codec->makeDecoder());
    // A name given here overrides the one in the XML declaration, which no longer fits once Qt has
    // decoded the text. With null, expat goes by the guide itself.
    XML_Parser parser = XML_ParserCreate(decoder ? "UTF-8" : nullptr);
    if (!parser) {
        m_errorText = QStringLiteral("out of memory");
        return Status::Malformed;
    }
    Parsing parsing(*this, parser, sink);
    XML_SetUserData(parser, &parsing);
    XML_SetElementHandler(parser, &Parsing::onStart, &Parsing::onEnd);
    XML_SetCharacterDataHandler(parser, &Parsing::onText);
    XML_SetEntityDeclHandler(parser, &Parsing::onEntityDeclaration);

    // A device that fails (a broken compressed stream) ends the guide where
    // it fails: the parser then says what is missing.
    std::unique_ptr<ReadAhead> ahead;
    // With an empty first block there is nothing to read ahead. The loop below then treats it as
    // the last one and leaves before it would use the null pointer.
    if (!chunk.isEmpty())
        ahead = std::make_unique<ReadAhead>(input, device);

    qint64 total = 0;
    qint64 nextProgress = kProgressStep;
    Status status = Status::Complete;
    bool failed = false;
    while (true) {
        const bool last = chunk.isEmpty();
        total += chunk.size();
        // Counts decompressed bytes, which stops a small file that inflates without end. It is
        // tested before parsing, so nothing of the block that crosses the cap is handed on.
        if (total > m_maxBytes) {
            m_errorText = QStringLiteral("the guide is larger than its cap");
            status = Status::TooLarge;
            break;
        }
        XML_Status parsed;
        if (decoder && !last) {
            // The document says it is in another encoding: handed on in
            // UTF-8, the declaration's name overridden by the parser's.
            const QByteArray utf8 = decoder->toUnicode(chunk.constData(), chunk.size()).toUtf8();
            parsed = XML_Parse(parser, utf8.constData(), utf8.size(), XML_FALSE);
        } else {
            // The empty last block goes in with XML_TRUE, which lets expat report elements still
            // open. A guide that was cut off therefore ends as Malformed and not as Complete.
            parsed = XML_Parse(parser, chunk.constData(), chunk.size(), last ? XML_TRUE : XML_FALSE);
        }
        if (parsed != XML_STATUS_OK) {
            // A stop asked for by a callback also arrives as a parse error; only the others are
            // faults of the XML.
            failed = !parsing.refused && !parsing.stopped;
            break;
        }
        if (progress && devicePos >= nextProgress) {
            progress(devicePos);
            nextProgress = devicePos + kProgressStep;
        }
        if (last)
            break;
        ReadAhead::Block block = ahead->next();
        chunk = std::move(block.bytes);
        devicePos = block.devicePos;
    }
    // Stops the reading ahead before the device is used here again.
    ahead.reset();
    if (parsing.refused) {
        m_errorText = QStringLiteral("the guide declares entities (line %1)").arg(parsing.refusedLine);
        status = Status::Refused;
    } else if (parsing.stopped) {
        m_errorText = QStringLiteral("stopped");
        status = Status::Stopped;
    } else if (failed) {
        // Must come before XML_ParserFree(), as the code and the line are read from the parser.
        m_errorText = QStringLiteral("%1 (line %2)")
                          .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))))
                          .arg(XML_GetCurrentLineNumber(parser));
        status = Status::Malformed;
    }
    XML_ParserFree(parser);
    // A last report with the final position, since the end seldom falls on a progress step.
    if (progress && status != Status::Stopped && status != Status::Refused)
        progress(device->pos());
    return status;
}

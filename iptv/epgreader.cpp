#include "epgreader.h"

#include <KCompressionDevice>
#include <QIODevice>
#include <QXmlStreamReader>

#include <array>

namespace {

constexpr qint64 kProgressStep = 256 * 1024;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(int year, int month, int day)
{
    year -= month <= 2;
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
        if (rank < 0 || valueRank < rank) {
            text = value;
            rank = valueRank;
        }
    }
};

} // namespace

EpgReader::EpgReader(const QList<EpgChannel>& channels, const QStringList& languages)
    : m_channels(channels)
{
    for (int i = 0; i < m_channels.size(); ++i) {
        const EpgChannel& channel = m_channels.at(i);
        if (!channel.tvgId.isEmpty())
            m_byTvgId.insert(channel.tvgId.toLower(), i);
        for (const QString& name : channel.names) {
            const QString key = matchName(name);
            if (!key.isEmpty() && !m_byName.value(key).contains(i))
                m_byName[key].append(i);
        }
    }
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
    if (month < 1 || month > 12 || day < 1
        || day > monthDays[size_t(month - 1)] + (month == 2 && isLeap(year) ? 1 : 0)
        || hour > 23 || minute > 59 || second > 60)
        return false;
    qint64 offset = 0;
    QStringView rest = text.mid(length).trimmed();
    if (!rest.isEmpty()) {
        const QChar sign = rest.at(0);
        int zone;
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
    const QByteArray magic = device->peek(6);
    if (magic.startsWith("\x1f\x8b"))
        return std::make_unique<KCompressionDevice>(device, false, KCompressionDevice::GZip);
    if (magic == QByteArray("\xfd" "7zXZ\0", 6))
        return std::make_unique<KCompressionDevice>(device, false, KCompressionDevice::Xz);
    return nullptr;
}

int EpgReader::languageRank(QStringView lang) const
{
    if (lang.isEmpty())
        return m_languages.size();
    const QString wanted = lang.toString().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    for (int i = 0; i < m_languages.size(); ++i) {
        if (m_languages.at(i) == wanted || wanted.startsWith(m_languages.at(i) + QLatin1Char('-')))
            return i;
    }
    // Another language than the user's: after one without a language.
    return m_languages.size() + 1;
}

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

EpgReader::Status EpgReader::read(QIODevice* device, const ProgrammeSink& sink, const ProgressSink& progress)
{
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

    // The guide's own channels come first; they are matched once all are
    // known, so a list channel whose tvg-id is in the guide never goes by
    // its name to another one.
    QList<QPair<QString, QStringList>> declared;
    auto resolveDeclared = [&] {
        for (const auto& guideChannel : qAsConst(declared))
            m_guideIds.insert(guideChannel.first.toLower());
        for (const auto& guideChannel : qAsConst(declared))
            addGuideChannel(guideChannel.first, guideChannel.second);
        declared.clear();
    };

    QXmlStreamReader xml(input);
    qint64 nextProgress = kProgressStep;
    Status status = Status::Complete;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // The guide is read from a whole file: a document that runs dry
        // before its end gets no more (a broken compressed stream says it
        // is not at its end, and the reader would ask it again for ever).
        if (token == QXmlStreamReader::Invalid)
            break;
        if (token == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty()) {
            m_errorText = QStringLiteral("the guide declares entities (line %1)").arg(xml.lineNumber());
            return Status::Refused;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (input->pos() > m_maxBytes) {
            m_errorText = QStringLiteral("the guide is larger than its cap");
            status = Status::TooLarge;
            break;
        }
        if (progress && device->pos() >= nextProgress) {
            progress(device->pos());
            nextProgress = device->pos() + kProgressStep;
        }
        const QStringRef name = xml.name();
        if (name == QLatin1String("tv"))
            continue;
        if (name == QLatin1String("channel")) {
            const QString id = xml.attributes().value(QLatin1String("id")).toString();
            QStringList displayNames;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("display-name"))
                    displayNames.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
                else
                    xml.skipCurrentElement();
            }
            if (!id.isEmpty())
                declared.append({id, displayNames});
            continue;
        }
        if (name != QLatin1String("programme")) {
            xml.skipCurrentElement();
            continue;
        }
        if (!declared.isEmpty())
            resolveDeclared();
        const QXmlStreamAttributes attributes = xml.attributes();
        const QList<int>* ours = channelsFor(attributes.value(QLatin1String("channel")).toString());
        if (ours->isEmpty()) {
            xml.skipCurrentElement();
            continue;
        }
        qint64 start = 0;
        qint64 stop = -1;
        const QStringRef stopText = attributes.value(QLatin1String("stop"));
        bool good = parseTime(attributes.value(QLatin1String("start")), &start);
        if (good && !stopText.trimmed().isEmpty())
            good = parseTime(stopText, &stop) && stop > start;
        Choice title, subTitle, description, category;
        QString episode;
        bool onscreenEpisode = false;
        QString icon;
        while (xml.readNextStartElement()) {
            const QStringRef child = xml.name();
            if (child == QLatin1String("icon")) {
                if (icon.isEmpty())
                    icon = xml.attributes().value(QLatin1String("src")).toString();
                xml.skipCurrentElement();
                continue;
            }
            Choice* choice = child == QLatin1String("title") ? &title
                : child == QLatin1String("sub-title")          ? &subTitle
                : child == QLatin1String("desc")               ? &description
                : child == QLatin1String("category")           ? &category
                                                               : nullptr;
            if (choice) {
                const int rank = languageRank(xml.attributes().value(QLatin1String("lang")));
                choice->offer(xml.readElementText(QXmlStreamReader::IncludeChildElements), rank);
            } else if (child == QLatin1String("episode-num")) {
                const bool onscreen = xml.attributes().value(QLatin1String("system")) == QLatin1String("onscreen");
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                if (!text.isEmpty() && (episode.isEmpty() || (onscreen && !onscreenEpisode))) {
                    episode = text;
                    onscreenEpisode = onscreen;
                }
            } else {
                xml.skipCurrentElement();
            }
        }
        // Only a programme read to its end is kept.
        if (xml.hasError())
            break;
        if (!good) {
            ++m_skipped;
            continue;
        }
        EpgProgramme programme;
        programme.title = title.text.trimmed();
        programme.subTitle = subTitle.text.trimmed();
        programme.description = cutUtf8(description.text.trimmed(), kMaxDescriptionBytes);
        programme.category = category.text.trimmed();
        programme.episode = episode;
        programme.icon = icon;
        for (int index : *ours) {
            const EpgChannel& channel = m_channels.at(index);
            programme.channel = channel.key;
            programme.start = start + channel.shiftSeconds;
            programme.stop = stop < 0 ? -1 : stop + channel.shiftSeconds;
            ++m_kept;
            if (!sink(programme)) {
                m_errorText = QStringLiteral("stopped");
                return Status::Stopped;
            }
        }
    }
    if (xml.hasError()) {
        m_errorText = QStringLiteral("%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber());
        status = Status::Malformed;
    }
    if (progress)
        progress(device->pos());
    return status;
}

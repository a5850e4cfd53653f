#include "programlist_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCodec>
#include <QUrl>

namespace {

constexpr int kMaxListBeforeAppend = 64;
constexpr int kMaxHistoryBeforeAppend = 128;

const char kIptvFile[] = "iptvlist.txt";
const char kFavoriteFile[] = "favoritelist.txt";
const char kHistoryFile[] = "historylist.txt";
const char kLocalFilesFile[] = "localfileslist.txt";
const char kDiskImagesFile[] = "diskimages.txt";

// Every line of the file, whole, decoded; line ends (LF or CR LF) and a
// UTF-8 byte-order mark at the start are removed.
bool readDecodedLines(const QString& path, QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "can't open program list file." << path;
        return false;
    }
    bool first = true;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (first && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        first = false;
        lines.append(ProgramListFiles::convertStringUnicode(line));
    }
    return true;
}

} // namespace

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
    fields.append(field);
    return fields;
}

QString ProgramListFiles::escapeField(QString field)
{
    field.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    field.replace(QLatin1Char(','), QLatin1String("\\,"));
    // A line break would end the line: file names may hold one.
    field.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    field.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return field;
}

namespace {

// key="value" (or key=value) pairs of an "#EXTM3U" or "#EXTINF" line.
QMap<QString, QString> parseAttributes(const QString& text)
{
    static const QRegularExpression attribute(
        QStringLiteral("([A-Za-z0-9_-]+)=(?:\"([^\"]*)\"|([^\\s\"]*))"));
    QMap<QString, QString> attributes;
    auto it = attribute.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString value = match.capturedStart(2) >= 0 ? match.captured(2) : match.captured(3);
        attributes.insert(match.captured(1).toLower(), value);
    }
    return attributes;
}

// Index of the comma that ends the duration and attributes of an "#EXTINF"
// line: the first one outside a quoted value; -1 when there is none.
int nameSeparator(const QString& line)
{
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('"'))
            quoted = !quoted;
        else if (line.at(i) == QLatin1Char(',') && !quoted)
            return i;
    }
    return -1;
}

bool isAddress(const QString& line)
{
    return line.contains(QLatin1String("://")) || line.startsWith(QLatin1Char('/'));
}

// Adds the HTTP options of a channel to its address as
// "address|User-Agent=...&Referer=...".
QString addressWithHeaders(const QString& address, const QString& userAgent, const QString& referrer)
{
    QStringList headers;
    if (!userAgent.isEmpty())
        headers.append(QStringLiteral("User-Agent=") + QString::fromLatin1(QUrl::toPercentEncoding(userAgent)));
    if (!referrer.isEmpty())
        headers.append(QStringLiteral("Referer=") + QString::fromLatin1(QUrl::toPercentEncoding(referrer)));
    if (headers.isEmpty())
        return address;
    return address + QLatin1Char('|') + headers.join(QLatin1Char('&'));
}

} // namespace

ProgramListFiles::ProgramListFiles(const QString& dataFolder)
    : m_dataFolder(dataFolder)
{
}

QString ProgramListFiles::convertStringUnicode(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0) {
        const int nul = bytes.indexOf('\0');
        return QString::fromUtf8(nul >= 0 ? bytes.left(nul) : bytes);
    }
    return QTextCodec::codecForName("GBK")->toUnicode(bytes);
}

bool ProgramListFiles::loadProgramListFileTXT(const QString& path, QList<ProgramListItem>& list)
{
    QStringList lines;
    if (!readDecodedLines(path, lines))
        return false;
    for (const QString& line : qAsConst(lines)) {
        if (line.isEmpty())
            continue;
        const QStringList fields = splitFields(line);
        if (fields.size() < 2 || fields.size() > 4)
            continue;
        ProgramListItem item;
        item.name = fields.at(0);
        item.url = fields.at(1);
        item.group = fields.value(2);
        item.logo = fields.value(3);
        list.append(item);
    }
    return true;
}

bool ProgramListFiles::loadProgramListFileM3U(const QString& path, QList<ProgramListItem>& list,
                                              QMap<QString, QString>* headerAttributes)
{
    QStringList lines;
    if (!readDecodedLines(path, lines))
        return false;

    bool pending = false;
    ProgramListItem item;
    QString groupTitle;
    QString userAgent;
    QString referrer;
    for (const QString& rawLine : qAsConst(lines)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("#EXTM3U"))) {
            if (headerAttributes) {
                const QMap<QString, QString> attributes = parseAttributes(line.mid(7));
                for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
                    headerAttributes->insert(it.key(), it.value());
            }
            continue;
        }
        if (line.startsWith(QLatin1String("#EXTINF"))) {
            pending = false;
            const int comma = nameSeparator(line);
            if (comma < 0)
                continue;
            const QMap<QString, QString> attributes = parseAttributes(line.left(comma));
            item = ProgramListItem();
            item.name = line.mid(comma + 1).trimmed();
            item.logo = attributes.value(QStringLiteral("tvg-logo"));
            groupTitle = attributes.value(QStringLiteral("group-title"));
            item.group = groupTitle;
            userAgent = attributes.value(QStringLiteral("user-agent"));
            referrer = attributes.value(QStringLiteral("referrer"));
            pending = true;
            continue;
        }
        if (line.startsWith(QLatin1Char('#'))) {
            if (!pending)
                continue;
            if (line.startsWith(QLatin1String("#EXTGRP:"))) {
                if (groupTitle.isEmpty())
                    item.group = line.mid(8).trimmed();
            } else if (line.startsWith(QLatin1String("#EXTVLCOPT:"))) {
                const QString option = line.mid(11).trimmed();
                const int equals = option.indexOf(QLatin1Char('='));
                const QString key = option.left(equals).trimmed().toLower();
                const QString value = equals < 0 ? QString() : option.mid(equals + 1).trimmed();
                if (key == QLatin1String("http-user-agent"))
                    userAgent = value;
                else if (key == QLatin1String("http-referrer") || key == QLatin1String("http-referer"))
                    referrer = value;
            }
            continue;
        }
        if (!pending)
            continue;
        pending = false;
        if (!isAddress(line))
            continue;
        item.url = addressWithHeaders(line, userAgent, referrer);
        list.append(item);
    }
    return true;
}

bool ProgramListFiles::updateProgramListFile(const QList<ProgramListItem>& list, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "can't open program list file." << path << file.errorString();
        return false;
    }
    QByteArray content;
    for (const ProgramListItem& item : list) {
        QString line = escapeField(item.name) + QLatin1Char(',') + escapeField(item.url);
        if (!item.group.isEmpty() || !item.logo.isEmpty())
            line += QLatin1Char(',') + escapeField(item.group);
        if (!item.logo.isEmpty())
            line += QLatin1Char(',') + escapeField(item.logo);
        content += line.toUtf8() + '\n';
    }
    if (file.write(content) != content.size() || !file.commit()) {
        qWarning() << "can't write program list file." << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

QList<ProgramListItem> ProgramListFiles::readTextList(const QString& path)
{
    QList<ProgramListItem> list;
    loadProgramListFileTXT(path, list);
    return list;
}

QString ProgramListFiles::dataFilePath(const QString& fileName) const
{
    return m_dataFolder + QDir::separator() + fileName;
}

bool ProgramListFiles::loadIPTVChannelListFile(const QString& path)
{
    m_iptv.clear();
    if (!QFileInfo::exists(path)) {
        qDebug() << "program list file not exists: " << path;
        return false;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    bool ok = false;
    if (suffix == QLatin1String("m3u8") || suffix == QLatin1String("m3u")) {
        QMap<QString, QString> attributes;
        ok = loadProgramListFileM3U(path, m_iptv, &attributes);
        m_channelListAttributes = attributes;
    } else if (suffix == QLatin1String("txt")) {
        ok = loadProgramListFileTXT(path, m_iptv);
        m_channelListAttributes.clear();
    } else {
        qDebug() << "program list file is not supported: " << path;
        return false;
    }
    if (!m_iptv.isEmpty()) {
        m_defaultProgram = m_iptv.first();
        m_hasDefaultProgram = true;
    }
    return ok;
}

bool ProgramListFiles::loadIPTVChannelListLocalFile()
{
    return loadIPTVChannelListFile(dataFilePath(QLatin1String(kIptvFile)));
}

bool ProgramListFiles::updateIPTVChannelFile()
{
    return updateListFile(QLatin1String(kIptvFile), m_iptv);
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

void ProgramListFiles::loadFavoriteListFile() { loadListFile(QLatin1String(kFavoriteFile), m_favorites); }
void ProgramListFiles::loadHistoryListFile() { loadListFile(QLatin1String(kHistoryFile), m_history); }
void ProgramListFiles::loadLocalFilesListFile() { loadListFile(QLatin1String(kLocalFilesFile), m_localFiles); }
void ProgramListFiles::loadDiskImagesListFile() { loadListFile(QLatin1String(kDiskImagesFile), m_diskImages); }
bool ProgramListFiles::updateFavoriteFile() { return updateListFile(QLatin1String(kFavoriteFile), m_favorites); }
bool ProgramListFiles::updateHistoryFile() { return updateListFile(QLatin1String(kHistoryFile), m_history); }
bool ProgramListFiles::updateLocalFilesList() { return updateListFile(QLatin1String(kLocalFilesFile), m_localFiles); }
bool ProgramListFiles::updateDiskImagesFile() { return updateListFile(QLatin1String(kDiskImagesFile), m_diskImages); }

void ProgramListFiles::appendBounded(const QString& fileName, QList<ProgramListItem>& list,
                                     const ProgramListItem& item)
{
    while (list.size() > kMaxListBeforeAppend)
        list.removeFirst();
    list.append(item);
    updateListFile(fileName, list);
}

void ProgramListFiles::appendFavoriteProgram(const ProgramListItem& item)
{
    appendBounded(QLatin1String(kFavoriteFile), m_favorites, item);
}

void ProgramListFiles::appendLocalPlayableFile(const ProgramListItem& item)
{
    appendBounded(QLatin1String(kLocalFilesFile), m_localFiles, item);
}

void ProgramListFiles::appendDiskImageFile(const ProgramListItem& item)
{
    appendBounded(QLatin1String(kDiskImagesFile), m_diskImages, item);
}

void ProgramListFiles::appendHistoryProgram(const ProgramListItem& item)
{
    for (const ProgramListItem& existing : qAsConst(m_history)) {
        if (existing.name == item.name && existing.url == item.url)
            return;
    }
    while (m_history.size() > kMaxHistoryBeforeAppend)
        m_history.removeFirst();
    m_history.append(item);
    updateHistoryFile();
}

bool ProgramListFiles::getDefaultPlayProgram(ProgramListItem& out) const
{
    if (!m_hasDefaultProgram)
        return false;
    out = m_defaultProgram;
    return true;
}

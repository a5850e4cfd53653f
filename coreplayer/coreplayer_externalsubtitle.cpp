/*
 * Finds the text subtitle files that lie near a medium and turns one of them into decoded events.
 * The search walks folders breadth first, filters entries by suffix, name, size and content, and
 * sorts what is left by rank. Loading reads the bytes once, settles the character set, converts
 * the text to UTF-8 and feeds it to FFmpeg through a memory-backed AVIOContext, so the demuxer
 * opens no file itself. Nothing but constants is kept between calls; results leave through return
 * values and the caller's pointers.
 */
#include "coreplayer_externalsubtitle.h"

#include "configfile.h"
#include "coreplayer_charset.h"
#include "coreplayer_ffmpeg.h"
#include "logging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>

#include <algorithm>

namespace {

// Lower case only, because find() lowers an entry's suffix before looking it up here.
const QStringList kSubtitleSuffixes = {"aqt", "ass", "jss", "rt",  "smi", "srt",
                                       "ssa", "sub", "txt", "utf", "vtt"};
// A walk through "sub" folders stops after this many.
constexpr int kMaxFolders = 64;
// More events than any film has: the rest of such a file is not read.
constexpr int kMaxEvents = 200000;

// "en", "eng", "pt-BR", "zh_Hans", "sr-Latn".
bool isLanguageTag(const QString& text)
{
    // The anchors make the whole text count: "pt-BR" passes, "forced" fails because at most three
    // letters may come before a separator.
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z]{2,3}([-_][A-Za-z0-9]{2,8})?$"));
    return tag.match(text).hasMatch();
}

// 0: the medium's own name, 1: its name and a language, 2: a name that
// contains it, -1: not one of the medium's.
int rankOf(const QFileInfo& file, const QString& baseName)
{
    const QString stem = file.completeBaseName();
    if (stem == baseName)
        return 0;
    // Skipping one more than the name's length drops the dot: for "Film", the stem "Film.en"
    // leaves "en" and ranks 1, while "Film.forced" leaves "forced", no tag, and falls through to
    // 2.
    if (stem.startsWith(baseName + QLatin1Char('.')) && isLanguageTag(stem.mid(baseName.size() + 1)))
        return 1;
    return file.fileName().contains(baseName) ? 2 : -1;
}

// A VobSub ".sub" is pictures in an MPEG stream, indexed by its ".idx".
bool isBinaryVobSub(const QFileInfo& file, const QDir& folder)
{
    if (file.suffix().toLower() != QLatin1String("sub"))
        return false;
    // The wildcard lists every file with the same stem, so that the lower-cased comparison below
    // also accepts "Film.IDX".
    const QStringList indexes = folder.entryList({file.completeBaseName() + QStringLiteral(".*")}, QDir::Files);
    for (const QString& name : indexes)
        if (QFileInfo(name).suffix().toLower() == QLatin1String("idx"))
            return true;
    // Without an index the first four bytes decide. The length is given explicitly because the
    // literal starts with a zero byte, which would otherwise end it. A file that cannot be opened
    // counts as not binary and stays in the list.
    QFile bytes(file.absoluteFilePath());
    return bytes.open(QIODevice::ReadOnly) && bytes.read(4) == QByteArray("\x00\x00\x01\xBA", 4);
}

// The library reads the file from memory: what was read once is all it gets.
struct MemoryInput {
    // Borrowed: the bytes must outlive the AVIOContext that reads them.
    const QByteArray* data;
    int64_t position = 0;
};

// Hands out at most what is left: at position 90 of 100 bytes, a request for 64 returns 10. The
// end is reported as AVERROR_EOF, which is how FFmpeg expects it, not as a count of 0.
int readMemory(void* opaque, uint8_t* buffer, int size)
{
    auto* input = static_cast<MemoryInput*>(opaque);
    const int64_t left = input->data->size() - input->position;
    if (left <= 0)
        return AVERROR_EOF;
    const int count = int(std::min<int64_t>(left, size));
    memcpy(buffer, input->data->constData() + input->position, size_t(count));
    input->position += count;
    return count;
}

// AVSEEK_SIZE only asks for the length and moves nothing. The other modes are reduced to an
// absolute offset first: SEEK_END with -10 in 100 bytes becomes 90.
int64_t seekMemory(void* opaque, int64_t offset, int whence)
{
    auto* input = static_cast<MemoryInput*>(opaque);
    const int64_t size = input->data->size();
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += input->position;
        break;
    case SEEK_END:
        offset += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // An offset equal to the size is valid, and the next read then reports the end. A refused seek
    // leaves the position as it was.
    if (offset < 0 || offset > size)
        return AVERROR(EINVAL);
    input->position = offset;
    return offset;
}

// A subtitle file opens nothing else (a playlist in disguise would).
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

// Demuxes and decodes a whole subtitle text (UTF-8) with the media library;
// name is the file's, a hint for the format.
bool decodeScript(const QByteArray& text, const QString& name, TextSubtitleScript* script, QString* error)
{
    MemoryInput input{&text};
    constexpr int kBufferSize = 64 * 1024;
    // From av_malloc, because FFmpeg may free or replace this buffer while probing.
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    AVIOContext* io = buffer ? avio_alloc_context(buffer, kBufferSize, 0, &input, readMemory, nullptr, seekMemory)
                             : nullptr;
    AVFormatContext* format = io ? avformat_alloc_context() : nullptr;
    // Reached when any of the three allocations failed. Once the AVIOContext exists the buffer is
    // released through it, before that directly.
    if (!format) {
        if (io)
            av_freep(&io->buffer);
        else
            av_free(buffer);
        avio_context_free(&io);
        *error = QStringLiteral("out of memory");
        return false;
    }
    format->pb = io;
    // Tells FFmpeg that pb is the caller's: closing the format leaves it alone, so it is freed by
    // hand at the end.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = refuseOpen;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    bool ok = false;
    int ret = avformat_open_input(&format, name.toUtf8().constData(), nullptr, nullptr);
    if (ret < 0) {
        *error = QStringLiteral("not a subtitle format: ") + avErrorText(ret);
        format = nullptr; // freed by the failed open
    } else {
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
        const AVCodecDescriptor* descriptor =
            index >= 0 ? avcodec_descriptor_get(format->streams[index]->codecpar->codec_id) : nullptr;
        const AVCodec* codec =
            index >= 0 ? avcodec_find_decoder(format->streams[index]->codecpar->codec_id) : nullptr;
        // The property test turns away picture subtitles, which have a decoder too but yield no
        // text.
        if (index < 0 || !descriptor || !(descriptor->props & AV_CODEC_PROP_TEXT_SUB) || !codec) {
            *error = QStringLiteral("no text subtitles in it");
        } else if (!(decoder = avcodec_alloc_context3(codec)) || !packet
                   || avcodec_parameters_to_context(decoder, format->streams[index]->codecpar) < 0) {
            *error = QStringLiteral("out of memory");
        } else {
            // The unit of the packet times; without it the decoder cannot set the presentation
            // time of a subtitle.
            decoder->pkt_timebase = format->streams[index]->time_base;
            ret = avcodec_open2(decoder, codec, nullptr);
            if (ret < 0) {
                *error = QStringLiteral("no decoder: ") + avErrorText(ret);
            } else {
                // Copied, since the header belongs to the decoder, which is freed below.
                if (decoder->subtitle_header && decoder->subtitle_header_size > 0)
                    script->header = QByteArray(reinterpret_cast<const char*>(decoder->subtitle_header),
                                                decoder->subtitle_header_size);
                // The cap is tested between packets, not within one. End of input and a read error
                // both end the loop, and the events gathered so far are kept.
                while (script->events.size() < kMaxEvents && av_read_frame(format, packet) >= 0) {
                    if (packet->stream_index == index) {
                        AVSubtitle sub{};
                        int got = 0;
                        // A packet that fails to decode is skipped and the rest of the file still
                        // counts.
                        if (avcodec_decode_subtitle2(decoder, &sub, &got, packet) >= 0 && got) {
                            CorePlayerTextSubtitles::appendEvents(sub, &script->events);
                            avsubtitle_free(&sub);
                        }
                    }
                    av_packet_unref(packet);
                }
                // Judged by the caller's list, which is added to and not cleared here, so the
                // script has to come in empty.
                ok = !script->events.isEmpty();
                if (!ok)
                    *error = QStringLiteral("no subtitles in it");
            }
        }
    }
    // Every path after the allocations meets here; the free functions accept null pointers. The
    // format goes before the AVIOContext it reads through, and the buffer is freed by way of io
    // because it may no longer be the one allocated above.
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    if (io)
        av_freep(&io->buffer);
    avio_context_free(&io);
    return ok;
}

} // namespace

namespace ExternalSubtitles {

QStringList find(const QString& mediaPath)
{
    const QFileInfo media(mediaPath);
    // Only the final suffix goes: "a.mkv.b.mkv" belongs with "a.mkv.b*".
    const QString baseName = media.completeBaseName();
    qCDebug(lcVideo) << Q_FUNC_INFO << "filePath=" << media.absolutePath() << "fileName=" << baseName;

    struct Found {
        int rank;
        QString path;
    };
    QVector<Found> found;
    QStringList folders = {media.absolutePath()};
    QSet<QString> visited;
    // New folders join the back and the next is taken from the front, so each level is finished
    // before the one below it.
    while (!folders.isEmpty() && visited.size() < kMaxFolders) {
        const QDir folder(folders.takeFirst());
        // A link back to a folder already walked would never end.
        if (visited.contains(folder.canonicalPath()))
            continue;
        visited.insert(folder.canonicalPath());
        const QFileInfoList entries =
            folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                // "Subs", "subtitles", "SUB": any case.
                if (entry.fileName().contains(QLatin1String("sub"), Qt::CaseInsensitive))
                    folders << entry.absoluteFilePath();
                continue;
            }
            if (!kSubtitleSuffixes.contains(entry.suffix().toLower()))
                continue;
            const int rank = rankOf(entry, baseName);
            if (rank < 0)
                continue;
            // Tested last because the VobSub check may list the folder and open the file, which is
            // worth doing only for a name that matched.
            if (entry.size() > kMaxFileSize || isBinaryVobSub(entry, folder)) {
                qCDebug(lcVideo) << Q_FUNC_INFO << "not a subtitle text:" << entry.absoluteFilePath();
                continue;
            }
            qCDebug(lcVideo) << Q_FUNC_INFO << "found external subtitle file:" << entry.absoluteFilePath()
                             << "rank" << rank;
            found.append({rank, entry.absoluteFilePath()});
        }
    }
    // Stability keeps the walk's order within a rank. Across ranks the name wins over the place:
    // "Subs/Film.srt" (0) comes before "Film.en.srt" (1) beside the medium.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.rank < b.rank; });
    QStringList paths;
    for (const Found& file : qAsConst(found))
        paths << file.path;
    return paths;
}

// A missing setting and "auto" in any case both come out empty, which the functions below take as
// a call for detection.
QString forcedCharacterSet()
{
    ConfigFile* config = ConfigFile::instance();
    const QString value = config ? config->effectiveValue(QStringLiteral("subtitle.charset")).trimmed() : QString();
    return value.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0 ? QString() : value;
}

QString characterSet(const QString& path, const QString& forced)
{
    if (!forced.isEmpty() && QTextCodec::codecForName(forced.toLatin1()))
        return forced;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Detection sees the same bytes that load() reads, so both name the same set for an unchanged
    // file.
    return QString::fromLatin1(TextCharset::detect(file.read(kMaxFileSize)));
}

bool load(const QString& path, const QString& forcedCharset, TextSubtitleScript* script, QString* charset,
          QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    // Refused rather than cut off; a file of exactly 16 MiB still passes.
    if (file.size() > kMaxFileSize) {
        *error = QStringLiteral("larger than %1 MiB").arg(kMaxFileSize / (1024 * 1024));
        return false;
    }
    const QByteArray bytes = file.read(kMaxFileSize);
    file.close();

    // A name QTextCodec does not know gives way to detection without an error; *charset shows the
    // set actually used.
    const bool forced = !forcedCharset.isEmpty() && QTextCodec::codecForName(forcedCharset.toLatin1());
    const QByteArray name = forced ? forcedCharset.toLatin1() : TextCharset::detect(bytes);
    *charset = QString::fromLatin1(name);
    const QByteArray text = TextCharset::decode(bytes, name).toUtf8();
    qCDebug(lcVideo) << Q_FUNC_INFO << "subtitleFile=" << path << ",charset=" << name
                     << (forced ? "(chosen in the settings)" : "");
    return decodeScript(text, QFileInfo(path).fileName(), script, error);
}

} // namespace ExternalSubtitles

// The playback's text subtitles: the medium's text stream, the subtitle
// file found beside it, and a file the user loads while it plays.

#include "coreplayer_state.h"

#include "coreplayer_externalsubtitle.h"
#include "coreplayer_subtitledecoder.h"
#include "logging.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrl>

namespace {

bool isFontAttachment(const AVStream* stream, QByteArray* name)
{
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_ATTACHMENT || stream->codecpar->extradata_size <= 0)
        return false;
    const AVDictionaryEntry* file = av_dict_get(stream->metadata, "filename", nullptr, 0);
    const AVDictionaryEntry* mime = av_dict_get(stream->metadata, "mimetype", nullptr, 0);
    *name = file ? QByteArray(file->value) : QByteArray();
    const QByteArray type = mime ? QByteArray(mime->value).toLower() : QByteArray();
    const QByteArray lower = name->toLower();
    return type.contains("font") || type.contains("truetype") || type.contains("opentype")
        || lower.endsWith(".ttf") || lower.endsWith(".otf") || lower.endsWith(".ttc");
}

} // namespace

void CorePlayerState::open_text_subtitles(VideoState* is, AVCodecContext* ctx)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(ctx->codec_id);
    // Pictures (DVD, Blu-ray) go through the subtitle queue to the refresh thread.
    if (!descriptor || !(descriptor->props & AV_CODEC_PROP_TEXT_SUB))
        return;
    // The decoder's header: the track's own (ASS) or one it makes for the
    // format (SRT, MP4 text); and the fonts the medium carries for it.
    const QByteArray header = ctx->subtitle_header && ctx->subtitle_header_size > 0
        ? QByteArray(reinterpret_cast<const char*>(ctx->subtitle_header), ctx->subtitle_header_size)
        : QByteArray();
    QVector<TextSubtitleFont> fonts;
    const AVFormatContext* ic = is->format_context;
    for (unsigned i = 0; ic && i < ic->nb_streams; ++i) {
        QByteArray name;
        if (isFontAttachment(ic->streams[i], &name))
            fonts.append({name, QByteArray(reinterpret_cast<const char*>(ic->streams[i]->codecpar->extradata),
                                           ic->streams[i]->codecpar->extradata_size)});
    }
    qCDebug(lcVideo) << Q_FUNC_INFO << "text subtitle stream" << avcodec_get_name(ctx->codec_id)
                     << "header bytes" << header.size() << "fonts" << fonts.size();
    m_textSubtitles.openStreamTrack(header, fonts, m_cyclingStreams);
    subtitle_decoder->setTextSubtitles(&m_textSubtitles);
}

void CorePlayerState::loadDefaultExternalSubtitle()
{
    QString path = url;
    if (path.startsWith(QLatin1String("file://")))
        path = QUrl(path).toLocalFile();
    // Network addresses are no files: nothing beside them to look for.
    if (path.isEmpty() || path.contains(QLatin1String("://")))
        return;
    startSubtitleLoad(path, true);
}

void CorePlayerState::loadSubtitleFile(const QString& path)
{
    startSubtitleLoad(path, false);
}

void CorePlayerState::startSubtitleLoad(const QString& path, bool search)
{
    const uint64_t playback = m_textSubtitles.playback();
    m_subtitleLoader.start([this, path, search, playback] {
        // The search and the file's reading may wait on a slow disk.
        QStringList candidates;
        if (!search)
            candidates << path;
        else if (QFileInfo(path).isFile())
            candidates = ExternalSubtitles::find(path);
        const QString forced = ExternalSubtitles::forcedCharacterSet();
        QString error = QStringLiteral("no subtitle file");
        for (const QString& candidate : qAsConst(candidates)) {
            if (m_textSubtitles.playback() != playback)
                return;
            TextSubtitleScript script;
            QString charset;
            if (!ExternalSubtitles::load(candidate, forced, &script, &charset, &error)) {
                qCDebug(lcVideo) << "subtitle file not used:" << candidate << error;
                continue;
            }
            m_textSubtitles.prepare();
            if (!m_textSubtitles.setFileScript(script, playback, !search))
                return;
            qCDebug(lcVideo) << "subtitle file drawn:" << candidate << "read as" << charset << "with"
                             << script.events.size() << "events";
            QMetaObject::invokeMethod(
                this, [this, candidate, search, playback] { Q_EMIT subtitleFileLoaded(candidate, !search, playback); },
                Qt::QueuedConnection);
            return;
        }
        if (!search)
            QMetaObject::invokeMethod(
                this, [this, path, error, playback] { Q_EMIT subtitleFileFailed(path, error, playback); },
                Qt::QueuedConnection);
    });
}

#include "coreplayer_state.h"
#include "coreplayer_charset.h"
#include "logging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

extern "C" {
#include <libavutil/avstring.h>
}

namespace {

const QStringList kSubtitleSuffixes = {"aqt", "ass", "jss", "rt",  "smi",
                                       "srt", "ssa", "sub", "txt", "utf"};

// Escapes text for one level of the filter description syntax: the
// characters in special and the quote, backslash and whitespace.
QByteArray escaped(const QByteArray& text, const char* special)
{
    char* out = nullptr;
    if (av_escape(&out, text.constData(), special, AV_ESCAPE_MODE_BACKSLASH,
                  AV_ESCAPE_FLAG_WHITESPACE) < 0)
        return QByteArray();
    const QByteArray result(out);
    av_free(out);
    return result;
}

} // namespace

QString CorePlayerState::subtitleFileCharacterSet(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    file.close();

    const QString charset = QString::fromLatin1(TextCharset::detect(bytes));
    const bool found = true;
    qCDebug(lcVideo) << Q_FUNC_INFO << "found=" << (found ? "true" : "false") << ",charSet=" << charset;
    return charset;
}

QStringList CorePlayerState::findExternalSubtitles(const QString& mediaPath)
{
    const QFileInfo media(mediaPath);
    // Only the final suffix goes: "a.mkv.b.mkv" belongs with "a.mkv.b*".
    const QString baseName = media.completeBaseName();
    qCDebug(lcVideo) << Q_FUNC_INFO << "filePath=" << media.absolutePath();
    qCDebug(lcVideo) << Q_FUNC_INFO << "fileName=" << baseName;

    QStringList found;
    QStringList folders = {media.absolutePath()};
    QSet<QString> visited;
    while (!folders.isEmpty()) {
        const QDir folder(folders.takeFirst());
        // A link back to a folder already walked would never end.
        if (visited.contains(folder.canonicalPath()))
            continue;
        visited.insert(folder.canonicalPath());
        const QFileInfoList entries = folder.entryInfoList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                // "Subs", "subtitles", "SUB": any case.
                if (entry.fileName().contains(QLatin1String("sub"), Qt::CaseInsensitive))
                    folders << entry.absoluteFilePath();
            } else if (kSubtitleSuffixes.contains(entry.suffix().toLower())) {
                qCDebug(lcVideo) << Q_FUNC_INFO << "subtitle file:" << entry.fileName();
                if (entry.fileName().contains(baseName)) {
                    qCDebug(lcVideo) << Q_FUNC_INFO << "found external subtitle file:"
                             << entry.absoluteFilePath();
                    found << entry.absoluteFilePath();
                }
            }
        }
    }
    return found;
}

QByteArray CorePlayerState::subtitleFilterChain(const QString& path, const QString& charset)
{
    // Two levels: the path is one value among the filter's options (':'
    // and '=' separate them), and the options are one argument of the
    // graph description ('[', ']', ',' and ';' separate filters).
    QByteArray options = escaped(path.toUtf8(), ":=") + ":1x1";
    if (!charset.isEmpty())
        options += ":charenc=" + escaped(charset.toUtf8(), ":=");
    return "subtitles=" + escaped(options, "[],;");
}

QByteArray CorePlayerState::embeddedSubtitleChain(const QString& mediaPath, int ordinal)
{
    const QByteArray options = escaped(mediaPath.toUtf8(), ":=") + ":si=" + QByteArray::number(ordinal);
    return "subtitles=" + escaped(options, "[],;");
}

void CorePlayerState::add_embedded_subtitle_chain(VideoState* is, int stream_index)
{
    const AVFormatContext* ic = is->format_context;
    const AVStream* stream = ic->streams[stream_index];
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
    // Bitmap subtitles are drawn by the refresh thread; the filter reads the
    // file itself, so only local media qualify.
    if (!descriptor || !(descriptor->props & AV_CODEC_PROP_TEXT_SUB))
        return;
    const QString path = QString::fromUtf8(is->filename);
    if (!QFileInfo(path).isFile())
        return;
    int ordinal = 0;
    for (int i = 0; i < stream_index; ++i)
        if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
            ++ordinal;
    m_embeddedSubtitleChain = embeddedSubtitleChain(path, ordinal);
    qCDebug(lcVideo) << Q_FUNC_INFO << "text subtitle stream #" << stream_index << "drawn by"
             << m_embeddedSubtitleChain;
    char* owned = av_strdup(m_embeddedSubtitleChain.constData());
    if (owned && opt_add_vfilter(owned) < 0) {
        av_free(owned);
        m_embeddedSubtitleChain.clear();
    }
}

void CorePlayerState::remove_embedded_subtitle_chain()
{
    if (m_embeddedSubtitleChain.isEmpty())
        return;
    remove_vfilter(QString::fromUtf8(m_embeddedSubtitleChain));
    m_embeddedSubtitleChain.clear();
}

void CorePlayerState::loadDefaultExternalSubtitle()
{
    QString path = url;
    if (path.startsWith(QLatin1String("file://")))
        path = QUrl(path).toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    const QStringList found = findExternalSubtitles(path);
    if (found.isEmpty())
        return;
    const QString subtitle = found.first();
    qCDebug(lcVideo) << Q_FUNC_INFO << "load default external subtitle: " << subtitle;

    QString charset = subtitleFileCharacterSet(subtitle);
    if (!charset.isEmpty())
        qCDebug(lcVideo) << Q_FUNC_INFO << "subtitleFile=" << subtitle << ",charset=" << charset;
    // The library's text reader turns UTF-16 into UTF-8 before the filter
    // converts anything.
    if (charset.startsWith(QLatin1String("UTF-16")))
        charset = QStringLiteral("UTF-8");
    const QByteArray chain = subtitleFilterChain(subtitle, charset);
    char* owned = av_strdup(chain.constData());
    if (owned && opt_add_vfilter(owned) < 0)
        av_free(owned);
}

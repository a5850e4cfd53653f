#include "coreplayer_recorder.h"

#include "logging.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstring>

namespace {

// Jumps of the input's clock larger than these are taken for a seek or a
// restarted stream, not for packets of the streams arriving out of step.
constexpr int64_t kJumpBackUs = 2 * 1000000;
constexpr int64_t kJumpAheadUs = 10 * 1000000;
// What a jump leaves between the packets before and after it.
constexpr int64_t kJumpGapUs = 40000;
// How long the start waits for a key frame.
constexpr int64_t kKeyFrameWaitUs = 5 * 1000000;

int64_t packetTime(const AVPacket* packet)
{
    return packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
}

} // namespace

CorePlayerRecorder::~CorePlayerRecorder()
{
    stop();
}

QString CorePlayerRecorder::suffixFor(const AVFormatContext* input)
{
    const char* name = input && input->iformat ? input->iformat->name : "";
    return std::strcmp(name, "mpegts") == 0 ? QStringLiteral("ts") : QStringLiteral("mkv");
}

QString CorePlayerRecorder::freePath(const QString& folder, const QString& baseName, const QString& suffix)
{
    const QDir dir(folder);
    QString path = dir.filePath(baseName + QLatin1Char('.') + suffix);
    for (int n = 2; QFile::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2).%3").arg(baseName).arg(n).arg(suffix));
    return path;
}

QString CorePlayerRecorder::baseName(const QString& title, const QDateTime& start)
{
    QString name = title;
    if (name.contains(QLatin1String("://")) || name.startsWith(QLatin1Char('/')))
        name.clear();
    static const QRegularExpression unfit(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]+"));
    name.replace(unfit, QStringLiteral(" "));
    name = name.simplified();
    // Hidden files and ones named like a folder's entries are not wanted.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = name.left(80).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Recording");
    return name + QLatin1Char(' ') + start.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
}

bool CorePlayerRecorder::start(const QString& path, const AVFormatContext* input, const QVector<int>& streams,
                               QString* error)
{
    stop();
    const QString suffix = suffixFor(input);
    const char* format = suffix == QLatin1String("ts") ? "mpegts" : "matroska";
    int ret = avformat_alloc_output_context2(&m_output, nullptr, format, nullptr);
    if (ret < 0 || !m_output) {
        m_output = nullptr;
        *error = avErrorText(ret);
        return false;
    }
    m_tracks = QVector<Track>(int(input->nb_streams));
    m_videoInput = -1;
    for (int index : streams) {
        if (index < 0 || index >= int(input->nb_streams))
            continue;
        const AVStream* in = input->streams[index];
        const AVMediaType type = in->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        if (in->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        // A stream the container cannot hold (teletext in Matroska, say) is
        // left out rather than failing the whole recording.
        if (avformat_query_codec(m_output->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 0) {
            qCDebug(lcEngine) << "recording leaves out stream" << index << avcodec_get_name(in->codecpar->codec_id);
            continue;
        }
        AVStream* out = avformat_new_stream(m_output, nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
            close();
            *error = avErrorText(AVERROR(ENOMEM));
            return false;
        }
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        out->disposition = in->disposition;
        m_tracks[index].output = out->index;
        if (type == AVMEDIA_TYPE_VIDEO && m_videoInput < 0)
            m_videoInput = index;
    }
    if (m_output->nb_streams == 0) {
        close();
        *error = QStringLiteral("nothing to record");
        return false;
    }
    // Only a file this recording made is removed when it fails.
    const bool existed = QFile::exists(path);
    const QByteArray file = QFile::encodeName(path);
    ret = avio_open(&m_output->pb, file.constData(), AVIO_FLAG_WRITE);
    if (ret < 0) {
        close();
        *error = avErrorText(ret);
        return false;
    }
    ret = avformat_write_header(m_output, nullptr);
    if (ret < 0) {
        close();
        if (!existed)
            QFile::remove(path);
        *error = avErrorText(ret);
        return false;
    }
    m_path = path;
    m_started = false;
    m_waitSinceUs = AV_NOPTS_VALUE;
    m_originUs = AV_NOPTS_VALUE;
    m_shiftUs = 0;
    m_lastUs = AV_NOPTS_VALUE;
    m_writtenUs = 0;
    qCDebug(lcEngine) << "recording into" << path << "with" << m_output->nb_streams << "streams";
    return true;
}

bool CorePlayerRecorder::write(const AVPacket* packet, const AVFormatContext* input, QString* error)
{
    if (!m_output || packet->stream_index < 0 || packet->stream_index >= m_tracks.size())
        return true;
    Track& track = m_tracks[packet->stream_index];
    if (track.output < 0 || packetTime(packet) == AV_NOPTS_VALUE)
        return true;
    const AVStream* in = input->streams[packet->stream_index];
    const int64_t inUs = av_rescale_q(packetTime(packet), in->time_base, AV_TIME_BASE_Q);

    if (!m_started) {
        // A file that begins with a key frame plays from its first second.
        // Some streams flag none: after a few seconds any picture will do.
        if (m_waitSinceUs == AV_NOPTS_VALUE)
            m_waitSinceUs = inUs;
        const bool waitedLong = inUs - m_waitSinceUs > kKeyFrameWaitUs || inUs < m_waitSinceUs;
        if (m_videoInput >= 0
            && (packet->stream_index != m_videoInput || (!(packet->flags & AV_PKT_FLAG_KEY) && !waitedLong)))
            return true;
        m_started = true;
        m_originUs = inUs;
        m_lastUs = inUs;
    }
    if (inUs < m_lastUs - kJumpBackUs || inUs > m_lastUs + kJumpAheadUs) {
        // The input's clock jumped: the file's goes on where it was.
        m_shiftUs += m_lastUs - inUs + kJumpGapUs;
        m_lastUs = inUs;
    } else {
        m_lastUs = qMax(m_lastUs, inUs);
    }
    const int64_t outUs = inUs - m_originUs + m_shiftUs;
    if (outUs < 0)
        return true; // sound from before the first picture

    AVStream* out = m_output->streams[track.output];
    const int64_t delta = av_rescale_q(m_shiftUs - m_originUs, AV_TIME_BASE_Q, in->time_base);
    AVPacket* copy = av_packet_clone(packet);
    if (!copy) {
        *error = avErrorText(AVERROR(ENOMEM));
        close();
        return false;
    }
    if (copy->pts != AV_NOPTS_VALUE)
        copy->pts += delta;
    if (copy->dts != AV_NOPTS_VALUE)
        copy->dts += delta;
    copy->stream_index = track.output;
    copy->pos = -1;
    av_packet_rescale_ts(copy, in->time_base, out->time_base);
    const int64_t dts = copy->dts != AV_NOPTS_VALUE ? copy->dts : copy->pts;
    if (track.lastDts != AV_NOPTS_VALUE && dts <= track.lastDts) {
        // Out of order after a jump: a muxer takes none of these.
        av_packet_free(&copy);
        return true;
    }
    track.lastDts = dts;
    const int ret = av_interleaved_write_frame(m_output, copy);
    av_packet_free(&copy);
    if (ret < 0) {
        if (m_output->pb && m_output->pb->error < 0) {
            *error = avErrorText(m_output->pb->error);
            QString ignored;
            stop(&ignored);
            return false;
        }
        // A packet the muxer refuses (odd timestamps) costs that packet only.
        qCDebug(lcEngine) << "recording skipped a packet:" << avErrorText(ret);
        return true;
    }
    if (outUs > m_writtenUs)
        m_writtenUs = outUs;
    return true;
}

bool CorePlayerRecorder::stop(QString* error)
{
    if (!m_output)
        return true;
    int ret = av_write_trailer(m_output);
    if (ret >= 0 && m_output->pb && m_output->pb->error < 0)
        ret = m_output->pb->error;
    const int closed = avio_closep(&m_output->pb);
    if (ret >= 0)
        ret = closed;
    qCDebug(lcEngine) << "recording ended:" << m_path << m_writtenUs.load() / 1e6 << "s" << (ret < 0 ? avErrorText(ret) : QString());
    avformat_free_context(m_output);
    m_output = nullptr;
    if (ret < 0 && error)
        *error = avErrorText(ret);
    return ret >= 0;
}

void CorePlayerRecorder::close()
{
    if (!m_output)
        return;
    if (m_output->pb)
        avio_closep(&m_output->pb);
    avformat_free_context(m_output);
    m_output = nullptr;
}

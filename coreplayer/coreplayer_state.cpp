#include "coreplayer_state.h"

#include "coreplayer_audiodecoder.h"
#include "coreplayer_subtitledecoder.h"
#include "coreplayer_videodecoder.h"

#include <QDebug>

using PQ = CorePlayerPacketQueue;
using FQ = CorePlayerFrameQueue;

CorePlayerState::CorePlayerState(QObject* parent)
    : QObject(parent)
{
}

CorePlayerState::~CorePlayerState()
{
    if (video_state)
        stream_close(video_state);
}

VideoState* CorePlayerState::stream_open(const char* filename, const AVInputFormat* iformat)
{
    qDebug() << Q_FUNC_INFO << "filename=" << filename;
    auto* is = new (std::nothrow) VideoState;
    if (!is)
        return nullptr;
    is->options = &m_options;
    is->filename = av_strdup(filename);
    if (!is->filename) {
        stream_close(is);
        return nullptr;
    }
    is->input_format = iformat;
    is->x_offset = is->y_offset = 0;

    if (FQ::frame_queue_init(&is->picture_frames, &is->videoq, 3, 1) < 0
        || FQ::frame_queue_init(&is->subtitle_frames, &is->subtitleq, 16, 0) < 0
        || FQ::frame_queue_init(&is->sample_frames, &is->audioq, 9, 1) < 0
        || PQ::packet_queue_init(&is->videoq) < 0 || PQ::packet_queue_init(&is->audioq) < 0
        || PQ::packet_queue_init(&is->subtitleq) < 0) {
        stream_close(is);
        return nullptr;
    }

    CorePlayerClock::init_clock(&is->video_clk, &is->videoq.serial);
    CorePlayerClock::init_clock(&is->audio_clk, &is->audioq.serial);
    CorePlayerClock::init_clock(&is->external_clk, &is->external_clk.serial);
    is->audio_clock_serial = -1;

    int& volume = m_options.startup_volume;
    if (volume < 0)
        av_log(nullptr, AV_LOG_WARNING, "-volume=%d < 0, setting to 0\n", volume);
    if (volume > 100)
        av_log(nullptr, AV_LOG_WARNING, "-volume=%d > 100, setting to 100\n", volume);
    volume = av_clip(volume, 0, 100);
    is->audio_volume = volume;
    is->muted = 0;
    is->sync_type = m_options.av_sync_type;
    return is;
}

void CorePlayerState::stream_close(VideoState* is)
{
    is->abort_request = 1;

    // Decoders first: each is joined before its queues go away.
    if (audio_decoder) {
        audio_decoder->abortDecoder(&is->sample_frames);
        audio_decoder->destroyDecoder();
        delete audio_decoder;
        audio_decoder = nullptr;
    }
    if (video_decoder) {
        video_decoder->abortDecoder(&is->picture_frames);
        video_decoder->destroyDecoder();
        delete video_decoder;
        video_decoder = nullptr;
    }
    if (subtitle_decoder) {
        subtitle_decoder->abortDecoder(&is->subtitle_frames);
        subtitle_decoder->destroyDecoder();
        delete subtitle_decoder;
        subtitle_decoder = nullptr;
    }
    avfilter_graph_free(&is->audio_graph);
    swr_free(&is->resampler);
    av_freep(&is->audio_resample_buf);
    avformat_close_input(&is->format_context);

    PQ::packet_queue_destroy(&is->videoq);
    PQ::packet_queue_destroy(&is->audioq);
    PQ::packet_queue_destroy(&is->subtitleq);
    FQ::frame_queue_destory(&is->picture_frames);
    FQ::frame_queue_destory(&is->sample_frames);
    FQ::frame_queue_destory(&is->subtitle_frames);

    sws_freeContext(is->image_scaler);
    sws_freeContext(is->subtitle_scaler);
    av_freep(&is->filename);
    if (video_state == is)
        video_state = nullptr;
    delete is;
}

void CorePlayerState::stream_toggle_pause(VideoState* is)
{
    if (is->paused) {
        // Resuming: the picture schedule skips the time spent paused.
        is->frame_timer += CorePlayerClock::now() - is->video_clk.last_updated;
        if (is->read_pause_result != AVERROR(ENOSYS))
            is->video_clk.paused = 0;
        CorePlayerClock::set_clock(&is->video_clk, CorePlayerClock::get_clock(&is->video_clk),
                                   is->video_clk.serial);
    }
    CorePlayerClock::set_clock(&is->external_clk, CorePlayerClock::get_clock(&is->external_clk),
                               is->external_clk.serial);
    const int paused = !is->paused;
    is->paused = paused;
    is->audio_clk.paused = paused;
    is->video_clk.paused = paused;
    is->external_clk.paused = paused;
}

int CorePlayerState::opt_add_vfilter(char* filter)
{
    QMutexLocker locker(&m_options.vfilters_mutex);
    // One slot stays unused: at most 127 chains.
    if (m_options.nb_vfilters >= CorePlayerOptions::kMaxVideoFilters - 1)
        return -1;
    const int index = m_options.nb_vfilters++;
    m_options.vfilters_list[index] = filter;
    qDebug() << Q_FUNC_INFO << "add vfs[" << index << "]=" << filter;
    return 0;
}

void CorePlayerState::remove_vfilter(const QString& prefix)
{
    QMutexLocker locker(&m_options.vfilters_mutex);
    const QByteArray wanted = prefix.toUtf8();
    int kept = 0;
    for (int i = 0; i < m_options.nb_vfilters; ++i) {
        char*& filter = m_options.vfilters_list[i];
        if (QByteArray(filter).startsWith(wanted)) {
            av_freep(&filter);
        } else {
            m_options.vfilters_list[kept++] = filter;
        }
    }
    for (int i = kept; i < m_options.nb_vfilters; ++i)
        m_options.vfilters_list[i] = nullptr;
    m_options.nb_vfilters = kept;
}

void CorePlayerState::crop_video_by_aspection(double ratio)
{
    const QByteArray filter = QStringLiteral("crop=%1*ih:ih").arg(ratio, 0, 'g', 6).toUtf8();
    char* owned = av_strdup(filter.constData());
    if (opt_add_vfilter(owned) < 0)
        av_free(owned);
    qDebug() << Q_FUNC_INFO << "vf: " << filter;
}

QStringList CorePlayerState::vfilters()
{
    QMutexLocker locker(&m_options.vfilters_mutex);
    QStringList list;
    for (int i = 0; i < m_options.nb_vfilters; ++i)
        list << QString::fromUtf8(m_options.vfilters_list[i]);
    return list;
}

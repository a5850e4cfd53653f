/*
 * Controls one playback: it builds and frees the VideoState, opens and closes the decoder of each
 * kind of stream, and handles seeks, pauses, chapters and the video filter list. open() only
 * prepares the state; stream_component_open later connects a stream to its codec, queues and
 * decoder. Seeks and stream changes are left as requests under a mutex, and perform_stream_changes
 * carries out the queued changes in the thread that calls it. What others may know about the input
 * is copied to is->info under info_mutex. Pausing and stepping share pause_mutex, so that they
 * cannot undo each other halfway.
 */
#include "coreplayer_state.h"

#include "coreplayer_address.h"
#include "coreplayer_audiodecoder.h"
#include "coreplayer_soundoutput.h"
#include "coreplayer_demuxthread.h"
#include "coreplayer_subtitledecoder.h"
#include "coreplayer_videodecoder.h"
#include "logging.h"

#include <QDebug>
#include <QHash>

extern "C" {
#include <libavfilter/buffersink.h>
}

#include <cmath>
#include <pthread.h>

using PQ = CorePlayerPacketQueue;
using FQ = CorePlayerFrameQueue;

CorePlayerState::CorePlayerState(QObject* parent)
    : QObject(parent)
{
    // With a single thread, subtitle files are loaded one after another.
    m_subtitleLoader.setMaxThreadCount(1);
}

CorePlayerState::~CorePlayerState()
{
    // A loader still reading a subtitle file hands it to m_textSubtitles.
    m_subtitleLoader.waitForDone();
    if (video_state)
        stream_close(video_state);
}

// Prepares queues, clocks and volume without opening the input. Returns null on failure, after
// stream_close has released what was already made; the caller owns the result and ends it with
// stream_close.
VideoState* CorePlayerState::stream_open(const char* filename, const AVInputFormat* iformat)
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "filename=" << CorePlayerAddress::masked(QString::fromUtf8(filename));
    auto* is = new (std::nothrow) VideoState;
    if (!is)
        return nullptr;
    // The state points at the player's options rather than copying them, so it has to be closed
    // before uninit_opts releases them.
    is->options = &m_options;
    is->filename = av_strdup(filename);
    if (!is->filename) {
        stream_close(is);
        return nullptr;
    }
    is->input_format = iformat;

    if (FQ::frame_queue_init(&is->picture_frames, &is->videoq, 3, 1) < 0
        || FQ::frame_queue_init(&is->subtitle_frames, &is->subtitleq, 16, 0) < 0
        || FQ::frame_queue_init(&is->sample_frames, &is->audioq, 9, 1) < 0
        || PQ::packet_queue_init(&is->videoq) < 0 || PQ::packet_queue_init(&is->audioq) < 0
        || PQ::packet_queue_init(&is->subtitleq) < 0) {
        stream_close(is);
        return nullptr;
    }

    // The picture and audio clocks refer to the serial of their packet queue. The external clock
    // has no queue and refers to its own serial, so the two can never differ.
    CorePlayerClock::init_clock(&is->video_clk, &is->videoq.serial);
    CorePlayerClock::init_clock(&is->audio_clk, &is->audioq.serial);
    CorePlayerClock::init_clock(&is->external_clk, &is->external_clk.serial);
    is->audio_clock_serial = -1;

    // A reference, so the clipped value is written back to the options too: a startup volume of
    // 130 becomes 100 both there and in the state.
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

// Frees the state itself, so no pointer to it may be used afterwards. Also called by stream_open
// for a state that is only partly built.
void CorePlayerState::stream_close(VideoState* is)
{
    is->abort_request = 1;

    // Each decoder is joined before its queues go away.
    if (is->audio_stream >= 0)
        stream_component_close(is, is->audio_stream);
    if (is->video_stream >= 0)
        stream_component_close(is, is->video_stream);
    if (is->subtitle_stream >= 0)
        stream_component_close(is, is->subtitle_stream);
    // Has to follow the closing of the streams: stream_component_close finds its stream through
    // format_context and does nothing when that is null.
    avformat_close_input(&is->format_context);
    avfilter_graph_free(&is->audio_graph);

    PQ::packet_queue_destroy(&is->videoq);
    PQ::packet_queue_destroy(&is->audioq);
    PQ::packet_queue_destroy(&is->subtitleq);
    FQ::frame_queue_destroy(&is->picture_frames);
    FQ::frame_queue_destroy(&is->sample_frames);
    FQ::frame_queue_destroy(&is->subtitle_frames);

    sws_freeContext(is->image_scaler);
    sws_freeContext(is->subtitle_scaler);
    av_freep(&is->filename);
    // A state that failed in stream_open was never stored in video_state, so the member is cleared
    // only when it is this one.
    if (video_state == is)
        video_state = nullptr;
    delete is;
}

// Returns 0, or -1 for a null address or a failed setup. Expects any earlier playback to have been
// ended with close(), as video_state is simply replaced. The input itself is not opened here.
int CorePlayerState::open(const char* url)
{
    if (!url)
        return -1;
    this->url = QString::fromUtf8(url);
    qCDebug(lcEngine) << Q_FUNC_INFO << "open url:" << CorePlayerAddress::masked(this->url);
    m_inputFilename = url;
    m_textSubtitles.reset();
    // Has to come before stream_open, which reads the startup volume and the sync type from the
    // options.
    init_opts();
    video_state = stream_open(m_inputFilename.constData(), nullptr);
    if (!video_state) {
        av_log(nullptr, AV_LOG_FATAL, "Failed to initialize VideoState!\n");
        uninit_opts();
        return -1;
    }
    loadDefaultExternalSubtitle();
    return 0;
}

// May be called with nothing open. The state goes before the options, because it holds a pointer
// to them.
void CorePlayerState::close()
{
    if (video_state)
        stream_close(video_state);
    m_inputFilename.clear();
    m_textSubtitles.reset();
    uninit_opts();
    video_state = nullptr;
}

void CorePlayerState::init_opts()
{
    m_options.reset();
    // The list starts empty, so does the crop it held.
    crop43_enabled = false;
}

void CorePlayerState::uninit_opts()
{
    m_options.release();
}

// Finds a decoder, opens it with the filtered options, then stores the stream's index in the state
// and starts the decoder. Returns 0 or a negative error. The codec context belongs to this method
// until a decoder's initialize() receives it, and no path leads to fail after that.
int CorePlayerState::stream_component_open(VideoState* is, int stream_index)
{
    AVFormatContext* ic = is->format_context;
    if (!ic || stream_index < 0 || stream_index >= int(ic->nb_streams))
        return -1;
    AVStream* stream = ic->streams[stream_index];

    AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
    if (!ctx)
        return AVERROR(ENOMEM);
    // These are declared before the first goto because C++ forbids jumping over an initialised
    // declaration. The inner blocks further down keep their own variables out of the way for the
    // same reason.
    AVDictionary* opts = nullptr;
    const AVCodec* codec = nullptr;
    const char* forcedName = nullptr;
    int ret = avcodec_parameters_to_context(ctx, stream->codecpar);
    if (ret < 0)
        goto fail;
    ctx->pkt_timebase = stream->time_base;
    codec = avcodec_find_decoder(ctx->codec_id);
    if (ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
        read_hwaccel_config();
        if (hwaccel_enable)
            prepare_hwaccel(is, stream);
    }

    if (ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
        const char* profile = avcodec_profile_name(ctx->codec_id, ctx->profile);
        if (profile)
            qCDebug(lcEngine) << Q_FUNC_INFO << "profile:" << profile;
    }
    // The index is remembered even if opening fails later on. reopen_stream is given it to try the
    // same stream again, and stream_cycle_channel starts its search from it.
    switch (ctx->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        is->last_audio_stream = stream_index;
        forcedName = m_options.audio_codec_name;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        is->last_subtitle_stream = stream_index;
        forcedName = m_options.subtitle_codec_name;
        break;
    case AVMEDIA_TYPE_VIDEO:
        is->last_video_stream = stream_index;
        forcedName = m_options.video_codec_name;
        break;
    default:
        break;
    }
    // A decoder named in the options replaces the one found by codec id. If the name is unknown
    // the open fails; there is no return to the default decoder.
    if (forcedName)
        codec = avcodec_find_decoder_by_name(forcedName);
    if (!codec) {
        if (forcedName)
            av_log(nullptr, AV_LOG_WARNING, "No codec could be found with name '%s'\n", forcedName);
        else
            av_log(nullptr, AV_LOG_WARNING, "No decoder could be found for codec %s\n",
                   avcodec_get_name(ctx->codec_id));
        ret = AVERROR(EINVAL);
        goto fail;
    }

    // A decoder chosen by name may have another id than the stream states, and the context has to
    // agree with the codec it is opened with.
    ctx->codec_id = codec->id;
    {
        int lowres = m_options.lowres;
        // Asking for more than the decoder can do is not an error: 3 with a decoder whose maximum
        // is 1 warns and goes on with 1.
        if (lowres > codec->max_lowres) {
            av_log(ctx, AV_LOG_WARNING,
                   "The maximum value for lowres supported by the decoder is %d\n",
                   codec->max_lowres);
            lowres = codec->max_lowres;
        }
        ctx->lowres = lowres;
        if (m_options.fast)
            ctx->flags2 |= AV_CODEC_FLAG2_FAST;

        opts = CorePlayerDemuxThread::filter_codec_opts(m_options.codec_opts, ctx->codec_id, ic,
                                                        stream, codec);
        if (!av_dict_get(opts, "threads", nullptr, 0))
            av_dict_set(&opts, "threads", "auto", 0);
        // Audio and subtitles decode on one thread, pictures on as many as
        // the machine offers.
        av_dict_set(&opts, "threads", ctx->codec_type == AVMEDIA_TYPE_VIDEO ? "auto" : "1", 0);
        if (lowres)
            av_dict_set_int(&opts, "lowres", lowres, 0);
    }
    // The device has to be attached before avcodec_open2, since the decoder is set up there.
    if (ctx->codec_type == AVMEDIA_TYPE_VIDEO && is->hwaccel_active && is->hw_device_type != 0)
        attach_hwaccel(is, ctx, codec, &opts);

    {
        // The decoder's worker threads start here and take the name of the
        // thread that starts them: named for what they do, they are told
        // apart from the reader in a profile.
        char name[16] = {};
        // A Linux thread name holds 15 characters and a terminator; the longest used here have 14.
        // The caller's own name is put back before the result is checked, so a failed open
        // restores it too.
        pthread_getname_np(pthread_self(), name, sizeof name);
        pthread_setname_np(pthread_self(), ctx->codec_type == AVMEDIA_TYPE_VIDEO ? "ZvVideoDecWork"
                                               : ctx->codec_type == AVMEDIA_TYPE_AUDIO ? "ZvAudioDecWork"
                                                                                       : "ZvDecoderWork");
        ret = avcodec_open2(ctx, codec, &opts);
        pthread_setname_np(pthread_self(), name);
    }
    if (ret < 0) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "failed avcodec_open2";
        goto fail;
    }
    // avcodec_open2 removes the options it has used. Whatever remains was not recognised, and one
    // such entry is enough to fail the open.
    if (const AVDictionaryEntry* left = av_dict_get(opts, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
        av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", left->key);
        ret = AVERROR_OPTION_NOT_FOUND;
        goto fail;
    }

    is->eof_reached = 0;
    // Undoes the AVDISCARD_ALL that stream_component_close sets; without this a reopened stream
    // would get no packets.
    stream->discard = AVDISCARD_DEFAULT;
    switch (ctx->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
        // The filter graph is set up from the decoder's format, and its sink then tells what
        // actually comes out. That result, not the codec's own format, is what the output is asked
        // to play.
        is->audio_filter_params = CorePlayerAudioDecoder::decoded_params(ctx);
        ret = CorePlayerAudioDecoder::configure_audio_filters(is, m_options.afilters, 0);
        if (ret < 0)
            goto fail;
        AVFilterContext* sink = is->audio_filter_sink;
        AVChannelLayout sinkLayout{};
        av_buffersink_get_ch_layout(sink, &sinkLayout);
        const int sampleRate = av_buffersink_get_sample_rate(sink);
        const int channels = sinkLayout.nb_channels;
        const int64_t channelLayout = CorePlayerAudioDecoder::channel_mask(sinkLayout);
        // A channel layout can own memory, so it is released once the count and the mask have been
        // taken from it.
        av_channel_layout_uninit(&sinkLayout);
        const int sampleFormat = av_buffersink_get_format(sink);

        // Without an output there is nothing to pull the samples, so the open fails before a
        // decoder is made.
        if (!audio_play) {
            ret = -1;
            goto fail;
        }
        audio_play->setState(is);
        ret = audio_play->setupAudioOutputDevice(channelLayout, sampleFormat, channels, sampleRate,
                                                 &is->audio_target_params);
        if (ret < 0)
            goto fail;
        is->audio_device_buf_size = ret;
        is->audio_source_params = is->audio_target_params;
        is->audio_buf_size = 0;
        is->audio_buf_index = 0;
        // About 0.794, the factor whose 20th power is 0.01: in a running average a difference
        // counts for only 1% after 20 further ones.
        is->audio_diff_avg_coef = std::exp(std::log(0.01) / 20);
        is->audio_diff_avg_count = 0;
        // The output's own buffer: differences smaller than what it holds
        // are not worth bending the sound for.
        is->audio_diff_threshold = double(audio_play->heldBytes()) / is->audio_target_params.bytes_per_second;
        // Set only once the filters and the output have accepted the stream, so a failure above
        // does not leave it marked as open.
        is->audio_stream = stream_index;
        is->audio_avstream = stream;

        audio_decoder = new CorePlayerAudioDecoder;
        audio_decoder->initialize(&is->audio_dec, ctx, &is->audioq, &is->continue_read);
        if ((ic->iformat->flags & (AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK))
            && !ic->iformat->read_seek) {
            is->audio_dec.start_pts = stream->start_time;
            is->audio_dec.start_pts_time_base = stream->time_base;
        }
        // The order matters: the decoder is bound to the state before its thread starts, and the
        // output begins to pull last, when there is a running decoder behind it.
        audio_decoder->bind(&is->audio_dec, is);
        audio_decoder->startDecoder();
        audio_play->startAudioPlay();
        break;
    }
    case AVMEDIA_TYPE_VIDEO:
        is->video_stream = stream_index;
        is->video_avstream = stream;
        qCDebug(lcEngine) << Q_FUNC_INFO << "aspection=" << double(ctx->height) / qMax(1, ctx->width);
        video_decoder = new CorePlayerVideoDecoder;
        video_decoder->initialize(&is->video_dec, ctx, &is->videoq, &is->continue_read);
        video_decoder->bind(&is->video_dec, is);
        video_decoder->startDecoder();
        is->attachments_request = 1;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        is->subtitle_stream = stream_index;
        is->subtitle_avstream = stream;
        subtitle_decoder = new CorePlayerSubtitleDecoder;
        subtitle_decoder->initialize(&is->subtitle_dec, ctx, &is->subtitleq, &is->continue_read);
        subtitle_decoder->bind(&is->subtitle_dec, is);
        // Done before the decoder starts, so the text track is set up before the first subtitle is
        // decoded.
        open_text_subtitles(is, ctx);
        subtitle_decoder->startDecoder();
        break;
    default:
        break;
    }
    av_dict_free(&opts);
    return 0;

fail:
    // If the context held a hardware device, the state's own reference is dropped as well and the
    // hardware flags are cleared. The context's reference goes with avcodec_free_context.
    if (ctx->hw_device_ctx) {
        av_buffer_unref(&is->hw_device_context);
        is->hw_device_type = 0;
        is->hwaccel_active = false;
    }
    avcodec_free_context(&ctx);
    av_dict_free(&opts);
    return ret;
}

// Stops and deletes the decoder of the stream's kind, then marks that kind as closed. An index out
// of range, -1 included, does nothing; stream_select and stream_cycle_channel count on that when
// nothing was open.
void CorePlayerState::stream_component_close(VideoState* is, int stream_index)
{
    AVFormatContext* ic = is->format_context;
    if (!ic || stream_index < 0 || stream_index >= int(ic->nb_streams))
        return;
    AVStream* stream = ic->streams[stream_index];
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        if (audio_decoder) {
            // The decoder is told to stop first, then the output is stopped, which returns only
            // when it no longer pulls. Only after that may the decoder be destroyed and the
            // resampler and its buffer freed, since a pull could still be using them.
            audio_decoder->abortDecoder(&is->sample_frames);
            if (audio_play)
                audio_play->stopAudioPlay();
            audio_decoder->destroyDecoder();
            delete audio_decoder;
            audio_decoder = nullptr;
        }
        swr_free(&is->resampler);
        av_freep(&is->audio_resample_buf);
        is->audio_resample_buf_size = 0;
        // Cleared so that it cannot point at samples that have just been freed.
        is->audio_buf = nullptr;
        break;
    case AVMEDIA_TYPE_VIDEO:
        if (video_decoder) {
            video_decoder->abortDecoder(&is->picture_frames);
            if (is->hw_device_context && is->hw_device_type)
                av_buffer_unref(&is->hw_device_context);
            // Back to the state without hardware decoding, so nothing of this stream's choice
            // carries over: the next picture stream goes through read_hwaccel_config and decides
            // anew.
            is->hw_device_context = nullptr;
            is->hw_device_type = 0;
            is->hw_pixel_format = -1;
            is->hwaccel_active = false;
            is->hw_surfaces_negotiated = false;
            video_decoder->destroyDecoder();
            delete video_decoder;
            video_decoder = nullptr;
        }
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        if (subtitle_decoder) {
            subtitle_decoder->abortDecoder(&is->subtitle_frames);
            subtitle_decoder->destroyDecoder();
            delete subtitle_decoder;
            subtitle_decoder = nullptr;
        }
        // The text track is closed after the decoder is gone, when nothing feeds it any more.
        m_textSubtitles.closeStreamTrack();
        break;
    default:
        break;
    }

    // From here the demuxer drops this stream's packets. The index and stream pointer are cleared
    // only now, so they remain valid for as long as the decoder runs.
    stream->discard = AVDISCARD_ALL;
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        is->audio_avstream = nullptr;
        is->audio_stream = -1;
        break;
    case AVMEDIA_TYPE_VIDEO:
        is->video_avstream = nullptr;
        is->video_stream = -1;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        is->subtitle_avstream = nullptr;
        is->subtitle_stream = -1;
        break;
    default:
        break;
    }
}

// Leaves a seek for the reader and returns without waiting. pos is in microseconds, so 90000000
// means 90 s, unless by_bytes is set. While one seek is pending, further ones are dropped rather
// than queued.
void CorePlayerState::stream_seek(VideoState* is, int64_t pos, int64_t rel, int by_bytes)
{
    QMutexLocker locker(&is->seek_mutex);
    if (is->seek_request)
        return;
    is->seek_target = pos;
    is->seek_relative = rel;
    // Only the byte flag is decided anew for each seek; the other flags keep their values.
    is->seek_flags &= ~AVSEEK_FLAG_BYTE;
    if (by_bytes)
        is->seek_flags |= AVSEEK_FLAG_BYTE;
    is->seek_request = 1;
    is->continue_read.wakeAll();
}

// The playback position in seconds. While the master clock is NaN, the last seek target stands in:
// 12500000 gives 12.5. It takes seek_mutex itself, so callers must not be holding it.
double CorePlayerState::current_position(VideoState* is)
{
    const double clock = CorePlayerClock::get_master_clock(is);
    if (!std::isnan(clock))
        return clock;
    QMutexLocker locker(&is->seek_mutex);
    return is->seek_target / double(AV_TIME_BASE);
}

// Queues a change and returns its ticket. Tickets grow by one under changes_mutex, so they follow
// the order of the queue, and a finished ticket means that the earlier ones are finished too.
int64_t CorePlayerState::request_stream_change(VideoState* is, StreamChange change, int index)
{
    QMutexLocker locker(&is->changes_mutex);
    const int64_t ticket = ++m_lastChangeTicket;
    is->changes.append({change, index, ticket});
    is->changes_pending = true;
    is->continue_read.wakeAll();
    return ticket;
}

// Carries out all queued changes in order, each followed by a seek back to where playback was.
// Streams are closed and opened in the calling thread, which waits until each is done.
void CorePlayerState::perform_stream_changes(VideoState* is)
{
    if (!is->changes_pending)
        return;
    QVector<StreamChangeRequest> requests;
    {
        QMutexLocker locker(&is->changes_mutex);
        // Taking the whole list at once keeps the lock short, since opening a stream can be slow.
        // A request made meanwhile goes into the now empty list and sets the flag again for the
        // next call.
        requests.swap(is->changes);
        is->changes_pending = false;
    }
    if (requests.isEmpty())
        return;
    for (const StreamChangeRequest& request : qAsConst(requests)) {
        // Read before the stream closes: a new stream has no clock yet. A
        // jump asked for and not yet made is where playback is going.
        double position;
        {
            QMutexLocker locker(&is->seek_mutex);
            // A byte target says nothing about time, so a pending byte seek leaves NaN here and
            // the position comes from the clock.
            position = is->seek_request && !(is->seek_flags & AVSEEK_FLAG_BYTE)
                ? is->seek_target / double(AV_TIME_BASE)
                : NAN;
        }
        if (std::isnan(position))
            position = current_position(is);
        switch (request.change) {
        case StreamChange::CycleVideo:
            stream_cycle_channel(is, AVMEDIA_TYPE_VIDEO);
            break;
        case StreamChange::CycleAudio:
            stream_cycle_channel(is, AVMEDIA_TYPE_AUDIO);
            break;
        case StreamChange::CycleSubtitle:
            stream_cycle_channel(is, AVMEDIA_TYPE_SUBTITLE);
            break;
        case StreamChange::ReopenAudio:
            reopen_stream(is, is->last_audio_stream);
            break;
        case StreamChange::ReopenVideo:
            reopen_stream(is, is->last_video_stream);
            break;
        case StreamChange::SelectVideo:
            stream_select(is, AVMEDIA_TYPE_VIDEO, request.index);
            break;
        case StreamChange::SelectAudio:
            stream_select(is, AVMEDIA_TYPE_AUDIO, request.index);
            break;
        case StreamChange::SelectSubtitle:
            stream_select(is, AVMEDIA_TYPE_SUBTITLE, request.index);
            break;
        }
        // The reader may be far ahead (or done): every stream, the new one
        // too, goes on from exactly where playback was.
        if (!std::isnan(position)) {
            QMutexLocker locker(&is->seek_mutex);
            // The next request in the same batch finds this seek pending and reads its position
            // back: 61.5 s is stored as 61500000 and read as 61.5 again. A series of changes thus
            // keeps its place although the new streams have no clock yet.
            is->seek_target = int64_t(position * AV_TIME_BASE);
            is->seek_relative = 0;
            is->seek_flags &= ~AVSEEK_FLAG_BYTE;
            is->seek_request = 1;
        }
    }
    // Published before the signal, so that whoever receives it already finds the new streams in
    // stream_info.
    publish_stream_info(is);
    // The last ticket stands for the whole batch: after tickets 4, 5 and 6 only 6 is reported.
    is->changes_done = requests.last().ticket;
    Q_EMIT streamChangesDone(requests.last().ticket);
}

// Changes to the given stream, or turns subtitles off for a negative index. Every check comes
// before the close, so an index that is out of range, of another kind or already open leaves the
// current stream playing.
void CorePlayerState::stream_select(VideoState* is, int media_type, int stream_index)
{
    AVFormatContext* ic = is->format_context;
    if (!ic)
        return;
    const int open = media_type == AVMEDIA_TYPE_VIDEO ? int(is->video_stream)
        : media_type == AVMEDIA_TYPE_AUDIO          ? int(is->audio_stream)
                                                     : int(is->subtitle_stream);
    if (stream_index == open)
        return;
    if (stream_index < 0) {
        // Only subtitles may be left without a stream.
        if (media_type != AVMEDIA_TYPE_SUBTITLE)
            return;
        qCDebug(lcEngine) << Q_FUNC_INFO << "subtitles off, closing #" << open;
        stream_component_close(is, open);
        // With -1 here the next cycling of subtitles begins at the first stream again.
        is->last_subtitle_stream = -1;
        return;
    }
    if (stream_index >= int(ic->nb_streams))
        return;
    // An audio stream without a sample rate or channels is refused, because the filters and the
    // output could not be set up for it.
    const AVCodecParameters* par = ic->streams[stream_index]->codecpar;
    if (par->codec_type != media_type
        || (media_type == AVMEDIA_TYPE_AUDIO && (par->sample_rate == 0 || par->ch_layout.nb_channels == 0)))
        return;
    qCDebug(lcEngine).noquote() << Q_FUNC_INFO
                                << QString::asprintf("Switch %s stream from #%d to #%d",
                                                     av_get_media_type_string(AVMediaType(media_type)),
                                                     open, stream_index);
    // A stream the user picks goes before a subtitle file found beside the
    // medium, as one reached by cycling does.
    m_cyclingStreams = true;
    stream_component_close(is, open);
    stream_component_open(is, stream_index);
    m_cyclingStreams = false;
}

// Closes and opens the same stream, so that changed settings take effect. It is given the last
// used index rather than the open one, so it can also retry a stream that failed to open.
void CorePlayerState::reopen_stream(VideoState* is, int stream_index)
{
    if (stream_index < 0)
        return;
    qCDebug(lcEngine) << Q_FUNC_INFO << "closing stream #" << stream_index;
    stream_component_close(is, stream_index);
    qCDebug(lcEngine) << Q_FUNC_INFO << "opening stream #" << stream_index;
    stream_component_open(is, stream_index);
}

namespace {

// Gives text in every case: the language tag, the stream's number when it has no tag ("2" for
// stream 2), or "-1" when no stream is open.
QString streamLanguage(const AVFormatContext* ic, int index)
{
    if (index < 0 || index >= int(ic->nb_streams))
        return QStringLiteral("-1");
    const AVDictionaryEntry* language = av_dict_get(ic->streams[index]->metadata, "language", nullptr, 0);
    return language ? QString::fromUtf8(language->value) : QString::number(index);
}

QString tag(const AVStream* stream, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(stream->metadata, key, nullptr, 0);
    return entry ? QString::fromUtf8(entry->value).trimmed() : QString();
}

// The name a menu shows for a codec: the usual short names, else the
// library's.
QString shortCodecName(AVCodecID id)
{
    static const QHash<int, const char*> names = {
        {AV_CODEC_ID_AC3, "AC-3"},        {AV_CODEC_ID_EAC3, "E-AC-3"},
        {AV_CODEC_ID_DTS, "DTS"},         {AV_CODEC_ID_TRUEHD, "TrueHD"},
        {AV_CODEC_ID_AAC, "AAC"},         {AV_CODEC_ID_MP3, "MP3"},
        {AV_CODEC_ID_MP2, "MP2"},         {AV_CODEC_ID_OPUS, "Opus"},
        {AV_CODEC_ID_VORBIS, "Vorbis"},   {AV_CODEC_ID_FLAC, "FLAC"},
        {AV_CODEC_ID_H264, "H.264"},      {AV_CODEC_ID_HEVC, "HEVC"},
        {AV_CODEC_ID_MPEG2VIDEO, "MPEG-2"}, {AV_CODEC_ID_AV1, "AV1"},
        {AV_CODEC_ID_VP8, "VP8"},         {AV_CODEC_ID_VP9, "VP9"},
        {AV_CODEC_ID_SUBRIP, "SRT"},      {AV_CODEC_ID_ASS, "ASS"},
        {AV_CODEC_ID_SSA, "SSA"},         {AV_CODEC_ID_MOV_TEXT, "MP4 text"},
        {AV_CODEC_ID_WEBVTT, "WebVTT"},   {AV_CODEC_ID_DVD_SUBTITLE, "VobSub"},
        {AV_CODEC_ID_HDMV_PGS_SUBTITLE, "PGS"}, {AV_CODEC_ID_DVB_SUBTITLE, "DVB"},
    };
    // A codec missing from the table gives a null pointer, and the library's name is used in
    // capitals: pcm_s16le becomes PCM_S16LE.
    if (const char* name = names.value(int(id)))
        return QString::fromLatin1(name);
    return QString::fromLatin1(avcodec_get_name(id)).toUpper();
}

// "5.1", "stereo", "mono": the library's description without the variant
// in brackets ("5.1(side)").
QString channelLayoutName(const AVChannelLayout& layout)
{
    if (layout.nb_channels <= 0)
        return QString();
    char text[64] = {};
    // A stream that gives only its count ("1 channels") is named by the
    // usual layout of that count: "mono", "stereo", "5.1".
    AVChannelLayout named = {};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&named, layout.nb_channels);
    const AVChannelLayout& described = named.nb_channels > 0 ? named : layout;
    const int written = av_channel_layout_describe(&described, text, sizeof text);
    av_channel_layout_uninit(&named);
    // If the layout cannot be described, the count alone is shown, as in "6 ch".
    if (written < 0)
        return QString::number(layout.nb_channels) + QStringLiteral(" ch");
    QString name = QString::fromLatin1(text);
    const int bracket = name.indexOf(QLatin1Char('('));
    // A bracket in first place is left alone, as cutting there would leave an empty name.
    if (bracket > 0)
        name.truncate(bracket);
    return name;
}

QVector<TrackInfo> tracksOf(const AVFormatContext* ic)
{
    QVector<TrackInfo> tracks;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* stream = ic->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO && par->codec_type != AVMEDIA_TYPE_VIDEO
            && par->codec_type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        // A cover picture is no track to choose.
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        TrackInfo track;
        // The number within the input, not within this list: with a picture, a data stream and
        // audio, the tracks get 0 and 2. stream_select can therefore take it as it is.
        track.index = int(i);
        track.media_type = par->codec_type;
        track.language = tag(stream, "language");
        // "und" is the code for an undetermined language, so it is treated like a missing tag.
        if (track.language == QLatin1String("und"))
            track.language.clear();
        track.title = tag(stream, "title");
        track.codec = shortCodecName(par->codec_id);
        if (par->codec_type == AVMEDIA_TYPE_AUDIO)
            track.channel_layout = channelLayoutName(par->ch_layout);
        track.width = par->width;
        track.height = par->height;
        tracks << track;
    }
    return tracks;
}

} // namespace

// Collects what others may know about the input, so that they need not touch format_context, which
// changes with the streams. The new info is built without the lock, which is held only to merge
// the picture size and store the result.
void CorePlayerState::publish_stream_info(VideoState* is)
{
    const AVFormatContext* ic = is->format_context;
    StreamInfo info;
    if (ic) {
        info.input_open = true;
        info.audio_stream = is->audio_stream;
        info.video_stream = is->video_stream;
        info.subtitle_stream = is->subtitle_stream;
        info.audio_language = streamLanguage(ic, info.audio_stream);
        info.subtitle_language = streamLanguage(ic, info.subtitle_stream);
        if (info.video_stream >= 0 && info.video_stream < int(ic->nb_streams)) {
            info.video_width = ic->streams[info.video_stream]->codecpar->width;
            info.video_height = ic->streams[info.video_stream]->codecpar->height;
        }
        info.start_time = ic->start_time;
        // A live input has none (or says 0).
        info.duration = ic->duration > 0 ? ic->duration : AV_NOPTS_VALUE;
        for (unsigned i = 0; i < ic->nb_chapters; ++i) {
            const AVChapter* chapter = ic->chapters[i];
            // Chapters may each have their own time base. In microseconds they compare directly
            // with a position: 90000 in units of 1/1000 s becomes 90000000.
            info.chapter_starts.append(av_rescale_q(chapter->start, chapter->time_base, AV_TIME_BASE_Q));
        }
        info.tracks = tracksOf(ic);
    }
    QMutexLocker locker(&is->info_mutex);
    // The decoder knows the picture size better than the stream header (it
    // may change on the way): kept while the picture stream stays.
    if (info.video_stream >= 0 && info.video_stream == is->info.video_stream && is->info.video_width > 0) {
        info.video_width = is->info.video_width;
        info.video_height = is->info.video_height;
    }
    is->info = info;
}

// Stores the size for the current picture stream; publish_stream_info keeps it until another
// picture stream is opened.
void CorePlayerState::publish_video_size(VideoState* is, int width, int height)
{
    QMutexLocker locker(&is->info_mutex);
    is->info.video_width = width;
    is->info.video_height = height;
}

// Returns a copy made under the lock, so the caller can go through the lists while a new info is
// being stored.
StreamInfo CorePlayerState::stream_info(const VideoState* is)
{
    QMutexLocker locker(&is->info_mutex);
    return is->info;
}

// Moves on to the next usable stream of the kind, wrapping round at the end. For subtitles, "off"
// is one more place after the last stream. If no other stream fits, nothing is closed.
void CorePlayerState::stream_cycle_channel(VideoState* is, int media_type)
{
    AVFormatContext* ic = is->format_context;
    if (!ic)
        return;
    int start_index;
    int old_index;
    if (media_type == AVMEDIA_TYPE_VIDEO) {
        // The search starts from the last stream tried, while the one to close is the one open
        // now. They differ when the last open failed.
        start_index = is->last_video_stream;
        old_index = is->video_stream;
    } else if (media_type == AVMEDIA_TYPE_AUDIO) {
        start_index = is->last_audio_stream;
        old_index = is->audio_stream;
    } else {
        start_index = is->last_subtitle_stream;
        old_index = is->subtitle_stream;
    }
    int stream_index = start_index;
    int nb_streams = int(ic->nb_streams);

    // Audio and subtitles are chosen within the program the picture
    // belongs to.
    const AVProgram* program = nullptr;
    if (media_type != AVMEDIA_TYPE_VIDEO && is->video_stream != -1) {
        program = av_find_program_from_stream(ic, nullptr, is->video_stream);
        if (program) {
            nb_streams = int(program->nb_stream_indexes);
            // Within a program, start_index and stream_index are places in its list, not stream
            // numbers. If it lists streams 4, 5 and 6 and 5 is playing, the search starts at place
            // 1 and may end at place 2, which is stream 6. A stream outside the program gives -1,
            // so the search begins at the first place.
            for (start_index = 0; start_index < nb_streams; ++start_index) {
                if (int(program->stream_index[start_index]) == stream_index)
                    break;
            }
            if (start_index == nb_streams)
                start_index = -1;
            stream_index = start_index;
        }
    }

    for (;;) {
        if (++stream_index >= nb_streams) {
            if (media_type == AVMEDIA_TYPE_SUBTITLE) {
                // Past the last subtitle stream: subtitles off.
                stream_index = -1;
                is->last_subtitle_stream = -1;
                break;
            }
            // The whole list has been searched from its beginning without a match. Going round
            // again would never end, because no place equals -1.
            if (start_index == -1)
                return;
            stream_index = 0;
        }
        // Back where the search began: there is no other stream of this kind.
        if (stream_index == start_index)
            return;
        const AVStream* st =
            ic->streams[program ? int(program->stream_index[stream_index]) : stream_index];
        if (st->codecpar->codec_type == media_type) {
            if (media_type != AVMEDIA_TYPE_AUDIO
                || (st->codecpar->sample_rate != 0 && st->codecpar->ch_layout.nb_channels != 0))
                break;
        }
    }
    // Turns the place in the program back into a stream number. The -1 for "subtitles off" stays
    // as it is.
    if (program && stream_index != -1)
        stream_index = int(program->stream_index[stream_index]);
    qCDebug(lcEngine).noquote() << Q_FUNC_INFO
                       << QString::asprintf("Switch %s stream from #%d to #%d\n",
                                            av_get_media_type_string(AVMediaType(media_type)),
                                            old_index, stream_index);
    m_cyclingStreams = true;
    // Either index may be -1. Closing -1 does nothing, and opening it returns at once, which is
    // how subtitles end up off.
    stream_component_close(is, old_index);
    stream_component_open(is, stream_index);
    m_cyclingStreams = false;
}

// Finds the first chapter that starts after the position and returns the one before it. With
// starts at 0, 60 and 120 s, a position of 75 s stops at index 2 and gives 1. Before the first
// start the result is -1.
int CorePlayerState::current_chapter(VideoState* is)
{
    const QVector<int64_t> starts = stream_info(is).chapter_starts;
    // Without a clock (just after a seek or a stream switch) the position
    // asked for last stands in; a NaN must not reach the integer cast.
    const int64_t pos = int64_t(current_position(is) * AV_TIME_BASE);
    for (int i = 0; i < starts.size(); ++i) {
        if (pos < starts[i])
            return i - 1;
    }
    return starts.size();
}

void CorePlayerState::seek_chapter(VideoState* is, int incr)
{
    const QVector<int64_t> starts = stream_info(is).chapter_starts;
    if (starts.isEmpty())
        return;
    // Going back from the first chapter stays at 0, which restarts it, while a target past the
    // last chapter is ignored. The starts are already in the unit stream_seek expects.
    const int target = qMax(0, current_chapter(is) + incr);
    if (target >= starts.size())
        return;
    qCDebug(lcEngine) << Q_FUNC_INFO << "Seek to chapter: " << target;
    stream_seek(is, starts[target], 0, 0);
}

void CorePlayerState::stream_toggle_pause(VideoState* is)
{
    QMutexLocker locker(&is->pause_mutex);
    toggle_pause_locked(is);
}

// Returns the new state, nonzero when paused. Unlike stream_toggle_pause it also clears step_mode,
// so that what the user asks for wins over a step in progress.
int CorePlayerState::user_toggle_pause(VideoState* is)
{
    QMutexLocker locker(&is->pause_mutex);
    // Playing for one picture after a seek made while paused: the user asks
    // for play, so it just goes on.
    if (is->step_mode && !is->paused) {
        is->step_mode = 0;
        return 0;
    }
    toggle_pause_locked(is);
    // A resume after a seek made while paused plays on instead of stepping.
    is->step_mode = 0;
    return is->paused;
}

// Lets playback run until end_step pauses it again. Both take pause_mutex, so step_mode and the
// pause flag are changed together.
void CorePlayerState::step_to_next_frame(VideoState* is)
{
    QMutexLocker locker(&is->pause_mutex);
    if (is->paused)
        toggle_pause_locked(is);
    is->step_mode = 1;
}

// Does nothing if the user has asked for play since the step began, because user_toggle_pause has
// then cleared step_mode. The flag itself stays set after the pause.
void CorePlayerState::end_step(VideoState* is)
{
    QMutexLocker locker(&is->pause_mutex);
    if (is->step_mode && !is->paused)
        toggle_pause_locked(is);
}

// The caller must hold pause_mutex. All three clocks are given the same pause flag as the state,
// so they stop and go on together.
void CorePlayerState::toggle_pause_locked(VideoState* is)
{
    if (is->paused) {
        // Resuming: the picture schedule skips the time spent paused. The
        // refresh thread owns the schedule: it takes the shift at its next
        // pass.
        const double shift = CorePlayerClock::now() - is->video_clk.last_updated;
        // The shift is added in a compare-and-swap loop, because the refresh thread may take the
        // value at the same moment. If the swap fails, pending is reloaded and the sum made again.
        // A clock last updated at 100.0 and resumed at 107.5 adds 7.5, and a second pause before
        // the next pass adds to that.
        double pending = is->frame_timer_shift;
        while (!is->frame_timer_shift.compare_exchange_weak(pending, pending + shift)) {
        }
        // ENOSYS means that the input has no pause of its own. For any other result the picture
        // clock is set running before it is restarted.
        if (is->read_pause_result != AVERROR(ENOSYS))
            CorePlayerClock::set_clock_paused(&is->video_clk, 0);
        CorePlayerClock::restart_clock(&is->video_clk);
    }
    CorePlayerClock::restart_clock(&is->external_clk);
    const int paused = !is->paused;
    is->paused = paused;
    CorePlayerClock::set_clock_paused(&is->audio_clk, paused);
    CorePlayerClock::set_clock_paused(&is->video_clk, paused);
    CorePlayerClock::set_clock_paused(&is->external_clk, paused);
}

// Takes over the string only when it returns 0; on -1 the caller still has to free it. It must
// come from the av_malloc family, as remove_vfilter releases it with av_freep.
int CorePlayerState::opt_add_vfilter(char* filter)
{
    QMutexLocker locker(&m_options.vfilters_mutex);
    // One slot stays unused: at most 127 chains.
    if (m_options.nb_vfilters >= CorePlayerOptions::kMaxVideoFilters - 1)
        return -1;
    const int index = m_options.nb_vfilters++;
    m_options.vfilters_list[index] = filter;
    // The number changes with the list, under the same lock, so a user of the filters can notice a
    // change without comparing strings.
    ++m_options.vfilters_generation;
    qCDebug(lcEngine) << Q_FUNC_INFO << "add vfs[" << index << "]=" << filter;
    return 0;
}

// Removes each filter that begins with the prefix and closes the gaps in place, keeping the order
// of the rest. "crop" matches "crop=1.33333*ih:ih".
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
            // kept never exceeds i, so this overwrites only entries that have already been looked
            // at.
            m_options.vfilters_list[kept++] = filter;
        }
    }
    // Filters that moved down are still listed at their old places; clearing those leaves one
    // pointer to each string, so none can be freed twice.
    for (int i = kept; i < m_options.nb_vfilters; ++i)
        m_options.vfilters_list[i] = nullptr;
    if (kept != m_options.nb_vfilters)
        ++m_options.vfilters_generation;
    m_options.nb_vfilters = kept;
}

void CorePlayerState::crop_video_by_aspection(double ratio)
{
    // The width is given as a multiple of the input height: a ratio of 4/3 yields
    // "crop=1.33333*ih:ih", about 1440 pixels for a height of 1080. arg() writes a decimal point
    // whatever the locale, as the filter syntax needs.
    const QByteArray filter = QStringLiteral("crop=%1*ih:ih").arg(ratio, 0, 'g', 6).toUtf8();
    char* owned = av_strdup(filter.constData());
    if (opt_add_vfilter(owned) < 0)
        av_free(owned);
    qCDebug(lcEngine) << Q_FUNC_INFO << "vf: " << filter;
}

// Copies the strings under the lock, because remove_vfilter may free the originals at any time
// afterwards.
QStringList CorePlayerState::vfilters()
{
    QMutexLocker locker(&m_options.vfilters_mutex);
    QStringList list;
    for (int i = 0; i < m_options.nb_vfilters; ++i)
        list << QString::fromUtf8(m_options.vfilters_list[i]);
    return list;
}

/*
 * Turns decoded audio frames into 16-bit samples ready for the output. The thread function takes
 * frames from the decoder, feeds them to a filter graph kept in VideoState, trims what comes out
 * to the start position and moves it into the sample_frames queue. audio_filter_params describes
 * the graph's input and audio_target_params its output; the graph is rebuilt when the input format
 * or the packet serial changes. The target must therefore be filled in before the first frame
 * arrives.
 */
#include "coreplayer_audiodecoder.h"

#include "logging.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include <QDebug>

#include <cmath>

CorePlayerAudioDecoder::CorePlayerAudioDecoder(QObject* parent)
    : CorePlayerDecoder(parent)
{
    setName(QStringLiteral("AudioDecoder"));
    setObjectName(QStringLiteral("CorePlayerAudioDecoder"));
}

// The union in AVChannelLayout holds a mask just for some channel orders; for a custom order the
// same bytes are a pointer, so the order is checked before the mask is read.
int64_t CorePlayerAudioDecoder::channel_mask(const AVChannelLayout& layout)
{
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? int64_t(layout.u.mask) : 0;
}

// The layout goes through the same check as in decoderThreadFunc, so a stream's parameters and its
// frames are described alike and can be compared.
AudioParams CorePlayerAudioDecoder::decoded_params(const AVCodecContext* ctx)
{
    AudioParams params;
    params.sample_rate = ctx->sample_rate;
    params.channels = ctx->ch_layout.nb_channels;
    params.channel_layout =
        get_valid_channel_layout(channel_mask(ctx->ch_layout), params.channels);
    params.sample_format = ctx->sample_fmt;
    return params;
}

int64_t CorePlayerAudioDecoder::get_valid_channel_layout(int64_t channel_layout, int channels)
{
    // The mask must have one bit per channel: 0x3 with 2 channels is kept, 0x3 with 6 channels
    // becomes 0, which stands for an unknown layout.
    if (channel_layout && av_popcount64(uint64_t(channel_layout)) == channels)
        return channel_layout;
    return 0;
}

// Returns nonzero when the formats differ. Mono S16 and mono S16P count as equal; with two
// channels they differ, because the samples lie differently in memory.
int CorePlayerAudioDecoder::cmp_audio_fmts(AVSampleFormat fmt1, int64_t channel_count1,
                                           AVSampleFormat fmt2, int64_t channel_count2)
{
    // Planar and interleaved are the same thing for one channel.
    if (channel_count1 == 1 && channel_count2 == 1)
        return av_get_packed_sample_fmt(fmt1) != av_get_packed_sample_fmt(fmt2);
    return channel_count1 != channel_count2 || fmt1 != fmt2;
}

// Builds a new graph in place of the old one and returns 0 or a negative error code. The source
// and sink contexts belong to the graph, so after a failure audio_filter_source and
// audio_filter_sink must not be used.
int CorePlayerAudioDecoder::configure_audio_filters(VideoState* is, const char* afilters,
                                                    int force_output_format)
{
    CorePlayerOptions* options = is->options;
    avfilter_graph_free(&is->audio_graph);
    is->audio_graph = avfilter_graph_alloc();
    if (!is->audio_graph)
        return AVERROR(ENOMEM);
    is->audio_graph->nb_threads = options->filter_nbthreads;

    QByteArray resamplerOptions;
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches each entry in turn, which makes this a walk
    // over the whole dictionary. The result has the form "a=1:b=2", with the last colon chopped
    // off.
    while ((entry = av_dict_get(options->swr_opts, "", entry, AV_DICT_IGNORE_SUFFIX)))
        resamplerOptions += QByteArray(entry->key) + '=' + QByteArray(entry->value) + ':';
    if (!resamplerOptions.isEmpty())
        resamplerOptions.chop(1);
    // Set before the graph is configured, because the resamplers that libavfilter inserts by
    // itself take their options from here.
    av_opt_set(is->audio_graph, "aresample_swr_opts", resamplerOptions.constData(), 0);

    const AudioParams& in = is->audio_filter_params;
    // With a time base of 1/rate the filter reads timestamps as sample counts: at 48000 Hz a pts
    // of 96000 means 2 seconds.
    QByteArray sourceArgs =
        QString::asprintf("sample_rate=%d:sample_fmt=%s:channels=%d:time_base=%d/%d",
                          in.sample_rate,
                          av_get_sample_fmt_name(AVSampleFormat(in.sample_format)), in.channels,
                          1, in.sample_rate)
            .toLatin1();
    if (in.channel_layout)
        sourceArgs += QString::asprintf(":channel_layout=0x%llx",
                                        static_cast<unsigned long long>(in.channel_layout))
                          .toLatin1();

    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    int ret = avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"),
                                           "CorePlayerAudioDecoder_abuffer",
                                           sourceArgs.constData(), nullptr, is->audio_graph);
    // From here each step runs only if the previous ones succeeded, so the first error falls
    // through to the single cleanup at the end.
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"),
                                           "CorePlayerAudioDecoder_abuffersink", nullptr, nullptr,
                                           is->audio_graph);
    static const AVSampleFormat kOutputFormats[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_NONE};
    if (ret >= 0)
        ret = av_opt_set_int_list(sink, "sample_fmts", kOutputFormats, AV_SAMPLE_FMT_NONE,
                                  AV_OPT_SEARCH_CHILDREN);
    // Lets the sink accept any channel count; the pinned case below turns this off again before it
    // sets one layout.
    if (ret >= 0)
        ret = av_opt_set_int(sink, "all_channel_counts", 1, AV_OPT_SEARCH_CHILDREN);

    if (ret >= 0 && force_output_format) {
        // Pin the output to the device: its layout (or, without one, the
        // default layout of its channel count) and its rate.
        const AudioParams& target = is->audio_target_params;
        AVChannelLayout layout{};
        if (target.channel_layout)
            av_channel_layout_from_mask(&layout, uint64_t(target.channel_layout));
        else
            av_channel_layout_default(&layout, target.channels);
        // The sink takes its layouts as text, so the layout is turned into its description first.
        char description[128] = {};
        av_channel_layout_describe(&layout, description, sizeof description);
        av_channel_layout_uninit(&layout);
        const int rates[] = {target.sample_rate, -1};
        ret = av_opt_set_int(sink, "all_channel_counts", 0, AV_OPT_SEARCH_CHILDREN);
        if (ret >= 0)
            ret = av_opt_set(sink, "ch_layouts", description, AV_OPT_SEARCH_CHILDREN);
        if (ret >= 0)
            ret = av_opt_set_int_list(sink, "sample_rates", rates, -1, AV_OPT_SEARCH_CHILDREN);
    }

    if (ret >= 0)
        ret = configure_filtergraph(is->audio_graph, afilters, source, sink);
    if (ret < 0) {
        avfilter_graph_free(&is->audio_graph);
        return ret;
    }
    is->audio_filter_source = source;
    is->audio_filter_sink = sink;
    return 0;
}

bool CorePlayerAudioDecoder::trim_to_start(VideoState* is, AVFrame* frame, AVRational tb)
{
    // A NaN start means there is nothing to trim for this serial, so the frame passes whole.
    const double start =
        CorePlayerPacketQueue::packet_queue_start_time(&is->audioq, is->audio_dec.packet_serial);
    if (std::isnan(start) || frame->pts == AV_NOPTS_VALUE || frame->sample_rate <= 0)
        return true;
    const double pts = frame->pts * av_q2d(tb);
    // For example, a start of 10.0 s, a frame at 9.99 s and 48000 Hz give a skip of 480: a frame
    // of 1024 samples keeps its last 544.
    const int64_t skip = std::llround((start - pts) * frame->sample_rate);
    if (skip <= 0)
        return true;
    if (skip >= frame->nb_samples)
        return false;
    // The samples from the start on, in a frame of their own (the decoded
    // one may be shared).
    AVFrame* tail = av_frame_alloc();
    // When memory runs out the frame is played untrimmed; false would make the caller drop it.
    if (!tail)
        return true;
    tail->format = frame->format;
    tail->sample_rate = frame->sample_rate;
    tail->nb_samples = frame->nb_samples - int(skip);
    // av_frame_get_buffer needs the format, sample count and layout in place. Copying the
    // properties also copies the old pts, so the new one is set after it.
    if (av_channel_layout_copy(&tail->ch_layout, &frame->ch_layout) < 0
        || av_frame_get_buffer(tail, 0) < 0 || av_frame_copy_props(tail, frame) < 0) {
        av_frame_free(&tail);
        return true;
    }
    av_samples_copy(tail->extended_data, frame->extended_data, 0, int(skip), tail->nb_samples,
                    frame->ch_layout.nb_channels, AVSampleFormat(frame->format));
    tail->pts = frame->pts + av_rescale_q(skip, AVRational{1, frame->sample_rate}, tb);
    // The frame must be emptied before the move, which overwrites its fields and would leak the
    // old buffers.
    av_frame_unref(frame);
    av_frame_move_ref(frame, tail);
    av_frame_free(&tail);
    return true;
}

int CorePlayerAudioDecoder::decoderThreadFunc()
{
    VideoState* is = video_state;
    qCDebug(lcAudio) << Q_FUNC_INFO << "thread started";
    AVFrame* frame = av_frame_alloc();
    if (!frame) {
        qCDebug(lcAudio) << Q_FUNC_INFO << "thread exited";
        return AVERROR(ENOMEM);
    }

    int lastSerial = -1;
    int got;
    bool failed = false;
    while (!failed && (got = decoder_decode_frame(&is->audio_dec, frame, nullptr)) >= 0) {
        if (!got)
            continue;

        const int channels = frame->ch_layout.nb_channels;
        const int64_t layout = get_valid_channel_layout(channel_mask(frame->ch_layout), channels);
        AudioParams& params = is->audio_filter_params;
        // A new serial forces a rebuild even when the format is the same; this throws away samples
        // that the old graph still holds from the previous serial.
        const bool reconfigure =
            cmp_audio_fmts(AVSampleFormat(params.sample_format), params.channels,
                           AVSampleFormat(frame->format), channels)
            || params.channel_layout != layout || params.sample_rate != frame->sample_rate
            || is->audio_dec.packet_serial != lastSerial;
        if (reconfigure) {
            params.sample_format = frame->format;
            params.channels = channels;
            params.channel_layout = layout;
            params.sample_rate = frame->sample_rate;
            lastSerial = is->audio_dec.packet_serial;
            qCDebug(lcAudio).noquote() << Q_FUNC_INFO
                               << QString::asprintf("reconfigure audio filters: rate=%d "
                                                    "channels=%d format=%s serial=%d",
                                                    params.sample_rate, params.channels,
                                                    av_get_sample_fmt_name(AVSampleFormat(
                                                        params.sample_format)),
                                                    lastSerial);
            if (configure_audio_filters(is, is->options->afilters, 1) < 0)
                break;
        }

        // The source takes over the frame's reference and leaves the frame blank, so the same
        // AVFrame can receive the output below.
        if (av_buffersrc_add_frame(is->audio_filter_source, frame) < 0)
            break;

        int ret;
        // One input frame may yield no output frame, one or several, so the sink is read until it
        // returns an error code.
        while ((ret = av_buffersink_get_frame_flags(is->audio_filter_sink, frame, 0)) >= 0) {
            const AVRational tb = av_buffersink_get_time_base(is->audio_filter_sink);
            if (!trim_to_start(is, frame, tb)) {
                av_frame_unref(frame);
                continue;
            }
            // Without a writable slot the thread ends: failed stops the outer loop as well as this
            // one.
            Frame* af = CorePlayerFrameQueue::frame_queue_peek_writable(&is->sample_frames);
            if (!af) {
                failed = true;
                break;
            }
            af->pts = frame->pts == AV_NOPTS_VALUE ? NAN : frame->pts * av_q2d(tb);
            af->pos = frame->pkt_pos;
            af->serial = is->audio_dec.packet_serial;
            af->duration = av_q2d(AVRational{frame->nb_samples, frame->sample_rate});
            // Moves the reference without copying samples. The push comes last, so the reader does
            // not get a half-filled entry.
            av_frame_move_ref(af->frame, frame);
            CorePlayerFrameQueue::frame_queue_push(&is->sample_frames);
            // The queue has moved on to another serial, so the rest of this output is stale. ret
            // is not negative here, and decoding goes on with the next frame.
            if (is->audioq.serial != is->audio_dec.packet_serial)
                break;
        }
        // EOF records which serial has been played out to its end; EAGAIN just means that the
        // graph wants more input. Other errors end the thread.
        if (ret == AVERROR_EOF)
            is->audio_dec.finished_serial = int(is->audio_dec.packet_serial);
        else if (!failed && ret < 0 && ret != AVERROR(EAGAIN))
            failed = true;
    }

    avfilter_graph_free(&is->audio_graph);
    av_frame_free(&frame);
    qCDebug(lcAudio) << Q_FUNC_INFO << "thread exited";
    return 0;
}

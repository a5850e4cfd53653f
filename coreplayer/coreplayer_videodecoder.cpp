/*
 * Runs a loop that takes a decoded picture, puts it through a filter graph and hands the results
 * to the display's picture queue. get_video_frame chooses what enters the graph: it holds back or
 * drops pictures around a seek and when decoding is late. configure_video_filters builds the graph
 * for the loop, which keeps it until the picture or the filter list changes. The filter list is
 * shared with other threads and is read and edited under its mutex. Serials tell the generations
 * between seeks apart, and work of an outdated one is given up.
 */
#include "coreplayer_videodecoder.h"

#include "coreplayer_statistics.h"
#include "logging.h"

#include "coreplayer_state.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <QDebug>

#include <cmath>
#include <cstring>

namespace {

// A picture this close before the start of an exact seek is its first.
constexpr double kStartTolerance = 0.001;

// What the renderer can draw.
const AVPixelFormat kOutputFormats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_NONE};

// The name is null for numbers outside the library's list, such as the loop's starting value -2;
// the text "none" keeps a null pointer out of the %s of the log line.
const char* formatName(int format)
{
    const char* name = av_get_pix_fmt_name(AVPixelFormat(format));
    return name ? name : "none";
}

// Adds a filter in front of *last (pictures pass filters in the reverse
// order of insertion).
int insertFilter(AVFilterGraph* graph, AVFilterContext** last, const char* filter,
                 const char* arg)
{
    // The graph owns the new filter, also when the link fails, so an error needs no cleanup here:
    // the caller frees the whole graph. *last moves on only after success.
    AVFilterContext* context = nullptr;
    const QByteArray instance = QByteArray("CorePlayerVideoDecoder_") + filter;
    int ret = avfilter_graph_create_filter(&context, avfilter_get_by_name(filter),
                                           instance.constData(), arg, nullptr, graph);
    if (ret < 0)
        return ret;
    ret = avfilter_link(context, 0, *last, 0);
    if (ret < 0)
        return ret;
    *last = context;
    return 0;
}

} // namespace

CorePlayerVideoDecoder::CorePlayerVideoDecoder(QObject* parent)
    : CorePlayerDecoder(parent)
{
    setName(QStringLiteral("VideoDecoder"));
    setObjectName(QStringLiteral("CorePlayerVideoDecoder"));
}

double CorePlayerVideoDecoder::get_rotation(AVStream* st)
{
    // A missing matrix leaves the angle at 0. The library gives NaN for a matrix that cannot be
    // inverted, and NaN fails the comparisons in configure_video_filters, so no rotation is added
    // then.
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    double theta = 0.0;
    if (matrix)
        theta = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // Brings the angle into one turn, from about -0.9 up to 359.1 degrees. -90 gives
    // floor(-0.2475) = -1 and becomes 270. The 0.0025 (0.9 degrees) lets 359.5 become -0.5 instead
    // of staying near 360, so that the caller's 1 degree tolerance takes it for upright.
    theta -= 360.0 * std::floor(theta / 360.0 + 0.0025);
    return theta;
}

// Builds source, user chain, rotation and sink into an empty graph, from the sink backwards. A
// negative return leaves a half-built graph, which the caller must free before the next try. A
// null vfilters means no user chain.
int CorePlayerVideoDecoder::configure_video_filters(AVFilterGraph* graph, VideoState* is,
                                                    const char* vfilters, AVFrame* frame)
{
    CorePlayerOptions* options = is->options;
    qCDebug(lcVideo) << Q_FUNC_INFO << "vfilter: " << (vfilters ? vfilters : "");

    QByteArray scalerOptions;
    const AVDictionaryEntry* entry = nullptr;
    // The empty key with the ignore-suffix flag walks through the whole dictionary. The entries
    // become one "key=value:key=value" string, with sws_flags renamed to flags, the name the
    // scaler itself knows; the last colon is cut off below.
    while ((entry = av_dict_get(options->sws_dict, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        const char* key = std::strcmp(entry->key, "sws_flags") == 0 ? "flags" : entry->key;
        scalerOptions += QByteArray(key) + '=' + QByteArray(entry->value) + ':';
    }
    if (!scalerOptions.isEmpty())
        scalerOptions.chop(1);
    av_freep(&graph->scale_sws_opts);
    graph->scale_sws_opts = av_strdup(scalerOptions.constData());

    AVStream* stream = is->video_avstream;
    const AVRational frameRate = av_guess_frame_rate(is->format_context, stream, nullptr);
    // The source must be told what the pictures look like before the first one arrives, so size
    // and format come from the picture at hand, not from the stream. The qMax keeps a zero
    // denominator out of the aspect: 0/0 becomes 0/1, which stands for unknown.
    const AVCodecParameters* codecpar = stream->codecpar;
    QByteArray sourceArgs = QString::asprintf(
        "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
        frame->height, frame->format, stream->time_base.num, stream->time_base.den,
        codecpar->sample_aspect_ratio.num, qMax(codecpar->sample_aspect_ratio.den, 1)).toLatin1();
    qCDebug(lcVideo) << Q_FUNC_INFO << "buffersrc_args=" << sourceArgs;
    qCDebug(lcVideo) << Q_FUNC_INFO << "buffersrc_args.format=" << formatName(frame->format);
    // An unknown rate has a zero in it and is left out.
    if (frameRate.num && frameRate.den)
        sourceArgs += QString::asprintf(":frame_rate=%d/%d", frameRate.num, frameRate.den).toLatin1();

    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    int ret = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"),
                                           "CorePlayerVideoDecoder_buffer", sourceArgs.constData(),
                                           nullptr, graph);
    if (ret < 0) {
        qCDebug(lcVideo) << Q_FUNC_INFO << "failed to create CorePlayerVideoDecoder_buffer";
        return ret;
    }
    ret = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"),
                                       "CorePlayerVideoDecoder_buffersink", nullptr, nullptr, graph);
    if (ret < 0) {
        qCDebug(lcVideo) << Q_FUNC_INFO << "failed to create CorePlayerVideoDecoder_buffersink";
        return ret;
    }
    // Limits what may leave the graph; the list is read up to its AV_PIX_FMT_NONE entry.
    ret = av_opt_set_int_list(sink, "pix_fmts", kOutputFormats, AV_PIX_FMT_NONE,
                              AV_OPT_SEARCH_CHILDREN);
    if (ret < 0) {
        qCDebug(lcVideo) << Q_FUNC_INFO << "failed av_opt_set_int_list";
        return ret;
    }

    AVFilterContext* last = sink;
    // The rotation sits behind the user chain, so user filters see the picture as it was coded.
    // Quarter and half turns use transposing and flipping; another angle, say 45, goes to the
    // rotate filter in radians as "45.000000*PI/180". Below 1 degree nothing is added.
    if (options->autorotate) {
        const double theta = get_rotation(stream);
        if (std::fabs(theta - 90) < 1.0) {
            ret = insertFilter(graph, &last, "transpose", "clock");
        } else if (std::fabs(theta - 180) < 1.0) {
            ret = insertFilter(graph, &last, "hflip", nullptr);
            if (ret >= 0)
                ret = insertFilter(graph, &last, "vflip", nullptr);
        } else if (std::fabs(theta - 270) < 1.0) {
            ret = insertFilter(graph, &last, "transpose", "cclock");
        } else if (std::fabs(theta) > 1.0) {
            const QByteArray angle = QString::asprintf("%f*PI/180", theta).toLatin1();
            ret = insertFilter(graph, &last, "rotate", angle.constData());
        }
        if (ret < 0)
            return ret;
    }

    ret = configure_filtergraph(graph, vfilters, source, last);
    if (ret < 0) {
        qCDebug(lcVideo) << Q_FUNC_INFO << "failed configure_filtergraph";
        return ret;
    }
    // Set once the whole graph stands. Both contexts belong to the graph and are valid until it is
    // freed.
    is->video_filter_source = source;
    is->video_filter_sink = sink;
    return ret;
}

CorePlayerVideoDecoder::~CorePlayerVideoDecoder()
{
    // These two outlive the thread function, so a picture still held or waiting when the loop
    // ended is released here.
    av_frame_free(&m_held);
    av_frame_free(&m_waiting);
}

// Returns 1 with a picture in frame, 0 when there is none to show this time (the caller asks
// again), or a negative value that ends the loop. The frame must come in empty, since moving a
// reference into it does not release what it had.
int CorePlayerVideoDecoder::get_video_frame(VideoState* is, AVFrame* frame)
{
    const int serial = is->video_dec.packet_serial;
    if (m_waiting->buf[0]) {
        // The waiting picture goes out if neither the decoder nor the queue has gone on to another
        // generation since; after a seek it is dropped. It skips the lateness check below.
        const bool current = m_waitingSerial == serial && serial == is->videoq.serial;
        if (current) {
            av_frame_move_ref(frame, m_waiting);
            return 1;
        }
        av_frame_unref(m_waiting);
    }
    const int got = decoder_decode_frame(&is->video_dec, frame, nullptr);
    if (got < 0)
        return got;
    if (got == 0) {
        // The end of this generation came before the position: its last
        // picture stands (a seek past the end of the pictures).
        if (m_held->buf[0] && m_heldSerial == int(is->video_dec.packet_serial)) {
            av_frame_move_ref(frame, m_held);
            // The generation ends once this picture is queued, not before:
            // the reader would take the end for played out without it.
            m_finishAfterHeld = m_heldSerial;
            return 1;
        }
        av_frame_unref(m_held);
        return 0;
    }
    ++CorePlayerStatistics::instance().framesDecoded;

    double dpts = NAN;
    if (frame->pts != AV_NOPTS_VALUE)
        dpts = av_q2d(is->video_avstream.load()->time_base) * frame->pts;
    // Set before the picture may be held, so that a held or waiting one carries its aspect along.
    frame->sample_aspect_ratio =
        av_guess_sample_aspect_ratio(is->format_context, is->video_avstream, frame);

    // After a seek to a position: what comes before it was decoded only to
    // reach it (the seek went to the key frame before). The last picture
    // before it is held: it is what the position shows when the next one
    // starts later (few pictures a second), or when none follows.
    const int frameSerial = is->video_dec.packet_serial;
    // NaN means that this generation has no start position, and pictures then pass straight on.
    const double start = CorePlayerPacketQueue::packet_queue_start_time(&is->videoq, frameSerial);
    if (!std::isnan(start) && !std::isnan(dpts)) {
        // With start 10.0 and pictures at 9.5 and 10.5, the first is held here and 0 returned;
        // 10.5 then waits while 9.5 goes out. With pictures at 9.96 and 10.0, the second is within
        // the tolerance, so it goes out itself and the held one is released.
        if (dpts < start - kStartTolerance) {
            av_frame_unref(m_held);
            av_frame_move_ref(m_held, frame);
            m_heldSerial = frameSerial;
            return 0;
        }
        if (m_held->buf[0] && m_heldSerial == frameSerial && dpts > start + kStartTolerance) {
            av_frame_move_ref(m_waiting, frame);
            m_waitingSerial = frameSerial;
            av_frame_move_ref(frame, m_held);
            return 1;
        }
    }
    av_frame_unref(m_held);

    // A positive setting drops whichever clock leads, a negative one unless the video leads, zero
    // not at all.
    const int framedrop = is->options->framedrop;
    if ((framedrop > 0
         || (framedrop && CorePlayerClock::get_master_sync_type(is) != SyncVideoMaster))
        && frame->pts != AV_NOPTS_VALUE) {
        // Late means that the picture would miss its time once filtered: at 5.00 with the master
        // at 4.99 and a filter delay of 0.02, 0.01 - 0.02 is below zero and it goes. The serials
        // must match, or the first picture after a seek would be measured against the clock of
        // before it. With no packet left in the queue the picture is kept, as nothing may follow
        // to replace it.
        const double diff = dpts - CorePlayerClock::get_master_clock(is);
        if (!std::isnan(diff) && std::fabs(diff) < CorePlayerClock::kNoSyncThreshold
            && diff - is->last_filter_delay < 0 && is->video_dec.packet_serial == is->video_clk.serial
            && is->videoq.packet_count) {
            ++is->early_frame_drops;
            ++CorePlayerStatistics::instance().droppedEarly;
            av_frame_unref(frame);
            return 0;
        }
    }
    return 1;
}

int CorePlayerVideoDecoder::queue_picture(VideoState* is, AVFrame* src_frame, double pts,
                                          double duration, int64_t pos, int serial)
{
    // Without a slot the picture stays with the caller, and the -1 ends the decoder loop.
    Frame* vp = CorePlayerFrameQueue::frame_queue_peek_writable(&is->picture_frames);
    if (!vp)
        return -1;
    vp->sample_aspect = src_frame->sample_aspect_ratio;
    // Tells the display thread that this slot's picture has yet to go to the texture.
    vp->uploaded = 0;
    vp->width = src_frame->width;
    vp->height = src_frame->height;
    vp->format = src_frame->format;
    vp->pts = pts;
    vp->duration = duration;
    vp->pos = pos;
    vp->serial = serial;
    // The move empties src_frame, so its size and format are read before it. The push comes last:
    // it hands the slot to the display, which must find it complete.
    av_frame_move_ref(vp->frame, src_frame);
    CorePlayerFrameQueue::frame_queue_push(&is->picture_frames);
    return 0;
}

int CorePlayerVideoDecoder::decoderThreadFunc()
{
    VideoState* is = video_state;
    CorePlayerOptions* options = is->options;
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return AVERROR(ENOMEM);

    AVRational frameRate = av_guess_frame_rate(is->format_context, is->video_avstream, nullptr);
    AVFilterGraph* graph = nullptr;
    int lastWidth = 0;
    int lastHeight = 0;
    // No picture has format -2, so the first one sets off the building of a graph.
    int lastFormat = -2;
    int lastSerial = -1;
    int lastFilterIndex = 0;
    int lastGeneration = -1;
    bool running = true;

    while (running) {
        int ret = get_video_frame(is, frame);
        if (ret < 0)
            break;
        if (!ret)
            continue;

        // The graph stays across seeks: the chains it runs (format, rotation,
        // crop) hold no pictures back. It is built again for a new picture
        // size or format and when the filter list changes.
        if (lastWidth != frame->width || lastHeight != frame->height
            || lastFormat != frame->format || lastFilterIndex != is->video_filter_index
            || lastGeneration != options->vfilters_generation) {
            qCDebug(lcVideo).noquote() << Q_FUNC_INFO
                               << QString::asprintf("Video frame changed from size:%dx%d format:%s "
                                                    "serial:%d to size:%dx%d format:%s serial:%d",
                                                    lastWidth, lastHeight, formatName(lastFormat),
                                                    lastSerial, frame->width, frame->height,
                                                    formatName(frame->format),
                                                    int(is->video_dec.packet_serial));
            // A chain that cannot be configured leaves the list and the
            // next candidate is tried, each on a fresh graph. The chain is
            // copied out of the list: the GUI thread edits the list, and
            // must not wait while a graph is configured.
            bool configured = false;
            for (;;) {
                QByteArray chain;
                bool anyChain;
                int index;
                {
                    QMutexLocker locker(&options->vfilters_mutex);
                    // Taken together with the chain under one lock, so that a later edit of the
                    // list shows as a new generation and leads to a rebuild.
                    lastGeneration = options->vfilters_generation;
                    // The list may have become shorter since the index was set; an empty list
                    // gives 0.
                    is->video_filter_index = qBound(0, is->video_filter_index, qMax(0, options->nb_vfilters - 1));
                    index = is->video_filter_index;
                    anyChain = options->nb_vfilters > 0;
                    if (anyChain)
                        chain = options->vfilters_list[index];
                }
                avfilter_graph_free(&graph);
                graph = avfilter_graph_alloc();
                if (!graph)
                    break;
                graph->nb_threads = options->filter_nbthreads;
                ret = configure_video_filters(graph, is, anyChain ? chain.constData() : nullptr, frame);
                if (ret >= 0) {
                    qCDebug(lcVideo) << Q_FUNC_INFO << "configure_video_filters ret=" << ret;
                    configured = true;
                    break;
                }
                qCDebug(lcVideo) << Q_FUNC_INFO << "failed configure_video_filters";
                // Nothing left to drop: even the plain conversion failed.
                if (!anyChain)
                    break;
                QMutexLocker locker(&options->vfilters_mutex);
                // Unless the list changed meanwhile and the chain is gone.
                if (index < options->nb_vfilters && chain == options->vfilters_list[index]) {
                    qCDebug(lcVideo) << Q_FUNC_INFO << "remove vfs[" << index << "]:" << chain;
                    // The entries behind it move up and the index stays: if B fails in A, B, C,
                    // the next round tries C at index 1. The new generation number is read at the
                    // top of that round, so this removal causes no further rebuild.
                    av_freep(&options->vfilters_list[index]);
                    for (int i = index; i + 1 < CorePlayerOptions::kMaxVideoFilters; ++i)
                        options->vfilters_list[i] = options->vfilters_list[i + 1];
                    options->vfilters_list[CorePlayerOptions::kMaxVideoFilters - 1] = nullptr;
                    --options->nb_vfilters;
                    ++options->vfilters_generation;
                }
            }
            if (!configured)
                break;
            // Compared before the last size is overwritten. What is published is the decoded size,
            // before any rotation.
            if (lastWidth != frame->width || lastHeight != frame->height)
                CorePlayerState::publish_video_size(is, frame->width, frame->height);
            lastWidth = frame->width;
            lastHeight = frame->height;
            lastFormat = frame->format;
            lastSerial = is->video_dec.packet_serial;
            lastFilterIndex = is->video_filter_index;
            // Asked of the sink, since a filter in the chain may change the rate.
            frameRate = av_buffersink_get_frame_rate(is->video_filter_sink);
            // Step on to the next entry: the chain in force settles on the
            // last one of the list.
            {
                QMutexLocker locker(&options->vfilters_mutex);
                // With two entries the first picture runs chain 0 and sets the index to 1; the
                // second picture sees the difference, is built with chain 1, and the index stays
                // there. An empty list gives 0.
                is->video_filter_index =
                    qMax(0, qMin(is->video_filter_index + 1, options->nb_vfilters - 1));
            }
        }

        // On success the graph takes over the reference and leaves frame empty, ready to receive
        // the output below.
        ret = av_buffersrc_add_frame(is->video_filter_source, frame);
        if (ret < 0)
            break;

        // One picture in may give none, one or several out, so the sink is read until it has no
        // more. That ending sets ret to 0, as it is no failure of the loop.
        while (ret >= 0) {
            is->last_filter_return_time = CorePlayerClock::now();
            ret = av_buffersink_get_frame_flags(is->video_filter_sink, frame, 0);
            if (ret < 0) {
                if (ret == AVERROR_EOF)
                    is->video_dec.finished_serial = int(is->video_dec.packet_serial);
                ret = 0;
                break;
            }
            // get_video_frame uses this time to judge the next pictures. More than a second is
            // taken for an outlier, which would make it drop pictures that are in time.
            is->last_filter_delay = CorePlayerClock::now() - is->last_filter_return_time;
            if (std::fabs(is->last_filter_delay) > 1.0)
                is->last_filter_delay = 0;

            // Filters may change the time base, so the sink's counts here, not the stream's:
            // 180000 at 1/90000 is 2.0 seconds. The duration is the rate turned over: 25/1 gives
            // 0.04.
            const AVRational tb = av_buffersink_get_time_base(is->video_filter_sink);
            const double duration =
                (frameRate.num && frameRate.den) ? av_q2d(AVRational{frameRate.den, frameRate.num}) : 0;
            const double pts = frame->pts == AV_NOPTS_VALUE ? NAN : frame->pts * av_q2d(tb);
            ret = queue_picture(is, frame, pts, duration, frame->pkt_pos,
                                is->video_dec.packet_serial);
            // Empty already if the picture was queued; otherwise this releases it.
            av_frame_unref(frame);
            // A seek has come meanwhile: what the graph still gives is outdated, and the outer
            // loop goes on with the new generation.
            if (is->videoq.serial != is->video_dec.packet_serial)
                break;
        }
        // The held picture has been through the graph and the queue by now, so the end of its
        // generation can be told. -1 means that none is pending.
        if (m_finishAfterHeld >= 0) {
            is->video_dec.finished_serial = m_finishAfterHeld;
            m_finishAfterHeld = -1;
        }
        // A negative value here comes from queue_picture, as the sink's errors were set to 0.
        if (ret < 0)
            running = false;
    }

    // Also frees the source and sink that the state still points to.
    avfilter_graph_free(&graph);
    av_frame_free(&frame);
    return 0;
}

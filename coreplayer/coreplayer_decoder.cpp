/*
 * Runs a decoder thread and turns the packets of its queue into frames or subtitles. bind and
 * initialize have to come before startDecoder, which opens the queue and starts the thread; run
 * then hands over to the subclass's decoderThreadFunc. decoder_decode_frame does one decode step,
 * comparing the queue's serial with that of the last packet so that nothing from before a seek is
 * fed or drained. Shutdown goes through abortDecoder, which joins the thread, and only then
 * destroyDecoder.
 */
#include "coreplayer_decoder.h"

#include "coreplayer_tsan.h"
#include "logging.h"

#include <QDebug>

CorePlayerDecoder::CorePlayerDecoder(QObject* parent)
    : QThread(parent)
{
}

void CorePlayerDecoder::initialize(Decoder* d, AVCodecContext* ctx, PacketQueue* q,
                                   QWaitCondition* empty_queue_cond)
{
    d->codec_context = ctx;
    d->packet_queue = q;
    d->queue_empty_cond = empty_queue_cond;
    d->start_pts = AV_NOPTS_VALUE;
    // Unless the queue's serial is also -1, the first decode call fetches a packet before it asks
    // the codec for output.
    d->packet_serial = -1;
}

void CorePlayerDecoder::startDecoder()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "start decoder " << name;
    // Started ahead of the thread, so the thread does not meet an abort left from an earlier run.
    CorePlayerPacketQueue::packet_queue_start(decoder->packet_queue);
    start(QThread::InheritPriority);
}

void CorePlayerDecoder::run()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "decoder " + name + " entered ...";
    const int result = decoderThreadFunc();
    qCDebug(lcEngine) << Q_FUNC_INFO << "decoder " + name + " exited with ret=" << result;
    CorePlayerTsanBefore(this);
}

// Without an override the thread ends at once.
int CorePlayerDecoder::decoderThreadFunc()
{
    return 0;
}

void CorePlayerDecoder::abortDecoder(FrameQueue* fq)
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "abort decoder " + name + " ...";
    // The abort is set before the wake-up, so a thread roused from the frame queue can see it
    // instead of waiting again.
    CorePlayerPacketQueue::packet_queue_abort(decoder->packet_queue);
    CorePlayerFrameQueue::frame_queue_signal(fq);
    qCDebug(lcEngine) << Q_FUNC_INFO << "wait ...";
    wait();
    CorePlayerTsanAfter(this);
    qCDebug(lcEngine) << Q_FUNC_INFO << "wait done.";
    // Flushed after the join, when this decoder's thread can no longer be taking packets.
    CorePlayerPacketQueue::packet_queue_flush(decoder->packet_queue);
    qCDebug(lcEngine) << Q_FUNC_INFO << "abort decoder " + name + " done.";
}

// The thread uses the codec context and the pending packet without a lock, so it must have ended
// before this runs.
void CorePlayerDecoder::destroyDecoder()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "destroy decoder " + name + " ...";
    av_packet_unref(&decoder->pending_packet);
    decoder->has_pending_packet = 0;
    avcodec_free_context(&decoder->codec_context);
    qCDebug(lcEngine) << Q_FUNC_INFO << "destroy decoder " + name + " done.";
}

int CorePlayerDecoder::decoder_decode_frame(Decoder* d, AVFrame* frame, AVSubtitle* sub)
{
    // EAGAIN stands for "the codec needs input". As the starting value it also sends subtitles,
    // which have no receive call here, straight on to fetching a packet.
    int ret = AVERROR(EAGAIN);
    AVCodecContext* ctx = d->codec_context;
    const int reorder_pts = video_state->options ? video_state->options->decoder_reorder_pts : -1;

    for (;;) {
        // After a seek the serials differ, and the codec's remaining output is skipped until a
        // packet of the new generation arrives.
        if (d->packet_queue->serial == d->packet_serial) {
            // Drain what the codec has for the current generation first.
            do {
                if (d->packet_queue->abort_request) {
                    qCDebug(lcEngine) << Q_FUNC_INFO << "decoder " + name + " received abort request";
                    return -1;
                }
                switch (ctx->codec_type) {
                case AVMEDIA_TYPE_VIDEO:
                    ret = avcodec_receive_frame(ctx, frame);
                    if (ret >= 0) {
                        VideoState* is = video_state;
                        if (is->hwaccel_active && frame->format == is->hw_pixel_format
                            && is->hw_device_type != 0 && frame->format != -1) {
                            const int transferred = hwaccel_retrieve_data(ctx, frame);
                            if (transferred < 0) {
                                qCDebug(lcEngine) << Q_FUNC_INFO
                                         << "failed hwaccel_retrieve_data ret=" << transferred;
                                // A failed download loses only this picture: the negative value
                                // prevents the return below, and the next receive call clears the
                                // frame.
                                ret = transferred;
                            }
                        }
                        if (ret >= 0) {
                            // -1 takes the library's best estimate and 0 the packet's decoding
                            // time; with other values the frame keeps its own pts.
                            if (reorder_pts == -1)
                                frame->pts = frame->best_effort_timestamp;
                            else if (!reorder_pts)
                                frame->pts = frame->pkt_dts;
                        }
                    }
                    break;
                case AVMEDIA_TYPE_AUDIO:
                    ret = avcodec_receive_frame(ctx, frame);
                    if (ret >= 0) {
                        // Audio times are counted in samples, so a frame without a timestamp can
                        // continue from the one before. At 48000 Hz, a pts of one second becomes
                        // 48000; with 1024 samples next_pts is 49024, which the next frame gets if
                        // it has none.
                        const AVRational tb{1, frame->sample_rate};
                        if (frame->pts != AV_NOPTS_VALUE)
                            frame->pts = av_rescale_q(frame->pts, ctx->pkt_timebase, tb);
                        else if (d->next_pts != AV_NOPTS_VALUE)
                            frame->pts = av_rescale_q(d->next_pts, d->next_pts_time_base, tb);
                        if (frame->pts != AV_NOPTS_VALUE) {
                            d->next_pts = frame->pts + frame->nb_samples;
                            d->next_pts_time_base = tb;
                        }
                    }
                    break;
                default:
                    break;
                }
                if (ret == AVERROR_EOF) {
                    // The reader compares finished_serial with the queue's serial to see that a
                    // stream has played out, so a subclass that still holds a picture delays this
                    // through endIsTold.
                    if (!endIsTold(int(d->packet_serial)))
                        d->finished_serial = int(d->packet_serial);
                    // A codec drained to its end accepts no more packets until it is flushed, and
                    // a loop or a seek back may send some.
                    avcodec_flush_buffers(ctx);
                    qCDebug(lcEngine) << Q_FUNC_INFO << "decoder " + name + " encounters EOF.";
                    return 0;
                }
                if (ret >= 0)
                    return 1;
            } while (ret != AVERROR(EAGAIN));
        }

        // Take the next packet of the current generation; older ones are
        // dropped unseen.
        AVPacket pkt{};
        do {
            // Done before the fetch below, which may block: whoever waits on the condition can
            // then refill the queue.
            if (d->packet_queue->packet_count == 0 && d->queue_empty_cond)
                d->queue_empty_cond->wakeAll();
            // A packet put back earlier goes first, to keep the order. It still counts under the
            // serial it was fetched with, so a seek in between discards it below.
            if (d->has_pending_packet) {
                av_packet_move_ref(&pkt, &d->pending_packet);
                d->has_pending_packet = 0;
            } else {
                int serial = 0;
                if (CorePlayerPacketQueue::packet_queue_get(d->packet_queue, &pkt, 1, &serial) < 0)
                    return -1;
                d->packet_serial = serial;
            }
            if (d->packet_queue->serial != d->packet_serial)
                av_packet_unref(&pkt);
        } while (d->packet_queue->serial != d->packet_serial);

        // Marks the start of a new generation: the codec forgets its old references, the end is no
        // longer reached, and sound without timestamps counts from start_pts again.
        if (CorePlayerPacketQueue::is_flush_packet(&pkt)) {
            avcodec_flush_buffers(ctx);
            d->finished_serial = 0;
            d->next_pts = d->start_pts;
            d->next_pts_time_base = d->start_pts_time_base;
        } else if (ctx->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            int got = 0;
            ret = avcodec_decode_subtitle2(ctx, sub, &got, &pkt);
            if (ret < 0) {
                // A subtitle packet that fails to decode is passed over and the next one fetched.
                ret = AVERROR(EAGAIN);
            } else {
                if (got && !pkt.data) {
                    // An end-of-stream marker can flush out several subtitles.
                    av_packet_move_ref(&d->pending_packet, &pkt);
                    d->has_pending_packet = 1;
                }
                // Read at the top of the loop: 0 returns the subtitle, EAGAIN fetches another
                // packet, and EOF ends the generation. The empty end marker therefore comes back
                // as the pending packet until it yields nothing more.
                ret = got ? 0 : (pkt.data ? AVERROR(EAGAIN) : AVERROR_EOF);
            }
        } else {
            // The codec refused the packet without consuming it, so it is kept for the next round;
            // dropping it would leave a gap in the stream.
            if (avcodec_send_packet(ctx, &pkt) == AVERROR(EAGAIN)) {
                av_log(ctx, AV_LOG_ERROR,
                       "Receive_frame and send_packet both returned EAGAIN, which is an API "
                       "violation.\n");
                av_packet_move_ref(&d->pending_packet, &pkt);
                d->has_pending_packet = 1;
            }
        }
        // Also right after a move to pending_packet, which leaves pkt blank.
        av_packet_unref(&pkt);
    }
}

// Replaces a hardware frame with a copy in system memory. The caller's frame is untouched until
// both the transfer and the property copy have succeeded, so on failure it still holds the
// hardware picture.
int CorePlayerDecoder::hwaccel_retrieve_data(AVCodecContext*, AVFrame* frame)
{
    AVFrame* downloaded = av_frame_alloc();
    if (!downloaded)
        return AVERROR(EAGAIN);
    int ret = av_hwframe_transfer_data(downloaded, frame, 0);
    if (ret < 0) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "Error transferring the data to system memory";
        av_frame_free(&downloaded);
        return ret;
    }
    // The transfer brings over picture data only; timestamps and other properties need this
    // separate copy, and the decode step reads them next.
    ret = av_frame_copy_props(downloaded, frame);
    if (ret < 0) {
        av_frame_free(&downloaded);
        return ret;
    }
    av_frame_unref(frame);
    av_frame_move_ref(frame, downloaded);
    av_frame_free(&downloaded);
    return 0;
}

int CorePlayerDecoder::configure_filtergraph(AVFilterGraph* graph, const char* filters,
                                             AVFilterContext* source, AVFilterContext* sink)
{
    // Counts the filters made by the caller, to tell them from the parsed ones below. With source
    // and sink present and three filters parsed, [s, k, a, b, c] is swapped step by step into [a,
    // b, c, k, s].
    const unsigned existing = graph->nb_filters;
    // Null from the start, because the success path and each failure all run through the frees at
    // the end.
    AVFilterInOut* outputs = nullptr;
    AVFilterInOut* inputs = nullptr;
    int ret;

    if (filters) {
        outputs = avfilter_inout_alloc();
        inputs = avfilter_inout_alloc();
        if (!outputs || !inputs) {
            ret = AVERROR(ENOMEM);
            goto fail;
        }
        // Named from the filter text's point of view: its "in" is fed by the source's open output,
        // and its "out" leads to the sink's open input.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        ret = avfilter_graph_parse_ptr(graph, filters, &inputs, &outputs, nullptr);
        if (ret < 0)
            goto fail;
    } else {
        // With no filter text the source feeds the sink directly, and the swap loop below has
        // nothing to move.
        ret = avfilter_link(source, 0, sink, 0);
        if (ret < 0)
            goto fail;
    }

    // The parsed filters go first, so they are initialised before the
    // format conversions the graph adds.
    for (unsigned i = 0; i < graph->nb_filters - existing; ++i)
        std::swap(graph->filters[i], graph->filters[i + existing]);

    ret = avfilter_graph_config(graph, nullptr);
fail:
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    return ret;
}

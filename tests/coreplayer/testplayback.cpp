/*
 * Lets a test play the demuxer's part itself and look at what the decoders produce. A test opens a
 * file, opens a stream of it, puts packets into the queues with feed(), and then collects decoded
 * frames with drain(), take() or takePicture(). Those three consume from the same frame queues, so
 * a frame returned by one is gone for the others. The values are copied out before a frame is
 * given back to its queue. After seekTo() the test has to feed again to get frames from the new
 * position.
 */
#include "testplayback.h"

#include "coreplayer_audiodecoder.h"
#include "coreplayer_demuxthread.h"
#include "coreplayer_subtitledecoder.h"
#include "coreplayer_videodecoder.h"

#include <QElapsedTimer>
#include <QThread>

extern "C" {
#include <libavfilter/buffersink.h>
}

using PQ = CorePlayerPacketQueue;
using FQ = CorePlayerFrameQueue;

TestPlayback::TestPlayback()
{
    state.options().reset();
}

TestPlayback::~TestPlayback()
{
    if (is)
        state.stream_close(is);
}

AudioParams TestPlayback::stereo48k()
{
    AudioParams target;
    target.sample_rate = 48000;
    target.channels = 2;
    target.channel_layout = AV_CH_LAYOUT_STEREO;
    target.sample_format = AV_SAMPLE_FMT_S16;
    // Two channels of 16-bit samples make 2 * 2 = 4 bytes a frame, hence 192000 bytes a second.
    target.frame_bytes = 4;
    target.bytes_per_second = 48000 * 4;
    return target;
}

bool TestPlayback::start(const QString& path, AVMediaType type, QString* error,
                         const AudioParams& target)
{
    // openStream() returns the stream index, and 0 is a valid one, so success is tested with >= 0.
    return open(path, error) && openStream(type, error, target) >= 0;
}

bool TestPlayback::open(const QString& path, QString* error)
{
    is = state.stream_open(path.toUtf8().constData(), nullptr);
    if (!is) {
        *error = "stream_open failed";
        return false;
    }
    AVFormatContextPtr input = openAndProbeInput(path, error);
    // The state made above stays in is after this failure, and the destructor closes it.
    if (!input)
        return false;
    // Ownership moves to the state; without release() the context would be freed at the end of
    // this function.
    is->format_context = input.release();
    CorePlayerState::publish_stream_info(is);
    return true;
}

bool TestPlayback::openVideoAsPlayer(const QString& path, QString* error)
{
    return open(path, error) && openStream(AVMEDIA_TYPE_VIDEO, error) >= 0;
}

int TestPlayback::openStream(AVMediaType type, QString* error, const AudioParams& target)
{
    const int index = av_find_best_stream(is->format_context, type, -1, -1, nullptr, 0);
    if (index < 0) {
        *error = "no stream of that type";
        return index;
    }
    // The wanted format and the output are both in place before stream_component_open() runs.
    m_output.format = target;
    state.audio_play = &m_output;
    const int ret = state.stream_component_open(is, index);
    if (ret < 0) {
        *error = QString("stream_component_open: %1").arg(avErrorText(ret));
        return ret;
    }
    return index;
}

// A negative maxPackets reads to the end. Packets of streams that are not open are dropped and not
// counted: with just the video open, feed(10) reads past any sound packets until 10 video packets
// are queued. The return value counts queued packets too.
int TestPlayback::feed(int maxPackets)
{
    AVPacket* pkt = av_packet_alloc();
    int queued = 0;
    while (maxPackets < 0 || queued < maxPackets) {
        const int ret = av_read_frame(is->format_context, pkt);
        if (ret < 0) {
            // Reached when reading fails or ends, not when maxPackets stops the loop, so a limited
            // feed can be continued by the next call.
            CorePlayerDemuxThread::queue_end_of_stream(is);
            break;
        }
        PacketQueue* q = nullptr;
        if (pkt->stream_index == is->video_stream)
            q = &is->videoq;
        else if (pkt->stream_index == is->audio_stream)
            q = &is->audioq;
        else if (pkt->stream_index == is->subtitle_stream)
            q = &is->subtitleq;
        if (q) {
            PQ::packet_queue_put(q, pkt);
            ++queued;
        } else {
            // av_read_frame hands over a reference with each packet; one that goes into no queue
            // must be released before pkt is used for the next read.
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    return queued;
}

void TestPlayback::seekTo(double seconds, bool exact)
{
    // Aborted queues are left as they are. An exact seek passes its time along to the restarted
    // queues, and NAN stands for no such time.
    for (PacketQueue* q : {&is->videoq, &is->audioq, &is->subtitleq}) {
        if (!q->abort_request)
            PQ::packet_queue_restart(q, exact ? seconds : NAN);
    }
    const int64_t target = int64_t(seconds * AV_TIME_BASE);
    // Stream index -1 means the time is in AV_TIME_BASE units, so 2.5 s becomes 2500000. The
    // target is also the upper bound, which asks for a position at or before it, never after.
    avformat_seek_file(is->format_context, -1, INT64_MIN, target, target, 0);
}

// As in the three lookups below, a type that is neither video nor audio selects the subtitle side.
FrameQueue* TestPlayback::frameQueue(AVMediaType type)
{
    return type == AVMEDIA_TYPE_VIDEO   ? &is->picture_frames
        : type == AVMEDIA_TYPE_AUDIO    ? &is->sample_frames
                                        : &is->subtitle_frames;
}

CorePlayerDecoder* TestPlayback::decoderThread(AVMediaType type)
{
    if (type == AVMEDIA_TYPE_VIDEO)
        return state.video_decoder;
    if (type == AVMEDIA_TYPE_AUDIO)
        return state.audio_decoder;
    return state.subtitle_decoder;
}

Decoder* TestPlayback::decoder(AVMediaType type)
{
    return type == AVMEDIA_TYPE_VIDEO   ? &is->video_dec
        : type == AVMEDIA_TYPE_AUDIO    ? &is->audio_dec
                                        : &is->subtitle_dec;
}

PacketQueue* TestPlayback::packetQueue(AVMediaType type)
{
    return type == AVMEDIA_TYPE_VIDEO   ? &is->videoq
        : type == AVMEDIA_TYPE_AUDIO    ? &is->audioq
                                        : &is->subtitleq;
}

// Does not wait: returns false and leaves out untouched when no frame is queued.
bool TestPlayback::takeOne(AVMediaType type, QueuedFrame* out)
{
    FrameQueue* f = frameQueue(type);
    if (FQ::frame_queue_nb_remaining(f) <= 0)
        return false;
    Frame* frame = FQ::frame_queue_peek(f);
    out->pts = frame->pts;
    out->duration = frame->duration;
    out->serial = frame->serial;
    out->width = frame->width;
    out->height = frame->height;
    // A subtitle entry has its content in frame->subtitle, so it gets -1 here; for video the queue
    // entry's own format replaces this value just below.
    out->format = type == AVMEDIA_TYPE_SUBTITLE ? -1 : frame->frame->format;
    if (type == AVMEDIA_TYPE_VIDEO) {
        out->format = frame->format;
    } else if (type == AVMEDIA_TYPE_AUDIO) {
        out->channels = frame->frame->ch_layout.nb_channels;
        out->sampleRate = frame->frame->sample_rate;
        out->samples = frame->frame->nb_samples;
        // S16 is interleaved, so the samples of all channels lie in data[0]: 1024 stereo samples
        // give 2048 values. Other formats leave pcm unfilled.
        if (frame->frame->format == AV_SAMPLE_FMT_S16) {
            const auto* data = reinterpret_cast<const qint16*>(frame->frame->data[0]);
            out->pcm = QVector<qint16>(data, data + out->samples * out->channels);
        }
    } else {
        const AVSubtitle& sub = frame->subtitle;
        out->subtitleFormat = sub.format;
        out->rects = int(sub.num_rects);
        out->startDisplayMs = sub.start_display_time;
        out->endDisplayMs = sub.end_display_time;
        // Starts true when there is a rectangle, and one unusable rectangle in the loop below
        // makes it false; a subtitle without rectangles gives false.
        out->rectsHaveBitmaps = sub.num_rects > 0;
        if (sub.num_rects > 0)
            out->firstRect = QRect(sub.rects[0]->x, sub.rects[0]->y, sub.rects[0]->w, sub.rects[0]->h);
        for (unsigned i = 0; i < sub.num_rects; ++i) {
            const AVSubtitleRect* rect = sub.rects[i];
            if (rect->type != SUBTITLE_BITMAP || rect->w <= 0 || rect->h <= 0 || !rect->data[0])
                out->rectsHaveBitmaps = false;
        }
    }
    // Gives the slot back to the queue, so everything read through frame has to be copied before
    // this.
    FQ::frame_queue_next(f);
    return true;
}

// timeoutMs limits the whole call, and when it runs out the frames taken so far are returned. The
// end test looks at the frame queue once more because the decoder may queue its last frame and
// finish just after takeOne() found nothing.
QVector<QueuedFrame> TestPlayback::drain(AVMediaType type, int timeoutMs)
{
    QVector<QueuedFrame> frames;
    Decoder* d = decoder(type);
    PacketQueue* q = packetQueue(type);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QueuedFrame frame;
        if (takeOne(type, &frame)) {
            frames << frame;
            continue;
        }
        // Everything of this generation is decoded and was taken.
        if (d->finished_serial == q->serial && q->packet_count == 0
            && FQ::frame_queue_nb_remaining(frameQueue(type)) <= 0)
            break;
        QThread::msleep(1);
    }
    return frames;
}

// A timeout returns a null image and leaves pts unwritten. A null image with pts written means
// that the picture was taken but could not be converted.
QImage TestPlayback::takePicture(double* pts, int timeoutMs)
{
    FrameQueue* f = frameQueue(AVMEDIA_TYPE_VIDEO);
    QElapsedTimer timer;
    timer.start();
    while (FQ::frame_queue_nb_remaining(f) <= 0) {
        if (timer.elapsed() > timeoutMs)
            return QImage();
        QThread::msleep(1);
    }
    Frame* frame = FQ::frame_queue_peek(f);
    const AVFrame* picture = frame->frame;
    QImage image(picture->width, picture->height, QImage::Format_RGB32);
    // Source and target have the same size, so just the pixel format changes. BGRA is how
    // Format_RGB32 lies in memory on a little-endian machine.
    SwsContext* scaler = sws_getContext(picture->width, picture->height,
                                        AVPixelFormat(picture->format), picture->width,
                                        picture->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                        nullptr, nullptr);
    if (scaler) {
        uint8_t* planes[] = {image.bits(), nullptr, nullptr, nullptr};
        const int strides[] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, planes, strides);
        sws_freeContext(scaler);
    } else {
        image = QImage();
    }
    if (pts)
        *pts = frame->pts;
    // Comes after the conversion and the pts, since both read from the queued frame.
    FQ::frame_queue_next(f);
    return image;
}

QVector<QueuedFrame> TestPlayback::take(AVMediaType type, int count, int timeoutMs)
{
    QVector<QueuedFrame> frames;
    QElapsedTimer timer;
    timer.start();
    while (frames.size() < count && timer.elapsed() < timeoutMs) {
        QueuedFrame frame;
        if (takeOne(type, &frame)) {
            frames << frame;
            // The limit applies to the wait for the next frame, not to the whole call: five frames
            // with a limit of 1000 ms may take nearly 5 s. When a wait runs out, fewer than count
            // frames are returned.
            timer.restart();
        } else {
            QThread::msleep(1);
        }
    }
    return frames;
}

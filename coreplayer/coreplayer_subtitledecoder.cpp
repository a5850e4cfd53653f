/*
 * Runs the subtitle decoding loop and sends each result one of two ways. Bitmap subtitles go into
 * the frame queue with their time and serial, while text ones become events for the text subtitle
 * object and skip the queue.
 */
#include "coreplayer_subtitledecoder.h"

#include "coreplayer_textsubtitles.h"
#include "logging.h"

#include <QDebug>

CorePlayerSubtitleDecoder::CorePlayerSubtitleDecoder(QObject* parent)
    : CorePlayerDecoder(parent)
{
    setName(QStringLiteral("SubtitleDecoder"));
    setObjectName(QStringLiteral("CorePlayerSubtitleDecoder"));
}

int CorePlayerSubtitleDecoder::decoderThreadFunc()
{
    VideoState* is = video_state;
    qCDebug(lcEngine) << Q_FUNC_INFO << "subtitle decoder started.";
    // Fonts are read here, not where the text is drawn.
    if (m_text)
        m_text->prepare();
    for (;;) {
        Frame* sp = CorePlayerFrameQueue::frame_queue_peek_writable(&is->subtitle_frames);
        if (!sp)
            break;
        const int got = decoder_decode_frame(&is->subtitle_dec, nullptr, &sp->subtitle);
        if (got < 0)
            break;
        // The slot was not pushed, so the next round can fill it again.
        if (!got)
            continue;
        if (sp->subtitle.format == 0) {
            // Converts microseconds to seconds: 2500000 becomes 2.5.
            sp->pts = sp->subtitle.pts != AV_NOPTS_VALUE ? sp->subtitle.pts / double(AV_TIME_BASE)
                                                         : 0.0;
            // Marks which packet serial the picture came from.
            sp->serial = is->subtitle_dec.packet_serial;
            sp->width = is->subtitle_dec.codec_context->width;
            sp->height = is->subtitle_dec.codec_context->height;
            sp->uploaded = 0;
            CorePlayerFrameQueue::frame_queue_push(&is->subtitle_frames);
        } else {
            if (m_text) {
                QVector<TextSubtitleEvent> events;
                CorePlayerTextSubtitles::appendEvents(sp->subtitle, &events);
                m_text->addStreamEvents(events);
            }
            // The events are taken out first, since this releases the text they are read from.
            // Unlike a pushed bitmap, nothing later in the queue would free it.
            avsubtitle_free(&sp->subtitle);
        }
    }
    qCDebug(lcEngine) << Q_FUNC_INFO << "subtitle decoder exited.";
    return 0;
}

#include "coreplayer_videoplay.h"

#include "coreplayer_audioplay_io.h"
#include "coreplayer_pictureoutput.h"
#include "coreplayer_state.h"
#include "coreplayer_statistics.h"
#include "coreplayer_tsan.h"
#include "logging.h"

#include <QDebug>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace {

constexpr double kRefreshRate = 0.01;
constexpr double kSyncThresholdMin = 0.04;
constexpr double kSyncThresholdMax = 0.1;
constexpr double kFrameDuplicationThreshold = 0.1;
// The share of a small picture-to-sound gap closed with each picture.
constexpr double kFineSyncGain = 0.25;
// How often a held picture looks whether the sound has started (seconds).
constexpr double kSoundHoldPoll = 0.005;
constexpr int kExternalClockMinFrames = 2;
constexpr int kExternalClockMaxFrames = 10;
constexpr double kExternalClockSpeedMin = 0.900;
constexpr double kExternalClockSpeedMax = 1.010;
constexpr double kExternalClockSpeedStep = 0.001;

using FQ = CorePlayerFrameQueue;

} // namespace

CorePlayerVideoPlayThread::CorePlayerVideoPlayThread(QObject* parent)
    : QThread(parent)
{
    setObjectName(QStringLiteral("CorePlayerVideoPlayThread"));
}

CorePlayerVideoPlayThread::~CorePlayerVideoPlayThread()
{
    close();
}

void CorePlayerVideoPlayThread::keepShownPicture(const AVFrame* frame)
{
    QMutexLocker locker(&m_shownLock);
    if (!m_shown)
        m_shown = av_frame_alloc();
    else
        av_frame_unref(m_shown);
    if (m_shown && av_frame_ref(m_shown, frame) < 0)
        av_frame_unref(m_shown);
}

QImage CorePlayerVideoPlayThread::shownPicture()
{
    QMutexLocker locker(&m_shownLock);
    if (!m_shown || !m_shown->buf[0] || m_shown->width <= 0 || m_shown->height <= 0)
        return QImage();
    const AVFrame* source = m_shown;
    AVFrame* transferred = nullptr;
    if (m_shown->hw_frames_ctx) {
        // A picture in the graphics card's memory is copied back first.
        transferred = av_frame_alloc();
        if (!transferred || av_hwframe_transfer_data(transferred, m_shown, 0) < 0) {
            av_frame_free(&transferred);
            return QImage();
        }
        source = transferred;
    }
    QImage image(source->width, source->height, QImage::Format_RGB888);
    SwsContext* scaler = sws_getContext(source->width, source->height, AVPixelFormat(source->format),
                                        source->width, source->height, AV_PIX_FMT_RGB24,
                                        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                        nullptr, nullptr);
    if (scaler) {
        // The colour space and range the shaders use (the scaler's colour
        // space numbers are the library's AVColorSpace ones).
        const int space =
            CoreplayerColorConversion::shownColorSpace(source->colorspace, source->width, source->height);
        const int fullRange = source->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        const int* coefficients = sws_getCoefficients(space);
        sws_setColorspaceDetails(scaler, coefficients, fullRange, coefficients, 1, 0, 1 << 16, 1 << 16);
        uint8_t* out[4] = {image.bits(), nullptr, nullptr, nullptr};
        int outLines[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler, source->data, source->linesize, 0, source->height, out, outLines);
        sws_freeContext(scaler);
    } else {
        image = QImage();
    }
    av_frame_free(&transferred);
    return image;
}

int CorePlayerVideoPlayThread::open()
{
    m_running = true;
    m_needPresent = true;
    m_firstPictureOnItsWay = false;
    m_shownSerial = -1;
    m_placedIn = QSize();
    // The renderer let go of every texture of the previous medium.
    m_textTexture = nullptr;
    m_textRetry = false;
    start(QThread::InheritPriority);
    // (Running from here on, unless the thread could not be made.)
    return isRunning() || isFinished() ? 0 : -1;
}

void CorePlayerVideoPlayThread::close()
{
    qCDebug(lcVideo) << Q_FUNC_INFO << "stopping video play thread ...";
    m_running = false;
    // The thread asks nothing of this one (the renderer's requests do not
    // wait), so it ends within one pass: no events are served meanwhile.
    wait();
    CorePlayerTsanAfter(this);
    m_exited = false;
    {
        QMutexLocker locker(&m_shownLock);
        av_frame_free(&m_shown);
    }
    qCDebug(lcVideo) << Q_FUNC_INFO << "stopping video play thread done.";
}

void CorePlayerVideoPlayThread::run()
{
    // m_running was set by open(); setting it here would undo a close()
    // that came before this thread got to run, and that close would wait
    // for ever.
    m_exited = false;
    VideoState* is = m_state->video_state;
    while (m_running) {
        double remaining = kRefreshRate;
        if (is->video_stream == -1) {
            // No picture now (a stream being reopened or switched): wait.
        } else if (is->show_mode != ShowModeNone && (!is->paused || is->force_refresh)) {
            video_refresh(is, &remaining);
        } else if (is->show_mode != ShowModeNone && m_renderer
                   && (m_renderer->displaySize() != m_placedIn || textSubtitlesChanged(is))) {
            // Paused, but the widget changed size, or text subtitles came
            // for the picture shown (a file loaded, a stream's events after
            // a seek): draw it again.
            is->force_refresh = 1;
            video_refresh(is, &remaining);
        }
        if (!m_running)
            break;
        if (remaining > 0)
            QThread::msleep(static_cast<unsigned long>(remaining * 1000));
    }
    m_exited = true;
    qCDebug(lcVideo) << Q_FUNC_INFO << " video play thread exited.";
    CorePlayerTsanBefore(this);
}

void CorePlayerVideoPlayThread::check_external_clock_speed(VideoState* is)
{
    Clock* c = &is->external_clk;
    if ((is->video_stream >= 0 && is->videoq.packet_count <= kExternalClockMinFrames)
        || (is->audio_stream >= 0 && is->audioq.packet_count <= kExternalClockMinFrames)) {
        CorePlayerClock::set_clock_speed(
            c, std::max(kExternalClockSpeedMin, c->speed - kExternalClockSpeedStep));
    } else if ((is->video_stream < 0 || is->videoq.packet_count > kExternalClockMaxFrames)
               && (is->audio_stream < 0 || is->audioq.packet_count > kExternalClockMaxFrames)) {
        CorePlayerClock::set_clock_speed(
            c, std::min(kExternalClockSpeedMax, c->speed + kExternalClockSpeedStep));
    } else {
        const double speed = c->speed;
        if (speed != 1.0)
            CorePlayerClock::set_clock_speed(c, speed + kExternalClockSpeedStep * (1.0 - speed)
                                                        / std::fabs(1.0 - speed));
    }
}

double CorePlayerVideoPlayThread::compute_target_delay(double delay, VideoState* is)
{
    double diff = 0;
    if (CorePlayerClock::get_master_sync_type(is) != SyncVideoMaster) {
        // Follow the master: skip or repeat pictures to close the gap.
        diff = CorePlayerClock::get_clock(&is->video_clk) - CorePlayerClock::get_master_clock(is)
            - is->present_lag;
        const double threshold = std::max(kSyncThresholdMin, std::min(kSyncThresholdMax, delay));
        if (!std::isnan(diff) && std::fabs(diff) < is->max_frame_duration) {
            // Far ahead (more than a long frame), the picture is held until
            // the master reaches it: doubling each frame's time instead
            // would play the pictures in slow motion for as long as it takes.
            if (diff <= -threshold)
                delay = std::max(0.0, delay + diff);
            else if (diff >= threshold && (delay > kFrameDuplicationThreshold || diff > kFrameDuplicationThreshold))
                delay = delay + diff;
            else if (diff >= threshold)
                delay = 2 * delay;
            else
                // Inside the threshold a part of the gap is closed with
                // every picture: left alone, whatever offset the start
                // happened to give (up to a whole picture) would stay.
                delay = std::max(0.0, delay + kFineSyncGain * diff);
        }
    }
    av_log(nullptr, AV_LOG_TRACE, "video: delay=%0.3f A-V=%f\n", delay, -diff);
    return delay;
}

double CorePlayerVideoPlayThread::vp_duration(VideoState* is, Frame* vp, Frame* nextvp)
{
    if (vp->serial != nextvp->serial)
        return 0.0;
    const double duration = nextvp->pts - vp->pts;
    if (std::isnan(duration) || duration <= 0 || duration > is->max_frame_duration)
        return vp->duration;
    return duration;
}

void CorePlayerVideoPlayThread::update_video_pts(VideoState* is, double pts, int serial)
{
    CorePlayerClock::set_clock(&is->video_clk, pts, serial);
    CorePlayerClock::sync_clock_to_slave(&is->external_clk, &is->video_clk);
}

bool CorePlayerVideoPlayThread::holdingForSound(VideoState* is)
{
    // A live stream's first picture stays up while the sound gathers its
    // reserve, so that both start together; a sound that never starts (no
    // output) does not hold the pictures for long.
    if (!is->live || is->audio_stream < 0 || is->sound_started || !is->first_picture_shown)
        return false;
    const double waited = CorePlayerClock::now() - is->first_picture_time;
    return waited < CorePlayerAudioPlayIO::kPictureWaitUs / 1e6;
}

void CorePlayerVideoPlayThread::video_refresh(VideoState* is, double* remaining_time)
{
    CorePlayerOptions* options = is->options;
    // A resume moved the schedule by the time spent paused.
    if (const double shift = is->frame_timer_shift.exchange(0.0))
        is->frame_timer += shift;
    if (!is->paused && CorePlayerClock::get_master_sync_type(is) == SyncExternalClock
        && is->realtime)
        check_external_clock_speed(is);

    if (is->video_avstream) {
    retry:
        if (FQ::frame_queue_nb_remaining(&is->picture_frames) > 0) {
            Frame* lastvp = FQ::frame_queue_peek_last(&is->picture_frames);
            Frame* vp = FQ::frame_queue_peek(&is->picture_frames);
            if (vp->serial != is->videoq.serial) {
                FQ::frame_queue_next(&is->picture_frames);
                goto retry;
            }
            if (lastvp->serial != vp->serial)
                is->frame_timer = CorePlayerClock::now();
            if (is->paused)
                goto display;
            if (holdingForSound(is)) {
                *remaining_time = std::min(kSoundHoldPoll, *remaining_time);
                goto display;
            }

            const double last_duration = vp_duration(is, lastvp, vp);
            is->present_lag = m_renderer ? m_renderer->presentLag() : 0.0;
            const double delay = compute_target_delay(last_duration, is);
            const double time = CorePlayerClock::now();
            if (time < is->frame_timer + delay) {
                *remaining_time = std::min(is->frame_timer + delay - time, *remaining_time);
                goto display;
            }
            is->frame_timer += delay;
            if (delay > 0 && time - is->frame_timer > kSyncThresholdMax)
                is->frame_timer = time;

            {
                QMutexLocker locker(&is->picture_frames.mutex);
                if (!std::isnan(vp->pts))
                    update_video_pts(is, vp->pts, vp->serial);
            }

            if (FQ::frame_queue_nb_remaining(&is->picture_frames) > 1) {
                Frame* nextvp = FQ::frame_queue_peek_next(&is->picture_frames);
                const double duration = vp_duration(is, vp, nextvp);
                if (!is->step_mode
                    && (options->framedrop > 0
                        || (options->framedrop
                            && CorePlayerClock::get_master_sync_type(is) != SyncVideoMaster))
                    && time > is->frame_timer + duration) {
                    ++is->late_frame_drops;
                    ++CorePlayerStatistics::instance().droppedLate;
                    FQ::frame_queue_next(&is->picture_frames);
                    goto retry;
                }
            }

            if (is->subtitle_avstream) {
                while (FQ::frame_queue_nb_remaining(&is->subtitle_frames) > 0) {
                    Frame* sp = FQ::frame_queue_peek(&is->subtitle_frames);
                    Frame* sp2 = FQ::frame_queue_nb_remaining(&is->subtitle_frames) > 1
                        ? FQ::frame_queue_peek_next(&is->subtitle_frames)
                        : nullptr;
                    const double shown = is->video_clk.value;
                    if (sp->serial != is->subtitleq.serial
                        || shown > sp->pts + sp->subtitle.end_display_time / 1000.0
                        || (sp2 && shown > sp2->pts + sp2->subtitle.start_display_time / 1000.0)) {
                        if (sp->uploaded && is->subtitle_texture) {
                            for (unsigned i = 0; i < sp->subtitle.num_rects; ++i) {
                                AVSubtitleRect* rect = sp->subtitle.rects[i];
                                QByteArray zeros(rect->w * rect->h * 4, '\0');
                                QRect region(rect->x, rect->y, rect->w, rect->h);
                                m_renderer->updateRGBA8888PackedTexture(
                                    is->subtitle_texture, &region,
                                    reinterpret_cast<uint8_t*>(zeros.data()), rect->w);
                            }
                            m_needPresent = true;
                        }
                        FQ::frame_queue_next(&is->subtitle_frames);
                    } else {
                        break;
                    }
                }
            }

            // The first picture after a seek is logged when shown, for the
            // benchmarks that time a seek from its key.
            if (vp->serial != m_shownSerial) {
                m_seekPictureOnItsWay = m_shownSerial >= 0;
                m_shownSerial = vp->serial;
            }
            FQ::frame_queue_next(&is->picture_frames);
            is->force_refresh = 1;
            if (is->step_mode)
                CorePlayerState::end_step(is);
        }
    display:
        if (m_renderer && m_renderer->displaySize() != m_placedIn)
            is->force_refresh = 1;
        if (!options->display_disable && is->force_refresh && is->show_mode == ShowModeVideo
            && is->picture_frames.read_index_shown)
            video_display(is);
    }
    // Text subtitles that could not be drawn just now are tried again at
    // the next pass, also while paused.
    is->force_refresh = m_textRetry ? 1 : 0;
    m_textRetry = false;
}

void CorePlayerVideoPlayThread::video_display(VideoState* is)
{
    if (is->video_avstream)
        video_image_display(is);
    if (m_needPresent && m_renderer)
        m_renderer->present();
    m_needPresent = false;
    if (m_firstPictureOnItsWay)
        startFromFirstPicture(is);
    if (m_seekPictureOnItsWay) {
        m_seekPictureOnItsWay = false;
        qCDebug(lcVideo, "picture after a seek shown at %.6f", CorePlayerClock::now());
    }
}

void CorePlayerVideoPlayThread::startFromFirstPicture(VideoState* is)
{
    // The first picture takes longest to reach the screen: its texture is
    // new, and the driver may build its shader at the first draw. Timed
    // from when it was handed over, the pictures after it would start late
    // and the first of them be dropped. So their clock starts once it is
    // there; a window that cannot show it (hidden, say) is waited for a
    // moment only.
    constexpr double kLongestWait = 0.5;
    m_firstPictureOnItsWay = false;
    const double handedOver = CorePlayerClock::now();
    while (m_running && m_renderer && m_renderer->picturesSwapped() == m_swapsBeforeFirstPicture
           && CorePlayerClock::now() - handedOver < kLongestWait)
        QThread::usleep(500);
    const double shown = CorePlayerClock::now();
    is->frame_timer = shown;
    {
        QMutexLocker locker(&is->picture_frames.mutex);
        const double pts = is->video_clk.value;
        if (!std::isnan(pts))
            update_video_pts(is, pts, is->video_clk.serial);
    }
    is->first_picture_time = shown;
    // On the monotonic clock, so that benchmarks can set it against the
    // moment a server sent the key frame.
    qCDebug(lcVideo, "first picture shown at %.6f", shown);
}

void CorePlayerVideoPlayThread::calculate_display_rect(QRect* rect, int scr_xleft, int scr_ytop,
                                                       int scr_width, int scr_height, int pic_width,
                                                       int pic_height, AVRational pic_sar)
{
    AVRational aspect_ratio = pic_sar;
    if (av_cmp_q(aspect_ratio, av_make_q(0, 1)) <= 0)
        aspect_ratio = av_make_q(1, 1);
    aspect_ratio = av_mul_q(aspect_ratio, av_make_q(pic_width, pic_height));

    int64_t height = scr_height;
    int64_t width = av_rescale(height, aspect_ratio.num, aspect_ratio.den) & ~1;
    if (width > scr_width) {
        width = scr_width;
        height = av_rescale(width, aspect_ratio.den, aspect_ratio.num) & ~1;
    }
    const int64_t x = (scr_width - width) / 2;
    const int64_t y = (scr_height - height) / 2;
    rect->setRect(int(scr_xleft + x), int(scr_ytop + y), int(std::max<int64_t>(width, 1)),
                  int(std::max<int64_t>(height, 1)));
}

void CorePlayerVideoPlayThread::realloc_texture(CoreplayerTexture** texture,
                                                CoreplayerTexturePixelFormat format, int width,
                                                int height, bool blend)
{
    if (*texture && m_renderer->containTexture(*texture, width, height, format))
        return;
    if (*texture) {
        m_renderer->destroyTexture(*texture);
        *texture = nullptr;
    }
    qCDebug(lcVideo) << Q_FUNC_INFO << "new_width=" << width << ",new_height=" << height;
    *texture = m_renderer->createTexture(width, height, format, blend);
}

int CorePlayerVideoPlayThread::upload_texture(CoreplayerTexture** texture, AVFrame* frame,
                                              SwsContext** scaler)
{
    const int w = frame->width;
    const int h = frame->height;
    const bool nv12 = frame->format == AV_PIX_FMT_NV12;
    realloc_texture(texture, nv12 ? PixelFormatNV12 : PixelFormatYUVPlanar, w, h, false);
    if (!*texture)
        return -1;
    CoreplayerTexture* t = *texture;
    const CoreplayerColorConversion conversion =
        CoreplayerColorConversion::forPicture(frame->colorspace, frame->color_range, w, h);

    if (nv12 || frame->format == AV_PIX_FMT_YUV420P) {
        // Straight from the decoder's planes, top-down or bottom-up.
        const int planes = nv12 ? 2 : 3;
        bool down = true;
        bool up = true;
        for (int i = 0; i < planes; ++i) {
            down = down && frame->linesize[i] > 0;
            up = up && frame->linesize[i] < 0;
        }
        if (down || up) {
            m_renderer->setPictureFrame(t, frame, conversion);
            return 0;
        }
        if (nv12) {
            qCDebug(lcVideo) << Q_FUNC_INFO << "nv12, not supported linesizes";
            return 0;
        }
        av_log(nullptr, AV_LOG_ERROR, "Mixed negative and positive linesizes are not supported.\n");
        return -1;
    }

    *scaler = sws_getCachedContext(*scaler, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_YUV420P,
                                   m_state->options().sws_flags, nullptr, nullptr, nullptr);
    if (!*scaler) {
        av_log(nullptr, AV_LOG_FATAL, "Cannot initialize the conversion context\n");
        return -1;
    }
    // Converted into the texture's own planes, which the renderer uploads.
    int linesizes[4] = {w, (w + 1) / 2, (w + 1) / 2, 0};
    t->lock();
    t->ensurePlanes();
    uint8_t* planes[4] = {t->planes[0], t->planes[1], t->planes[2], nullptr};
    sws_scale(*scaler, frame->data, frame->linesize, 0, h, planes, linesizes);
    t->colorConversion = conversion;
    t->flipVertical = false;
    t->unlock();
    m_renderer->updateYUVPlanarTexture(t, nullptr, planes[0], size_t(linesizes[0]), planes[1],
                                       size_t(linesizes[1]), planes[2], size_t(linesizes[2]));
    return 0;
}

void CorePlayerVideoPlayThread::video_image_display(VideoState* is)
{
    CorePlayerOptions* options = is->options;
    Frame* vp = FQ::frame_queue_peek_last(&is->picture_frames);
    Frame* sp = nullptr;

    // The renderer draws every texture it has: subtitles switched off or
    // closed must take theirs away, or the last one stays on the picture.
    if ((!is->subtitle_avstream || options->subtitle_disable) && is->subtitle_texture) {
        m_renderer->destroyTexture(is->subtitle_texture);
        is->subtitle_texture = nullptr;
        m_needPresent = true;
    }

    if (is->subtitle_avstream && !options->subtitle_disable
        && FQ::frame_queue_nb_remaining(&is->subtitle_frames) > 0) {
        sp = FQ::frame_queue_peek(&is->subtitle_frames);
        // Not one left over from a stream switched away from.
        if (sp->serial == is->subtitleq.serial
            && vp->pts >= sp->pts + float(sp->subtitle.start_display_time) / 1000) {
            if (!sp->uploaded || !is->subtitle_texture) {
                if (!sp->width || !sp->height) {
                    sp->width = vp->width;
                    sp->height = vp->height;
                }
                realloc_texture(&is->subtitle_texture, PixelFormatRGBA8888Packed, sp->width,
                                sp->height, true);
                if (!is->subtitle_texture)
                    return;
                for (unsigned i = 0; i < sp->subtitle.num_rects; ++i) {
                    AVSubtitleRect* rect = sp->subtitle.rects[i];
                    rect->x = av_clip(rect->x, 0, sp->width);
                    rect->y = av_clip(rect->y, 0, sp->height);
                    rect->w = av_clip(rect->w, 0, sp->width - rect->x);
                    rect->h = av_clip(rect->h, 0, sp->height - rect->y);
                    if (!rect->w || !rect->h)
                        continue;
                    is->subtitle_scaler = sws_getCachedContext(
                        is->subtitle_scaler, rect->w, rect->h, AV_PIX_FMT_PAL8, rect->w, rect->h,
                        AV_PIX_FMT_RGBA, 0, nullptr, nullptr, nullptr);
                    if (!is->subtitle_scaler) {
                        av_log(nullptr, AV_LOG_FATAL, "Cannot initialize the conversion context\n");
                        return;
                    }
                    QByteArray pixels(rect->w * rect->h * 4, '\0');
                    uint8_t* out[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr,
                                       nullptr};
                    int outLines[4] = {rect->w * 4, 0, 0, 0};
                    sws_scale(is->subtitle_scaler, rect->data, rect->linesize, 0, rect->h, out,
                              outLines);
                    QRect region(rect->x, rect->y, rect->w, rect->h);
                    m_renderer->updateRGBA8888PackedTexture(is->subtitle_texture, &region, out[0],
                                                            rect->w);
                }
                m_needPresent = true;
                sp->uploaded = 1;
            }
        } else {
            sp = nullptr;
        }
    }

    // The picture keeps its display aspect ratio inside the widget.
    const QSize area = m_renderer->displaySize();
    QRect destination;
    calculate_display_rect(&destination, 0, 0, area.width(), area.height(), vp->width, vp->height,
                           vp->sample_aspect);

    const bool moved = area != m_placedIn || destination != m_placedRect;
    if (!vp->uploaded) {
        if (upload_texture(&is->video_texture, vp->frame, &is->image_scaler) < 0)
            return;
        m_needPresent = true;
        vp->uploaded = 1;
        vp->flip_vertical = vp->frame->linesize[0] < 0;
        if (!is->first_picture_shown) {
            m_firstPictureOnItsWay = true;
            m_swapsBeforeFirstPicture = m_renderer ? m_renderer->picturesSwapped() : 0;
        }
        keepShownPicture(vp->frame);
        // The sound goes now: the output takes about as long to be heard
        // as the first picture takes to be seen.
        is->first_picture_shown = 1;
        CorePlayerStatistics& statistics = CorePlayerStatistics::instance();
        // How far the picture is from the sound heard now (positive: the
        // picture is ahead), while the sound leads.
        if (!is->paused && CorePlayerClock::get_master_sync_type(is) == SyncAudioMaster
            && vp->serial == is->audio_clk.serial)
            statistics.addAvOffset(vp->pts - CorePlayerClock::get_clock(&is->audio_clk));
    }
    if (!is->video_texture)
        return;
    if (moved || m_needPresent) {
        m_renderer->renderTexture(is->video_texture, nullptr, &destination);
        m_placedIn = area;
        m_placedRect = destination;
        m_needPresent = true;
    }
    if (sp && !options->subtitle_disable && is->subtitle_texture && m_needPresent)
        m_renderer->renderTexture(is->subtitle_texture, nullptr, &destination);
    show_text_subtitles(is, vp, destination);
}

bool CorePlayerVideoPlayThread::textSubtitlesChanged(VideoState* is) const
{
    // Also what the overlay should be against what it is: a switch made
    // while a display was under way would otherwise wait for the next one.
    const CorePlayerTextSubtitles& text = m_state->textSubtitles();
    const bool wanted = !is->options->subtitle_disable && text.hasTracks();
    if (!wanted)
        return m_textTexture != nullptr;
    return text.needsRedraw() || (!m_textTexture && !m_placedIn.isEmpty());
}

void CorePlayerVideoPlayThread::show_text_subtitles(VideoState* is, Frame* vp, const QRect& destination)
{
    CorePlayerTextSubtitles& text = m_state->textSubtitles();
    // Switched off, or none left: the overlay goes, or its last text stays.
    if (is->options->subtitle_disable || !text.hasTracks()) {
        if (m_textTexture) {
            m_renderer->destroyTexture(m_textTexture);
            m_textTexture = nullptr;
            m_needPresent = true;
        }
        return;
    }
    // A file's times count from the medium's start.
    double fileSeconds = vp->pts;
    const int64_t start = CorePlayerState::stream_info(is).start_time;
    if (start != AV_NOPTS_VALUE)
        fileSeconds -= start / double(AV_TIME_BASE);
    QImage image;
    QRect changed;
    const CorePlayerTextSubtitles::Render result = text.render(
        vp->pts, fileSeconds, destination.size(), QSize(vp->width, vp->height), &image, &changed);
    if (result == CorePlayerTextSubtitles::Render::Busy)
        m_textRetry = true;
    if (image.isNull())
        return;
    bool fresh = false;
    if (!m_renderer->containTexture(m_textTexture, image.width(), image.height(), PixelFormatRGBA8888Packed)) {
        realloc_texture(&m_textTexture, PixelFormatRGBA8888Packed, image.width(), image.height(), true);
        if (!m_textTexture)
            return;
        m_textTexture->lock();
        m_textTexture->premultiplied = true;
        m_textTexture->unlock();
        fresh = true;
    }
    QRect region = fresh ? image.rect() : changed;
    if (!region.isEmpty()) {
        auto* data = const_cast<uint8_t*>(image.constBits()) + region.y() * image.bytesPerLine() + region.x() * 4;
        m_renderer->updateRGBA8888PackedTexture(m_textTexture, &region, data, image.bytesPerLine() / 4);
        m_needPresent = true;
    }
    if (m_needPresent) {
        QRect placed = destination;
        m_renderer->renderTexture(m_textTexture, nullptr, &placed);
    }
}

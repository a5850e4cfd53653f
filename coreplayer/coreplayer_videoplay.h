#pragma once

#include "coreplayer_texture.h"
#include "coreplayer_videostate.h"

#include <QImage>
#include <QMutex>
#include <QRect>
#include <QSize>
#include <QThread>

#include <atomic>

class CorePlayerPictureOutput;
class CorePlayerState;

// Shows each decoded picture at its time: holds it against the master
// clock, drops late ones, blends subtitles, and hands the picture to the
// renderer. One pass every 10 ms at the most.
class CorePlayerVideoPlayThread : public QThread
{
    Q_OBJECT

public:
    explicit CorePlayerVideoPlayThread(QObject* parent = nullptr);
    ~CorePlayerVideoPlayThread() override;

    void setState(CorePlayerState* state) { m_state = state; }
    void setRenderer(CorePlayerPictureOutput* renderer) { m_renderer = renderer; }
    int open();
    void close();

    // The largest rectangle of the picture's display aspect ratio centred in
    // the screen area (at least 1 x 1).
    static void calculate_display_rect(QRect* rect, int scr_xleft, int scr_ytop, int scr_width,
                                       int scr_height, int pic_width, int pic_height,
                                       AVRational pic_sar);
    // The picture shown last, as decoded (and filtered), at its own size;
    // null when none has been shown since the medium opened.
    QImage shownPicture();

    static double compute_target_delay(double delay, VideoState* is);
    // Whether a live stream's pictures wait for its sound to start.
    static bool holdingForSound(VideoState* is);
    static double vp_duration(VideoState* is, Frame* vp, Frame* nextvp);
    static void check_external_clock_speed(VideoState* is);

protected:
    void run() override;

private:
    void video_refresh(VideoState* is, double* remaining_time);
    void video_display(VideoState* is);
    void video_image_display(VideoState* is);
    void update_video_pts(VideoState* is, double pts, int serial);
    void realloc_texture(CoreplayerTexture** texture, CoreplayerTexturePixelFormat format,
                         int width, int height, bool blend);
    // Lays the text subtitles (drawn at the picture's shown size) over it.
    void show_text_subtitles(VideoState* is, Frame* vp, const QRect& destination);
    bool textSubtitlesChanged(VideoState* is) const;
    int upload_texture(CoreplayerTexture** texture, AVFrame* frame, SwsContext** scaler);

    void keepShownPicture(const AVFrame* frame);
    // Waits (a while at most) until the first picture handed over is on
    // screen, then starts the playback's timing from that moment.
    void startFromFirstPicture(VideoState* is);

    CorePlayerState* m_state = nullptr;
    CorePlayerPictureOutput* m_renderer = nullptr;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_exited{false};
    bool m_needPresent = true;
    // The first picture of the playback was handed over and is on its way
    // to the screen; the renderer had swapped this many pictures before it.
    bool m_firstPictureOnItsWay = false;
    int64_t m_swapsBeforeFirstPicture = 0;
    int m_shownSerial = -1;             // of the last picture shown
    bool m_seekPictureOnItsWay = false; // the first of a new serial
    // What the picture was last placed in: a change (a resize) places it again.
    QSize m_placedIn;
    QRect m_placedRect;
    // The text subtitle overlay, the size of the shown picture; its image
    // was busy at the last display, so another one follows soon.
    CoreplayerTexture* m_textTexture = nullptr;
    bool m_textRetry = false;
    // A reference to the frame shown last, for pictures taken of it.
    QMutex m_shownLock;
    AVFrame* m_shown = nullptr;
};

#pragma once

#include "coreplayer_decoder.h"

// The video decoder thread: decodes pictures, drops those already too late,
// converts them (to 4:2:0 planar or NV12, rotated upright, through the one
// user filter chain in force) and queues them for display.
class CorePlayerVideoDecoder : public CorePlayerDecoder
{
    Q_OBJECT

public:
    explicit CorePlayerVideoDecoder(QObject* parent = nullptr);
    ~CorePlayerVideoDecoder() override;

    int get_video_frame(VideoState* is, AVFrame* frame);
    static int queue_picture(VideoState* is, AVFrame* src_frame, double pts, double duration,
                             int64_t pos, int serial);
    static double get_rotation(AVStream* st);
    static int configure_video_filters(AVFilterGraph* graph, VideoState* is, const char* vfilters,
                                       AVFrame* frame);

protected:
    int decoderThreadFunc() override;
    bool endIsTold(int serial) const override { return m_held->buf[0] && m_heldSerial == serial; }

private:
    // After a seek to a position: the last picture before it (it is on the
    // screen at the position unless the next one starts right there), and a
    // picture that waits while the held one goes first. Each with the
    // generation it belongs to.
    AVFrame* m_held = av_frame_alloc();
    int m_heldSerial = -1;
    AVFrame* m_waiting = av_frame_alloc();
    int m_waitingSerial = -1;
    // The end of this generation, told once the held picture is queued.
    int m_finishAfterHeld = -1;
};

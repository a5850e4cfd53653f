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

    int get_video_frame(VideoState* is, AVFrame* frame);
    static int queue_picture(VideoState* is, AVFrame* src_frame, double pts, double duration,
                             int64_t pos, int serial);
    static double get_rotation(AVStream* st);
    static int configure_video_filters(AVFilterGraph* graph, VideoState* is, const char* vfilters,
                                       AVFrame* frame);

protected:
    int decoderThreadFunc() override;
};

#pragma once

#include "coreplayer_decoder.h"

// The audio decoder thread: decodes audio and converts it through a filter
// graph into signed 16-bit samples in the output device's layout and rate.
class CorePlayerAudioDecoder : public CorePlayerDecoder
{
    Q_OBJECT

public:
    explicit CorePlayerAudioDecoder(QObject* parent = nullptr);

    // Builds is->audio_graph from audio_filter_params; with
    // force_output_format the output is pinned to audio_target_params.
    static int configure_audio_filters(VideoState* is, const char* afilters,
                                       int force_output_format);
    static int64_t get_valid_channel_layout(int64_t channel_layout, int channels);
    static int cmp_audio_fmts(AVSampleFormat fmt1, int64_t channel_count1, AVSampleFormat fmt2,
                              int64_t channel_count2);
    // The channel mask of a layout, 0 when it is not a plain mask.
    static int64_t channel_mask(const AVChannelLayout& layout);
    // The format a decoder delivers, as the filter graph's input expects it.
    static AudioParams decoded_params(const AVCodecContext* ctx);
    // After a seek to a position: cuts off the samples of frame (time base
    // tb) that lie before it. false when nothing of the frame is left.
    static bool trim_to_start(VideoState* is, AVFrame* frame, AVRational tb);

protected:
    int decoderThreadFunc() override;
};

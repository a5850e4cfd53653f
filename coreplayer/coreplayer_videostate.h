#pragma once

#include "coreplayer_clock.h"
#include "coreplayer_ffmpeg.h"
#include "coreplayer_framequeue.h"
#include "coreplayer_options.h"
#include "coreplayer_packetqueue.h"

#include <QMutex>
#include <QString>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>

class CoreplayerTexture;

// An audio format.
struct AudioParams {
    int sample_rate = 0;
    int channels = 0;
    int64_t channel_layout = 0; // channel mask, 0 = unknown
    int sample_format = -1;     // AVSampleFormat, -1 = none
    int frame_bytes = 0;
    int bytes_per_second = 0;
};

// Decoding state of one stream kind; the thread that runs it is separate.
struct Decoder {
    AVPacket pending_packet{};
    PacketQueue* packet_queue = nullptr;
    AVCodecContext* codec_context = nullptr;
    std::atomic<int> packet_serial{-1};
    std::atomic<int> finished_serial{0};
    int has_pending_packet = 0;
    QWaitCondition* queue_empty_cond = nullptr;
    int64_t start_pts = AV_NOPTS_VALUE;
    AVRational start_pts_time_base{0, 1};
    int64_t next_pts = AV_NOPTS_VALUE;
    AVRational next_pts_time_base{0, 1};
};

enum ShowMode {
    ShowModeNone = -1,
    ShowModeVideo = 0,
    ShowModeSpectrum = 2,
};

// One stream of the input, as menus list it.
struct TrackInfo {
    int index = -1;           // in the input
    int media_type = -1;      // AVMediaType
    QString language;         // the "language" tag, empty when none
    QString title;            // the "title" tag
    QString codec;            // short codec name ("AC-3", "H.264", "SRT")
    QString channel_layout;   // sound: "5.1", "stereo"; else empty
    int width = 0;            // pictures
    int height = 0;
};

// What the reader thread tells the other threads about the input and its
// open streams. They must not look into the format context themselves: an
// MPEG-TS input adds streams while it is read and reallocates its stream
// table. A copy is taken under VideoState::info_mutex.
struct StreamInfo {
    bool input_open = false;
    int audio_stream = -1;
    int video_stream = -1;
    int subtitle_stream = -1;
    // The "language" metadata of the open stream, else its index, else "-1".
    QString audio_language = QStringLiteral("-1");
    QString subtitle_language = QStringLiteral("-1");
    // The size of the pictures the video decoder delivers.
    int video_width = 0;
    int video_height = 0;
    // Microseconds; no value when the input does not say (a live stream has
    // no duration).
    int64_t start_time = AV_NOPTS_VALUE;
    int64_t duration = AV_NOPTS_VALUE;
    QVector<int64_t> chapter_starts; // microseconds
    // Every audio, video and subtitle stream of the input, in its order.
    QVector<TrackInfo> tracks;
};

// A change of the open streams, carried out by the reader thread.
enum class StreamChange {
    CycleVideo,
    CycleAudio,
    CycleSubtitle,
    ReopenAudio,
    ReopenVideo,
    // To the stream of the request's index (subtitles: -1 = none).
    SelectVideo,
    SelectAudio,
    SelectSubtitle,
};

struct StreamChangeRequest {
    StreamChange change = StreamChange::CycleAudio;
    int index = -1;      // for the Select kinds
    int64_t ticket = 0;  // told back when done
};

// Everything about one open medium, shared by the demux (reader) thread,
// the decoder threads, the audio output, the video refresh thread and the
// GUI thread (the player). Who owns what (a field not named here is set
// before the playback's threads start, and only read after):
//
// - Reader thread: the input (format_context, realtime, max_frame_duration,
//   read_pause_result, last_paused, eof_reached, read_deadline), the choice
//   of streams (the *_stream indexes, the *_avstream pointers,
//   last_*_stream, show_mode, expect_picture) and every stream open and
//   close while the medium plays, with what an open sets up (the decoders'
//   records, audio_filter_params, audio_target_params, the hw_* fields).
//   Others read the indexes, the stream pointers and the hardware state
//   (all atomic) only as hints: the AVStream objects live as long as the
//   input, and a decoder reads its stream's fields only between the open
//   that starts it and the close that joins it. For anything else about the
//   input they read the published StreamInfo (info_mutex). Stream changes
//   are asked for with request_stream_change (changes_mutex); nobody waits
//   for them: the reader makes them, seeks back to where playback was and
//   records the last ticket done in changes_done.
// - Seek request (seek_target, seek_relative, seek_flags): written under
//   seek_mutex by whoever asks (player, reader for loops and stream
//   changes), taken under the same lock by the reader. seek_request is also
//   polled without it.
// - Pause state (paused, step_mode and the clocks' paused flags): changed
//   only under pause_mutex (the player's key, the reader's step after a
//   paused seek and the refresh thread's end of a step all toggle it); read
//   freely. A resume leaves the refresh thread's schedule (frame_timer) to
//   it: it adds the time spent paused to frame_timer_shift, which the
//   refresh thread takes at its next pass.
// - Clocks: every update and reading is whole under the clock's own lock
//   (coreplayer_clock.h). audio_clk is set by the sound output, video_clk by
//   the refresh thread, external_clk by the reader (seeks), by the refresh
//   thread and the sound output (which keep it near theirs) and by a pause.
// - Queues: their own locks; their counters are atomic for the threads that
//   glance at them.
// - Audio output thread (the pump): audio_buf*, audio_resample_buf*,
//   audio_write_size, resampler, audio_source_params, audio_diff_*,
//   sound_wait_start; the reader sets them up while the output is stopped.
//   audio_clock and audio_clock_serial: written by the pump, read by the
//   reader at the end of the input (atomic).
// - Video decoder thread: video_filter_*, video_filter_index,
//   last_filter_*; audio decoder thread: audio_filter_*, audio_graph (first
//   built by the reader when the stream opens).
// - Video refresh thread: frame_timer, present_lag, the textures and the
//   scalers.
// - Written by one side and read by the others, atomic: abort_request and
//   audio_volume, muted (player; the reader sets the volume an output starts
//   with), force_refresh, attachments_request, live, first_picture_shown,
//   first_picture_time, sound_started, the frame drop counters.
// - The options (CorePlayerOptions) are set before the threads start;
//   while the medium plays the reader alone changes infinite_buffer, loop
//   and seek_by_bytes, the player the subtitle switch (subtitle_disable,
//   atomic) and the filter list (vfilters_mutex).
struct VideoState {
    const AVInputFormat* input_format = nullptr;
    std::atomic<int> abort_request{0};
    std::atomic<int> force_refresh{0};
    std::atomic<int> paused{0};
    int last_paused = 0; // reader thread
    std::atomic<int> attachments_request{0};
    std::atomic<int> seek_request{0};
    int seek_flags = 0;
    int64_t seek_target = 0;
    int64_t seek_relative = 0;
    QMutex seek_mutex;
    QMutex pause_mutex;
    std::atomic<int> read_pause_result{0};
    AVFormatContext* format_context = nullptr;
    std::atomic<int> realtime{0};
    // Being broadcast (a live network stream), not read from a file; set
    // by the reader before the streams open.
    std::atomic<int> live{0};

    Clock audio_clk;
    Clock video_clk;
    Clock external_clk;

    FrameQueue picture_frames;
    FrameQueue subtitle_frames;
    FrameQueue sample_frames;

    Decoder audio_dec;
    Decoder video_dec;
    Decoder subtitle_dec;

    std::atomic<int> audio_stream{-1};
    std::atomic<int> sync_type{SyncAudioMaster};
    std::atomic<double> audio_clock{0.0};
    std::atomic<int> audio_clock_serial{-1};
    double audio_diff_sum = 0.0;
    double audio_diff_avg_coef = 0.0;
    double audio_diff_threshold = 0.0;
    int audio_diff_avg_count = 0;
    std::atomic<AVStream*> audio_avstream{nullptr};
    PacketQueue audioq;
    int audio_device_buf_size = 0;
    uint8_t* audio_buf = nullptr;
    uint8_t* audio_resample_buf = nullptr;
    unsigned audio_buf_size = 0;
    unsigned audio_resample_buf_size = 0;
    int audio_buf_index = 0;
    int audio_write_size = 0;
    std::atomic<int> audio_volume{0};
    std::atomic<int> muted{0};
    AudioParams audio_source_params;
    AudioParams audio_filter_params;
    AudioParams audio_target_params;
    SwrContext* resampler = nullptr;

    // The sound of a playback starts with its first picture: the refresh
    // thread sets this once it has handed the first picture over; the pump
    // plays silence until then (for a while at most), from the first pull
    // it made, at sound_wait_start (microseconds, relative clock).
    std::atomic<int> first_picture_shown{0};
    // The reader chose a picture stream (set before any stream opens, so
    // the sound, which opens first, knows to wait; cleared when the picture
    // stream cannot be opened).
    std::atomic<int> expect_picture{0};
    int64_t sound_wait_start = 0;
    // The pump has stopped waiting (for the first picture, and for a live
    // stream's reserve of sound) and plays; until then the refresh thread
    // holds a live stream's pictures after the first.
    std::atomic<int> sound_started{0};
    // When the first picture reached the screen (seconds, relative clock).
    std::atomic<double> first_picture_time{0.0};
    std::atomic<int> early_frame_drops{0};
    std::atomic<int> late_frame_drops{0};

    std::atomic<int> show_mode{ShowModeNone};
    CoreplayerTexture* subtitle_texture = nullptr;
    CoreplayerTexture* video_texture = nullptr;

    std::atomic<int> subtitle_stream{-1};
    std::atomic<AVStream*> subtitle_avstream{nullptr};
    PacketQueue subtitleq;

    double frame_timer = 0.0;
    // Time spent paused, for the refresh thread to add to frame_timer.
    std::atomic<double> frame_timer_shift{0.0};
    // How long a chosen picture takes to reach the screen (the renderer's
    // measure): pictures are chosen that much ahead of the master clock.
    double present_lag = 0.0;
    double last_filter_return_time = 0.0;
    double last_filter_delay = 0.0;

    std::atomic<int> video_stream{-1};
    std::atomic<AVStream*> video_avstream{nullptr};
    PacketQueue videoq;

    std::atomic<double> max_frame_duration{0.0};
    SwsContext* image_scaler = nullptr;
    SwsContext* subtitle_scaler = nullptr;
    std::atomic<int> eof_reached{0};
    // While the reader waits in a read of a network input: when it gives up
    // (the input's interrupt callback reads it). 0 = not waiting.
    std::atomic<int64_t> read_deadline{0};
    char* filename = nullptr;
    std::atomic<int> step_mode{0};

    int video_filter_index = 0; // video decoder thread only
    AVFilterContext* video_filter_source = nullptr;
    AVFilterContext* video_filter_sink = nullptr;
    AVFilterContext* audio_filter_source = nullptr;
    AVFilterContext* audio_filter_sink = nullptr;
    AVFilterGraph* audio_graph = nullptr;

    int last_video_stream = -1;
    int last_audio_stream = -1;
    int last_subtitle_stream = -1;

    QWaitCondition continue_read;

    // Published by the reader (the video decoder adds the picture size).
    mutable QMutex info_mutex;
    StreamInfo info;

    // Stream changes asked for and not yet made (nobody waits for them);
    // changes_done is the ticket of the last one the reader made.
    QMutex changes_mutex;
    QVector<StreamChangeRequest> changes;
    std::atomic<bool> changes_pending{false}; // polled by the reader
    std::atomic<int64_t> changes_done{0};

    std::atomic<int> hw_device_type{0};
    std::atomic<int> hw_pixel_format{-1};
    AVBufferRef* hw_device_context = nullptr;
    std::atomic<bool> hwaccel_active{false};
    // Set by the format negotiation: the decoder really hands out device
    // pictures (not only a device attached).
    std::atomic<bool> hw_surfaces_negotiated{false};

    // The options of the player this playback belongs to.
    CorePlayerOptions* options = nullptr;
};

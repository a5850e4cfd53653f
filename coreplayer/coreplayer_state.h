#pragma once

#include "coreplayer_options.h"
#include "coreplayer_textsubtitles.h"
#include "coreplayer_videostate.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

class CorePlayerSoundOutput;
class CorePlayerAudioDecoder;
class CorePlayerVideoDecoder;
class CorePlayerSubtitleDecoder;

// The current playback: creates and destroys its VideoState, owns the
// decoder threads of its open streams, the engine options and the text
// subtitles, and edits the video filter list.
class CorePlayerState : public QObject
{
    Q_OBJECT

public:
    explicit CorePlayerState(QObject* parent = nullptr);
    ~CorePlayerState() override;

    CorePlayerOptions& options() { return m_options; }

    // Prepares the playback of url (the demux thread opens the input):
    // 0, or -1 on failure.
    int open(const char* url);
    // Ends the current playback: streams, input, queues, options.
    void close();

    // Back to the options every open starts from / their release.
    void init_opts();
    void uninit_opts();

    // Creates the state of one medium (queues, clocks, volume); null on failure.
    VideoState* stream_open(const char* filename, const AVInputFormat* iformat);
    void stream_close(VideoState* is);

    // Opens the decoder of one stream of the input (and for audio the
    // output device) and starts its thread: 0 or a negative error code.
    int stream_component_open(VideoState* is, int stream_index);
    void stream_component_close(VideoState* is, int stream_index);

    // Requests a seek from the demux thread; ignored while one is pending.
    // One with rel 0 (not by bytes) lands exactly on pos: the decoders drop
    // what lies before it.
    static void stream_seek(VideoState* is, int64_t pos, int64_t rel, int by_bytes);
    // Demux thread: switches to the next usable stream of the media type.
    void stream_cycle_channel(VideoState* is, int media_type);
    void seek_chapter(VideoState* is, int incr);
    // Index of the chapter the master clock is in; the chapter count when
    // it is past the last start, -1 before the first.
    static int current_chapter(VideoState* is);
    // Where playback is, in seconds: the master clock, or the position
    // asked for last while the clock has no value (just after a seek).
    static double current_position(VideoState* is);

    // Asks the demux thread for a stream change and returns at once: the
    // ticket streamChangesDone tells when the change is made. Tickets grow
    // over the life of this object (across playbacks).
    int64_t request_stream_change(VideoState* is, StreamChange change, int index = -1);
    // The ticket the next request gets.
    int64_t next_stream_change_ticket() const { return m_lastChangeTicket + 1; }
    // Demux thread: carries out the changes asked for, each followed by an
    // exact seek back to where playback was.
    void perform_stream_changes(VideoState* is);
    // Demux thread: opens the stream of the index in place of the open one
    // of its kind (-1: none, for subtitles); an unusable index changes nothing.
    void stream_select(VideoState* is, int media_type, int stream_index);
    // Demux thread: tells the other threads about the input and its streams.
    static void publish_stream_info(VideoState* is);
    static void publish_video_size(VideoState* is, int width, int height);
    static StreamInfo stream_info(const VideoState* is);

    // Pauses or resumes, keeping the picture schedule and clocks continuous.
    static void stream_toggle_pause(VideoState* is);
    // The user's pause key: toggles and ends a step; the new paused state.
    static int user_toggle_pause(VideoState* is);
    // After a seek while paused: show one picture of the new place.
    static void step_to_next_frame(VideoState* is);
    // Refresh thread: the one picture of a step was shown, pause again.
    static void end_step(VideoState* is);

    // The video filter list: at most 127 chains, the last one is applied.
    int opt_add_vfilter(char* filter); // takes an av_malloc'ed text
    void remove_vfilter(const QString& prefix);
    void crop_video_by_aspection(double ratio);
    QStringList vfilters();

    // Hardware decoding (the settings are read again at every picture
    // stream open).
    void read_hwaccel_config();
    void prepare_hwaccel(VideoState* is, AVStream* stream);
    void attach_hwaccel(VideoState* is, AVCodecContext* ctx, const AVCodec* codec,
                        AVDictionary** opts);
    static AVPixelFormat get_hw_format(AVCodecContext* ctx, const AVPixelFormat* formats);
    static int hw_decoder_init(AVCodecContext* ctx, AVHWDeviceType type);
    // A device decodes the current picture stream.
    static bool hardware_decoding(const VideoState* is);
    QByteArray hwaccel_device_name() const { return m_hwaccelDevice; }

    // Text subtitles: the medium's text stream and an external file, drawn
    // by the refresh thread (coreplayer_subtitles.cpp).
    CorePlayerTextSubtitles& textSubtitles() { return m_textSubtitles; }
    const CorePlayerTextSubtitles& textSubtitles() const { return m_textSubtitles; }
    // Reads a subtitle file off the GUI thread and draws it instead of what
    // was drawn; subtitleFileLoaded or subtitleFileFailed tells how it went.
    void loadSubtitleFile(const QString& path);
    // Looks for the subtitle file of the local medium being opened (off
    // the GUI thread); one that reads well is drawn.
    void loadDefaultExternalSubtitle();

Q_SIGNALS:
    // From the demux thread: the stream changes asked for up to this ticket
    // are made (and the published StreamInfo tells of them).
    void streamChangesDone(qint64 ticket);

public:
    // The 4:3 crop chain is in the filter list (it belongs to the medium:
    // every open starts without it).
    bool crop43_enabled = false;
    // Set by the player (GUI thread) and read again from the settings at
    // every picture stream open (reader thread).
    std::atomic<bool> hwaccel_enable{true};
    CorePlayerAudioDecoder* audio_decoder = nullptr;
    CorePlayerVideoDecoder* video_decoder = nullptr;
    CorePlayerSubtitleDecoder* subtitle_decoder = nullptr;
    CorePlayerSoundOutput* audio_play = nullptr;
    VideoState* video_state = nullptr;
    QString url;

Q_SIGNALS:
    // A subtitle file is drawn (chosen: asked for by loadSubtitleFile, not
    // found beside the medium), or could not be; playback: the number of
    // the playback it was for (CorePlayerTextSubtitles::playback()).
    void subtitleFileLoaded(QString path, bool chosen, quint64 playback);
    void subtitleFileFailed(QString path, QString error, quint64 playback);

private:
    void reopen_stream(VideoState* is, int stream_index);
    // Reader thread: the medium's text stream opens or closes.
    void open_text_subtitles(VideoState* is, AVCodecContext* ctx);
    void startSubtitleLoad(const QString& path, bool search);
    static void toggle_pause_locked(VideoState* is);

    CorePlayerOptions m_options;
    std::atomic<int64_t> m_lastChangeTicket{0};
    QByteArray m_inputFilename;
    QByteArray m_hwaccelDevice;
    // A stream switch by cycling is under way (reader thread).
    bool m_cyclingStreams = false;
    CorePlayerTextSubtitles m_textSubtitles;
    // Reads subtitle files, one at a time; waited for at destruction.
    QThreadPool m_subtitleLoader;
};

#pragma once

#include "coreplayer_options.h"
#include "coreplayer_videostate.h"

#include <QObject>
#include <QString>

class CorePlayerAudioDecoder;
class CorePlayerVideoDecoder;
class CorePlayerSubtitleDecoder;

// The current playback: creates and destroys its VideoState, owns the
// decoder threads of its open streams and the engine options, and edits
// the video filter list.
class CorePlayerState : public QObject
{
    Q_OBJECT

public:
    explicit CorePlayerState(QObject* parent = nullptr);
    ~CorePlayerState() override;

    CorePlayerOptions& options() { return m_options; }

    // Creates the state of one medium (queues, clocks, volume); null on failure.
    VideoState* stream_open(const char* filename, const AVInputFormat* iformat);
    void stream_close(VideoState* is);

    // Pauses or resumes, keeping the picture schedule and clocks continuous.
    static void stream_toggle_pause(VideoState* is);

    // The video filter list: at most 127 chains, the last one is applied.
    int opt_add_vfilter(char* filter); // takes an av_malloc'ed text
    void remove_vfilter(const QString& prefix);
    void crop_video_by_aspection(double ratio);
    QStringList vfilters();

    bool crop43_enabled = false;
    bool hwaccel_enable = true;
    CorePlayerAudioDecoder* audio_decoder = nullptr;
    CorePlayerVideoDecoder* video_decoder = nullptr;
    CorePlayerSubtitleDecoder* subtitle_decoder = nullptr;
    VideoState* video_state = nullptr;
    QString url;

private:
    CorePlayerOptions m_options;
};

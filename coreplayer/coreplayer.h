#pragma once

#include "coreplayer_audioplay.h"
#include "coreplayer_demuxthread.h"
#include "coreplayer_pictureoutput.h"
#include "coreplayer_state.h"
#include "coreplayer_videoplay.h"

#include <QHash>
#include <QMutex>
#include <QWidget>

#include <algorithm>

// The widget through which the program plays media: opens and closes,
// seeks, switches streams, sets the volume and answers status queries.
// Every operation is serialised by one mutex; most only try it, so that
// polling never waits behind a slow open or close.
class CorePlayer : public QWidget
{
    Q_OBJECT

public:
    using OutputKind = CorePlayerPictureOutput::Kind;
    // Draws with the given picture output, for the player's whole life.
    explicit CorePlayer(QWidget* parent = nullptr, OutputKind output = defaultOutput());
    // The output players are made with when none is named: chosen once at
    // start (video.output, --vo); OpenGL until then.
    static void setDefaultOutput(OutputKind output);
    static OutputKind defaultOutput();
    ~CorePlayer() override;

    // Starts playing url; with startSeconds > 0 exactly from there, counted
    // from the input's start (asked for before the reader starts, so
    // nothing before it is played).
    // lengthSeconds > 0: what is wanted of the input is its first that many
    // seconds, whatever the input says of itself (a programme from an
    // archive, whose stream may run on past it, never end, or tell no
    // length). The duration, the share played and the seeks then span
    // those seconds, and a buffered stream is not shown as behind a live
    // edge. Forgotten at the next open.
    int open(const QString& url, int64_t startSeconds = 0, double lengthSeconds = 0);
    void close();

    // What plays, in one look; false (and `out` untouched) while an
    // operation holds the player.
    struct Status {
        bool open = false;   // a medium is open and playing or paused
        bool paused = false;
        bool video = false;  // it has a picture stream
        double position = 0; // seconds from the medium's start
        double duration = 0; // seconds; 0 when unknown (live streams)
    };
    bool status(Status& out);

    bool isPaused();

    // A live input playing through the timeshift buffer: the span it holds
    // and where playback is, in seconds of the input's own clock (as
    // position is before the input's start is taken off). False while busy
    // or when nothing plays through a buffer.
    struct Timeshift {
        double start = 0;    // the oldest second held
        double live = 0;     // the newest
        double position = 0; // what plays
        bool lost = false;   // the input was lost; what is held still plays
        double behind() const { return std::max(0.0, live - position); }
    };
    // (False, too, while a length given to open() is played: see there.)
    bool timeshift(Timeshift& out);
    // Back to the live edge: from the newest key frame held.
    void seekToLive();
    // Live inputs opened from now on play through a buffer on disk of at
    // most this many seconds and bytes (0 seconds: none; a paused live
    // input then keeps only what the queues hold), in a folder below
    // `folder` (empty: the cache).
    void setTimeshift(double seconds, qint64 bytes, const QString& folder = QString())
    {
        m_timeshiftSeconds = seconds;
        m_timeshiftBytes = bytes;
        m_timeshiftFolder = folder;
    }
    void getPlayPosition(double& ratio, double& duration, double& position);
    // Whole seconds from the input's start (the unit open() and seek()
    // take); -1 when busy or nothing is open, the lowest int32 while the
    // clock has no value.
    int64_t currentPosition();
    QString getSize();
    // Whether a graphics device decodes the current picture stream (not
    // whether the setting asks for it).
    bool isHardwareDecoding();
    int currentAudioIndex();
    int currentVideoIndex();
    int currentSubtitleIndex();
    QString currentAudioLang();
    QString currentSubtitleLang();
    int currentChapterIndex();
    int getVolume();
    int getVideoAspection() const { return m_state.crop43_enabled ? 43 : 0; }
    int getAudioStereoChannels();
    double getFPS() const { return m_renderer->getFPS(); }
    void getGraphicAdapterInformation(QHash<QString, QString>& info) const
    {
        m_renderer->getGraphicAdapterInformation(info);
    }
    OutputKind outputKind() const { return m_renderer->kind(); }
    // The picture shown now as decoded, without any text drawn over it.
    QImage shownPicture() { return m_videoPlay.shownPicture(); }
    void drawTextXY(const QList<QStringList>& rows)
    {
        m_renderer->drawTextXY(rows);
        Q_EMIT textDrawn(rows);
    }
    void clearText() { m_renderer->clearText(); }

    void togglePause(bool& paused);
    // To `seconds` from the input's start (bytes when by_bytes).
    void seek(int64_t seconds, int64_t rel, int by_bytes);
    void seekRelative(double seconds);
    void seekNormalized(double fraction);
    void seekChapter(int incr);

    // Stream changes are asked of the reader (it owns the input) and made
    // there, from where playback is and at the same volume; the calls
    // return at once with a ticket that streamsChanged tells back once the
    // change is made (0: nothing was asked, e.g. while the medium opens).
    qint64 cycleAudioStream();
    qint64 cycleVideoStream();
    qint64 cycleSubtitleStream();
    // Video, audio and subtitles in turn: the ticket of the last.
    qint64 cycleProgramStream();

    // The audio, video or subtitle streams of the open medium, for menus
    // (empty while busy, before the medium is open, or without any).
    struct Track {
        int index = -1;         // the number the input gives it
        QString language;       // its "language" tag, empty when none
        QString title;          // its "title" tag
        QString codec;          // "AC-3", "H.264", "SRT"
        QString channelLayout;  // sound: "5.1", "stereo"
        int width = 0;          // pictures
        int height = 0;
        bool current = false;   // the one playing
        // "2 — English (Commentary), AC-3 5.1"
        QString label() const;
    };
    QVector<Track> tracks(AVMediaType type);
    // Plays the stream of that index in place of the current one of its
    // kind (subtitles: -1 turns them off), like the keys do.
    qint64 selectTrack(AVMediaType type, int index);
    void enableDisableSubtitle(bool& enabled);
    // Draws the subtitle file at path (read off the GUI thread) over the
    // medium playing now, in place of the subtitles drawn so far, and
    // switches subtitles on; subtitleFileLoaded or subtitleFileFailed
    // tells how it went.
    void loadSubtitleFile(const QString& path);
    // The loaded subtitle file drawn (in place of the medium's subtitle
    // stream, and subtitles switched on) or not (the stream, if one is
    // chosen, is drawn instead); the file stays loaded. False when no file
    // is loaded or nothing is open.
    bool showSubtitleFile(bool shown);
    void toggleVideoAspection();
    // The sound level as a share of full amplitude (0..100, clamped).
    void setVolume(int volume);
    void increaseVolume(int step);
    void decreaseVolume(int step);
    void toggleMute();
    // The open medium is muted (a new medium starts with sound).
    bool isMuted();
    qint64 reopenAudio();
    qint64 reopenVideo();
    qint64 toggleAudioStereoChannels();

    // The level every medium opened from now on starts with (0..100).
    void setStartVolume(int volume) { m_audioPlay->setVolume(qBound(0, volume, 100) / 100.0); }
    void setAudioPreferredOutputDevice(const QString& name) { m_audioPlay->setPreferredDevice(name); }
    void setAudioPreferredChannels(int channels) { m_audioPlay->setForcedChannelCount(channels); }
    int audioPreferredChannels() const { return m_audioPlay->forcedChannelCount(); }
    void setHWAccelDeviceEnable(bool enable) { m_state.hwaccel_enable = enable; }

    CorePlayerPictureOutput* renderer() { return m_renderer; }
    CorePlayerState* state() { return &m_state; }
    // Records the medium that plays, packets as they are read (never
    // decoded again), into "<folder>/<baseName>.ts" or ".mkv"; it goes on
    // through pauses and seeks until stopRecording(), a close, or a failure.
    // recordingStarted/recordingFailed tell how it began.
    void startRecording(const QString& folder, const QString& baseName) { m_demux.startRecording(folder, baseName); }
    void stopRecording() { m_demux.stopRecording(); }
    bool isRecording() const { return m_demux.isRecording(); }
    double recordedSeconds() const { return m_demux.recordedSeconds(); }

    // The lock every operation takes; tests hold it to act as a slow close.
    QMutex* operationLock() { return &m_mutex; }

    // The volume one 0.75 dB step up or down from volume (0..100).
    static int volumeStep(int volume, bool up);

Q_SIGNALS:
    // A new picture reached the screen (GUI thread).
    void pictureOnScreen();
    // Rows of on-screen text were handed to the picture output.
    void textDrawn(QList<QStringList> rows);
    void playFinished(QString url);
    // From the engine, once it knows: the medium plays, or it cannot.
    void opened(QString url);
    void openFailed(QString url, QString error);
    // The medium stopped playing because its input failed (a lost stream).
    void playFailed(QString url, QString error);
    // A subtitle file is drawn over the medium (asked for with
    // loadSubtitleFile, or found beside the medium), or one asked for
    // cannot be (not readable, no subtitles in it, nothing playing).
    void subtitleFileLoaded(QString path);
    void subtitleFileFailed(QString path, QString error);
    // The stream changes of the open medium asked for up to this ticket
    // are made.
    void streamsChanged(qint64 ticket);
    // What tracks() answers may differ now: a medium opened or closed, or
    // a stream change was made.
    void tracksChanged();
    // The recording writes into path; it ended (error empty: asked to, or
    // the medium was closed or ended); it could not begin.
    void recordingStarted(QString path);
    void recordingStopped(QString path, QString error);
    void recordingFailed(QString error);
    // The timeshift buffer dropped the part being shown: playback moved on
    // by this many seconds.
    void timeshiftMoved(double seconds);
    // The disk ran full: the buffer keeps only its newest heldSeconds.
    void timeshiftDiskFull(double heldSeconds);
    // The live channel plays without the timeshift buffer, which could not
    // be made: error says why.
    void timeshiftUnavailable(QString url, QString error);

public Q_SLOTS:
    void on_playFinished(QString url);
    // The size of the pictures the open medium shows (0 x 0 without any).
    void getMediaSize(int& width, int& height);
    void on_defaultAudioOutputDeviceChanged(QString oldDevice, QString newDevice);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void seekRelativeLocked(double seconds);
    qint64 changeStreams(StreamChange change, int index = -1);

    bool m_readyFlag = false;
    // The demux thread has opened the input and its streams: until then
    // stream switching would race its opening.
    bool m_streamsReady = false;
    // The first stream change ticket of the open medium: older ones belong
    // to one closed since.
    qint64 m_firstTicket = 1;
    QMutex m_mutex;
    // A child widget, deleted with this one.
    CorePlayerPictureOutput* m_renderer;
    CorePlayerDemuxThread m_demux;
    CorePlayerAudioPlay* m_audioPlay;
    CorePlayerVideoPlayThread m_videoPlay;
    CorePlayerState m_state;
    QString m_url;
    // The length open() was given; 0: the input's own.
    double m_length = 0;
    double m_timeshiftSeconds = 0;
    qint64 m_timeshiftBytes = 0;
    QString m_timeshiftFolder;
};

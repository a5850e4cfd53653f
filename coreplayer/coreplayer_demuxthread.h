#pragma once

#include "coreplayer_ffmpeg.h"
#include "coreplayer_keyframesearch.h"
#include "coreplayer_recorder.h"
#include "coreplayer_timeshift.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <cmath>
#include <deque>
#include <memory>

class CorePlayerState;
struct PacketQueue;
struct VideoState;

// Opens the input, chooses and opens its streams, then reads packets into
// the queues for the whole playback: seeks, pauses, throttling, end of
// input and looping.
class CorePlayerDemuxThread : public QThread
{
    Q_OBJECT

public:
    explicit CorePlayerDemuxThread(QObject* parent = nullptr);
    ~CorePlayerDemuxThread() override;

    void setState(CorePlayerState* state) { m_state = state; }
    // Starts the thread: 0 once it runs, -1 when it could not start.
    int open();
    // Stops the thread and waits for it.
    void close();

    static int avFormatCtxInterruptCallback(void* opaque);
    static int is_realtime(AVFormatContext* s);
    static int stream_has_enough_packets(AVStream* st, int stream_id, PacketQueue* queue);
    static void step_to_next_frame(VideoState* is);
    // Queues an end-of-stream marker for every open stream.
    static void queue_end_of_stream(VideoState* is);
    static int check_stream_specifier(AVFormatContext* s, AVStream* st, const char* specifier);
    // The decoder options of opts that apply to this stream's decoder.
    static AVDictionary* filter_codec_opts(AVDictionary* opts, AVCodecID codec_id,
                                           AVFormatContext* s, AVStream* st, const AVCodec* codec);
    // One filtered dictionary per stream (null for an input without streams).
    static AVDictionary** setup_find_stream_info_opts(AVFormatContext* s, AVDictionary* codec_opts);

    // Asks the reader to record what it reads into
    // "<folder>/<baseName>.ts" (MPEG-TS inputs) or ".mkv", from the next
    // key frame on; once the input is open when asked before. Any thread.
    void startRecording(const QString& folder, const QString& baseName);
    // Asks the reader to finish the recording. Any thread.
    void stopRecording();
    // Whether a recording is being written, and how many seconds of the
    // input it holds. Any thread.
    bool isRecording() const { return m_recordingActive; }
    double recordedSeconds() const { return m_recorder.seconds(); }

    // A live input played through the timeshift buffer: what it holds
    // now. False (and `out` untouched) when the playback has no buffer.
    // Any thread.
    bool timeshiftSpan(CorePlayerTimeshift::Span* out) const;
    // The time of the newest key frame in the buffer (where "live" plays
    // from). Any thread.
    bool timeshiftNewestKeyFrame(double* at) const;

    // Longest a natural end waits for the queued sound to be heard.
    static constexpr int kDrainLimitMs = 2000;

Q_SIGNALS:
    // The playback reached the end of its input (and of its loops).
    void playFinished(QString url);
    // The input is open and its streams are playing.
    void opened(QString url);
    // The input could not be opened or has nothing playable.
    void openFailed(QString url, QString error);
    // The input failed while playing (a read error other than its end,
    // after the library's own reconnection attempts).
    void playFailed(QString url, QString error);
    // A recording began writing into path.
    void recordingStarted(QString path);
    // It ended: asked to, or with the input (error empty), or because the
    // input was lost or the file could not be written (error says why). The
    // file is complete and playable either way.
    void recordingStopped(QString path, QString error);
    // A recording could not begin (the folder cannot be written, say).
    void recordingFailed(QString error);
    // The timeshift buffer dropped the part being shown (paused, or played
    // slower than the buffer moves on): playback went on from the oldest
    // part held, this many seconds later.
    void timeshiftMoved(double seconds);
    // The disk ran full: the buffer dropped its oldest part to make room and
    // holds this many seconds now (said once per channel).
    void timeshiftDiskFull(double heldSeconds);
    // A live input plays without the timeshift buffer, which could not be
    // made (the cache folder cannot be written, say): error says why.
    void timeshiftUnavailable(QString url, QString error);

protected:
    void run() override;

private:
    int readLoop(VideoState* is, AVFormatContext* ic);
    void performSeek(VideoState* is, AVFormatContext* ic);
    // Into the queue of its stream when it is in the play range, else dropped.
    void queuePacket(VideoState* is, AVFormatContext* ic, AVPacket* pkt);
    // Queues and frees the packets, in order.
    void queueReleased(VideoState* is, AVFormatContext* ic, std::deque<AVPacket*>& released);
    static int64_t queuedBytes(const VideoState* is);
    bool streamsHavePlayedOut(VideoState* is);
    // Starts or stops the recording as asked; reader thread only.
    void takeRecordingRequest(VideoState* is, AVFormatContext* ic, bool fromBuffer = false);
    void recordPacket(const AVPacket* packet, AVFormatContext* ic);
    void endRecording(const QString& error);
    void waitForQueuedSound(VideoState* is);
    // Hands the open live input to a timeshift buffer and opens the buffer
    // for reading in its place; null (and the live input still the
    // caller's) when there is none to be had. Sets *failure when the live
    // input was handed over but the buffer cannot be read.
    AVFormatContext* openTimeshift(VideoState* is, AVFormatContext* live, QString* failure);
    // Byte seek to the key frame before the target; playback starts at the
    // target itself.
    void performTimeshiftSeek(VideoState* is, AVFormatContext* ic, int64_t target);

    std::atomic<bool> m_running{false};
    // The read loop ended because a live input came to its end.
    bool m_lost = false;
    // After a seek to a position: until the picture stream can start there.
    CorePlayerKeyFrameSearch m_keyFrameSearch;
    CorePlayerState* m_state = nullptr;

    // Recording: asked for from any thread under m_recordMutex, carried out
    // by the reader, which alone touches m_recorder (but its seconds()).
    enum class RecordRequest { None, Start, Stop };
    QMutex m_recordMutex;
    RecordRequest m_recordRequest = RecordRequest::None;
    QString m_recordFolder;
    QString m_recordBaseName;
    std::atomic<bool> m_recordRequested{false};
    std::atomic<bool> m_recordingActive{false};
    CorePlayerRecorder m_recorder;

    // The buffer of the playback that plays a live input through one; made
    // and dropped by the reader (dropped at the next open or at the end,
    // after the buffer's demuxer is closed). The pointer is guarded for the
    // other threads' queries.
    mutable QMutex m_timeshiftMutex;
    std::unique_ptr<CorePlayerTimeshift> m_timeshift;
    // Reader-thread copy: whether this playback goes through the buffer.
    bool m_timeshifted = false;
    // Where the last seek in the buffer went; NaN before the first.
    double m_timeshiftTarget = NAN;
};

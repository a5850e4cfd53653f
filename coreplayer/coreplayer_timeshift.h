#pragma once

#include "coreplayer_ffmpeg.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>
#include <vector>

// A live input kept on disk while it plays, so that it can be paused and
// played back from any point still held.
//
// A receiver thread takes over the open live input, reads it for as long as
// the playback lasts (also while nothing is played) and remuxes its packets
// as MPEG-TS into a ring of segment files in a folder of the cache; the
// oldest segment is dropped whole once the buffer holds more than its time
// or size allows. The reader plays the buffer back through an AVIOContext
// that spans the segments as one growing byte stream (absolute offsets,
// never reused): one open demuxer follows the stream across segments, a
// seek is a byte seek to a key frame the receiver noted, and a read at the
// live edge waits for the receiver instead of ending. (A concat of segment
// files would open a demuxer per file and could neither grow nor lose its
// head while playing.)
//
// Threads: start() and the reading callbacks run on the reader thread; the
// receiver runs its own; span(), keyFrameAt() and the counters may be called
// from any thread (they copy under the lock).
class CorePlayerTimeshift
{
public:
    struct Limits {
        double seconds = 3600;
        int64_t bytes = int64_t(4096) * 1024 * 1024;
        // Where the buffer's folder is made; empty: defaultFolder().
        QString folder;
    };

    CorePlayerTimeshift();
    // Stops the receiver and deletes the files.
    ~CorePlayerTimeshift();
    CorePlayerTimeshift(const CorePlayerTimeshift&) = delete;
    CorePlayerTimeshift& operator=(const CorePlayerTimeshift&) = delete;

    // The folder below the cache where buffers live.
    static QString defaultFolder();
    // Deletes buffers left by runs that ended without cleaning up (their
    // process is gone). Any thread; never the GUI's (it walks the disk).
    static void removeStale(const QString& parent = QString());

    // Makes the buffer for the live input and starts receiving it: the
    // receiver owns `live` from then on (and closes it). False, with the
    // reason in *error, when the buffer cannot be made (the folder cannot be
    // written, no stream fits MPEG-TS); `live` stays the caller's then, and
    // nothing is left on disk.
    bool start(AVFormatContext* live, const Limits& limits, QString* error);
    // Stops receiving, closes the live input and deletes the files. The
    // reading context stays valid (reads end) until destruction.
    void stop();

    // Reading: a context over the buffer's bytes, owned by this object.
    // `interrupt` is asked while a read waits at the live edge: 1 ends the
    // read with AVERROR_EXIT (the playback is closing, or a seek waits).
    AVIOContext* readContext(std::function<int()> interrupt);

    // The buffer's live input stream index for a stream of the buffer
    // (what a demuxer of the buffer reads as AVStream::id), -1 when none.
    static int liveIndexForId(int id) { return id >= kFirstPid ? id - kFirstPid : -1; }

    struct Span {
        double start = 0; // the oldest second held, in the buffer's timeline
        double live = 0;  // the newest
        bool receiving = false;
        bool lost = false; // the receiver stopped because the input failed
        QString error;     // why, when lost
    };
    Span span() const;
    // The newest key frame at or before `seconds` (the oldest one held when
    // seconds is before it): its byte offset and time. False while nothing
    // is held.
    bool keyFrameAt(double seconds, int64_t* offset, double* at) const;
    // The newest key frame held.
    bool newestKeyFrame(int64_t* offset, double* at) const;

    // Bytes and segment files on disk now, and the folder (for tests and
    // the log).
    int64_t bytesOnDisk() const;
    int segmentCount() const;
    QString folder() const { return m_folder; }

    // Called on the receiver thread with every packet read from the live
    // input, before it goes into the buffer (the recording takes it there).
    std::function<void(const AVPacket*, AVFormatContext*)> onPacket;
    // Called on the receiver thread when it stops because the input failed.
    std::function<void(const QString&)> onLost;
    // Called on the receiver thread, once, when the disk ran full and the
    // oldest part was dropped to make room: the seconds still held.
    std::function<void(double)> onDiskFull;

private:
    static constexpr int kFirstPid = 0x100;
    struct KeyFrame {
        double at;
        int64_t offset;
    };
    struct Segment {
        int number = 0;
        int64_t begin = 0; // absolute offset of its first byte
        int64_t size = 0;
        double first = NAN;
        double last = NAN;
        std::vector<KeyFrame> keys;
    };

    void receive();
    bool writePacket(AVPacket* packet);
    void openSegment();
    void trim();
    bool dropOldestForSpace();
    void finish(const QString& error);
    QString segmentPath(int number) const;
    static int writeBytes(void* opaque, uint8_t* data, int size);
    static int readBytes(void* opaque, uint8_t* data, int size);
    static int64_t seekBytes(void* opaque, int64_t offset, int whence);
    void removeFolder();

    // Receiver thread only (and start()).
    AVFormatContext* m_live = nullptr;
    AVFormatContext* m_output = nullptr;
    std::vector<int> m_map;          // live stream index -> output stream, -1: left out
    std::vector<int64_t> m_lastDts;  // per output stream, in its time base
    int m_mainStream = -1;           // live index whose times are noted
    bool m_mainIsVideo = false;
    int64_t m_shiftUs = 0;           // added after the input's clock jumped back
    double m_lastNoted = NAN;
    bool m_started = false;          // the first key frame came
    int m_writeFd = -1;
    int m_writeErrno = 0; // why the last write failed
    bool m_diskFullSaid = false;
    int m_nextNumber = 0;
    double m_segmentSeconds = 4;
    int64_t m_segmentBytes = 8 * 1024 * 1024;
    Limits m_limits;
    QThread* m_thread = nullptr;
    std::atomic<bool> m_stopping{false};
    std::atomic<int64_t> m_readDeadline{0};
    static int liveInterrupt(void* opaque);

    // Shared: under m_mutex.
    mutable QMutex m_mutex;
    QWaitCondition m_grown;
    std::deque<Segment> m_segments;
    int64_t m_end = 0;
    bool m_receiving = false;
    bool m_lost = false;
    QString m_error;

    // Reader thread only.
    AVIOContext* m_readContext = nullptr;
    std::function<int()> m_interrupt;
    int64_t m_readPos = 0;
    int m_readFd = -1;
    int m_readNumber = -1;

    QString m_folder;
};

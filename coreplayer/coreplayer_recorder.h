#pragma once

#include "coreplayer_ffmpeg.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <atomic>

// Writes the packets the reader reads into a file as they come, without
// decoding them: MPEG-TS inputs into MPEG-TS, everything else into Matroska.
// Used by the reader thread only; seconds() may be read from any thread.
class CorePlayerRecorder
{
public:
    CorePlayerRecorder() = default;
    ~CorePlayerRecorder();
    CorePlayerRecorder(const CorePlayerRecorder&) = delete;
    CorePlayerRecorder& operator=(const CorePlayerRecorder&) = delete;

    // The file suffix for a recording of this input: "ts" or "mkv".
    static QString suffixFor(const AVFormatContext* input);
    // "<folder>/<baseName>.<suffix>", with " (2)", " (3)"… before the suffix
    // when the name is taken.
    static QString freePath(const QString& folder, const QString& baseName, const QString& suffix);
    // The name of a recording of `title` begun at `start`: the title made
    // fit for a file name, then the local date and time. A title that is an
    // address (it may hold an account) is not used.
    static QString baseName(const QString& title, const QDateTime& start);

    // Creates the file for the given streams of the input (the others are
    // not recorded). False, with the reason in *error, when it cannot be
    // written; nothing is left behind then.
    bool start(const QString& path, const AVFormatContext* input, const QVector<int>& streams, QString* error);
    // Writes a copy of one packet that was read. The picture starts at its
    // first key frame, the sound with it. False when writing failed (a full
    // disk, say): the file is closed, and the reason is in *error.
    bool write(const AVPacket* packet, const AVFormatContext* input, QString* error);
    // Finishes the file properly (its index, the last packets). False when
    // the ending could not be written.
    bool stop(QString* error = nullptr);

    bool active() const { return m_output != nullptr; }
    QString path() const { return m_path; }
    // Seconds of the input written so far.
    double seconds() const { return m_writtenUs.load() / 1e6; }

private:
    struct Track {
        int output = -1;
        int64_t lastDts = AV_NOPTS_VALUE; // in the output stream's time base
        int64_t lastDuration = 0;
    };

    void close();

    AVFormatContext* m_output = nullptr;
    QString m_path;
    QVector<Track> m_tracks; // by input stream index
    int m_videoInput = -1;
    bool m_started = false;
    int64_t m_waitSinceUs = AV_NOPTS_VALUE;
    // The input time (microseconds) that becomes 0 in the file, and the
    // shift applied after the input's clock jumped (a seek, a wrap).
    int64_t m_originUs = AV_NOPTS_VALUE;
    int64_t m_shiftUs = 0;
    int64_t m_lastUs = AV_NOPTS_VALUE;
    std::atomic<int64_t> m_writtenUs{0};
};

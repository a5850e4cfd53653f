/*
 * Remuxes a live input into numbered MPEG-TS files and serves them back as one byte stream
 * addressed by absolute offset. On the receiver thread a packet goes from receive() through
 * writePacket() and the muxer to writeBytes(), which appends it to the newest segment and moves
 * m_end on. The reader pulls the same bytes through readBytes(), starting from offsets that
 * writePacket() noted as good places to begin. The two sides meet in the segment list, m_end and
 * m_receiving, all under m_mutex, and m_grown wakes a reader waiting for data. start() must
 * succeed before there is anything to read, and stop() joins the receiver before it frees what
 * that thread uses.
 */
#include "coreplayer_timeshift.h"

#include "coreplayer_address.h"
#include "logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kIoBufferSize = 64 * 1024;
// A live read that brings nothing for this long means the input is lost
// (HLS excepted: it waits inside a read for the next segment).
constexpr int64_t kStallLimitUs = 4 * 1000000;
// A read error that persists this long (and is not the end) ends receiving.
constexpr int64_t kErrorLimitUs = 3 * 1000000;
// Without pictures, points to seek to are noted this far apart.
constexpr double kSoundPointSeconds = 0.5;
// How far back the input's clock must jump to count as a restart (a loop of
// the sender, a new programme) rather than a packet out of order.
constexpr int64_t kJumpBackUs = 1000000;

// Numbers the buffers of this process, so that two of them alive at once get different folders,
// such as 4711-1 and 4711-2.
std::atomic<int> g_bufferCount{0};

QString tsText(const char* text)
{
    return QCoreApplication::translate("CorePlayerTimeshift", text);
}

QString errorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return QString::fromUtf8(text);
}

// Decides which live streams are copied. An attached picture counts as video but is a single
// still, so as main stream it would bring no further key frames to cut or seek at.
bool keepable(const AVStream* st)
{
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
    case AVMEDIA_TYPE_AUDIO:
        return true;
    case AVMEDIA_TYPE_SUBTITLE:
        // What an MPEG-TS carries; text subtitles of other containers do not
        // come back out of one.
        return st->codecpar->codec_id == AV_CODEC_ID_DVB_SUBTITLE
            || st->codecpar->codec_id == AV_CODEC_ID_DVB_TELETEXT;
    default:
        return false;
    }
}

} // namespace

CorePlayerTimeshift::CorePlayerTimeshift() = default;

// stop() comes first because it ends the receiver. The reading context is freed only here, and
// through its own buffer pointer, since FFmpeg may have replaced the buffer it was given.
CorePlayerTimeshift::~CorePlayerTimeshift()
{
    stop();
    if (m_readFd >= 0)
        ::close(m_readFd);
    if (m_readContext) {
        av_freep(&m_readContext->buffer);
        avio_context_free(&m_readContext);
    }
}

QString CorePlayerTimeshift::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/timeshift");
}

void CorePlayerTimeshift::removeStale(const QString& parent)
{
    const QDir folder(parent.isEmpty() ? defaultFolder() : parent);
    const QStringList buffers = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : buffers) {
        // "<process id>-<number>": a buffer of a process still running stays.
        bool ok = false;
        const qint64 pid = name.section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        // Signal 0 sends nothing and only tests whether the process exists. Only ESRCH proves it
        // gone; a failure such as EPERM means it runs under another user, so its buffer stays.
        if (ok && pid > 0 && (pid == qint64(::getpid()) || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH))
            continue;
        qCDebug(lcEngine) << "timeshift: removing a buffer left behind:" << name;
        QDir(folder.filePath(name)).removeRecursively();
    }
}

QString CorePlayerTimeshift::segmentPath(int number) const
{
    // Padded to six digits: segment 7 becomes 000007.ts.
    return m_folder + QStringLiteral("/%1.ts").arg(number, 6, 10, QLatin1Char('0'));
}

bool CorePlayerTimeshift::start(AVFormatContext* live, const Limits& limits, QString* error)
{
    // Everything is built on the caller's thread, and the receiver starts as the last step. Until
    // m_live is set, `live` is only read, so each failure before that can hand it back unchanged.
    m_limits = limits;
    // A segment is a tenth of the buffer (a few seconds or megabytes), so
    // dropping the oldest whole never takes much more than is needed.
    m_segmentSeconds = std::clamp(limits.seconds / 10, 1.0, 10.0);
    // With limits of 60 s and 100 MiB a segment aims at 6 s or 10 MiB, whichever is reached first.
    // The default 3600 s and 4096 MiB run into the upper clamps, 10 s and 64 MiB.
    m_segmentBytes = std::clamp<int64_t>(limits.bytes / 10, 64 * 1024, 64 * 1024 * 1024);
    const QString parent = limits.folder.isEmpty() ? defaultFolder() : limits.folder;
    m_folder = parent + QStringLiteral("/%1-%2").arg(::getpid()).arg(++g_bufferCount);
    // Undoes whatever has been built so far, so it can be called at any step: each resource is
    // checked before it is released. The segment list is emptied too, because openSegment() may
    // already have added an entry.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        if (m_output) {
            if (m_output->pb) {
                av_freep(&m_output->pb->buffer);
                avio_context_free(&m_output->pb);
            }
            avformat_free_context(m_output);
            m_output = nullptr;
        }
        if (m_writeFd >= 0) {
            ::close(m_writeFd);
            m_writeFd = -1;
        }
        removeFolder();
        QMutexLocker locker(&m_mutex);
        m_segments.clear();
        m_end = 0;
        return false;
    };
    if (!QDir().mkpath(m_folder))
        return fail(tsText(QT_TRANSLATE_NOOP("CorePlayerTimeshift", "The folder %1 cannot be made")).arg(m_folder));

    if (avformat_alloc_output_context2(&m_output, nullptr, "mpegts", nullptr) < 0 || !m_output)
        return fail(errorText(AVERROR(ENOMEM)));
    // Streams that are not kept stay at -1, which makes writePacket() pass over their packets.
    m_map.assign(live->nb_streams, -1);
    for (unsigned i = 0; i < live->nb_streams; ++i) {
        const AVStream* in = live->streams[i];
        if (!keepable(in))
            continue;
        AVStream* out = avformat_new_stream(m_output, nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
            return fail(errorText(AVERROR(ENOMEM)));
        // The tag belongs to the input's container; zero lets the MPEG-TS muxer choose its own.
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        // The stream's number in the buffer tells the live stream it is.
        out->id = kFirstPid + int(i);
        av_dict_copy(&out->metadata, in->metadata, 0);
        out->disposition = in->disposition;
        m_map[i] = out->index;
        const bool video = in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        // The first video stream wins, and the first audio stream serves only while no video has
        // been found. With audio 0, video 1 and video 2, the choice goes to 0, then 1, and stays
        // there.
        if (m_mainStream < 0 || (video && !m_mainIsVideo)) {
            if (video || in->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                m_mainStream = int(i);
                m_mainIsVideo = video;
            }
        }
    }
    if (m_mainStream < 0)
        return fail(tsText(QT_TRANSLATE_NOOP("CorePlayerTimeshift", "No stream of the channel can be kept")));
    // These hold microseconds with m_shiftUs already added, as writePacket() stores them, not
    // ticks of the stream's time base.
    m_lastDts.assign(m_output->nb_streams, AV_NOPTS_VALUE);

    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    // Write-only and without a seek callback: the muxer can only append, which is what keeps the
    // absolute offsets valid.
    m_output->pb = buffer ? avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, writeBytes, nullptr) : nullptr;
    if (!m_output->pb) {
        av_free(buffer);
        return fail(errorText(AVERROR(ENOMEM)));
    }
    // The timestamps stay the input's (the reader seeks by them), and the
    // tables go before every key frame so a read can start at any.
    m_output->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "mpegts_copyts", "1", 0);
    av_dict_set(&options, "mpegts_flags", "+pat_pmt_at_frames", 0);
    // A packet read back at the live edge must not wait for the next one of
    // its stream: a picture whose length is written is complete when its
    // last byte is (without, the demuxer waits for the next picture's
    // start), and sound is not gathered into larger units first.
    av_dict_set(&options, "omit_video_pes_length", "0", 0);
    av_dict_set(&options, "pes_payload_size", "0", 0);
    // Must come before the header is written, because writeBytes() needs an open file and a last
    // entry in m_segments to count the bytes in.
    openSegment();
    if (m_writeFd < 0) {
        av_dict_free(&options);
        return fail(tsText(QT_TRANSLATE_NOOP("CorePlayerTimeshift", "The timeshift buffer cannot be written: %1"))
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    const int written = avformat_write_header(m_output, &options);
    av_dict_free(&options);
    if (written < 0)
        return fail(errorText(written));

    m_live = live;
    m_live->interrupt_callback.callback = liveInterrupt;
    m_live->interrupt_callback.opaque = this;
    {
        QMutexLocker locker(&m_mutex);
        // Set before the thread starts; otherwise a read that comes early would find no data and
        // no receiver, and report the end of the stream.
        m_receiving = true;
    }
    m_thread = QThread::create([this] { receive(); });
    m_thread->setObjectName(QStringLiteral("CorePlayerTimeshift"));
    m_thread->start();
    qCDebug(lcEngine) << "timeshift: buffering into" << m_folder << "for" << limits.seconds << "s," << limits.bytes
                      << "bytes at most";
    return true;
}

void CorePlayerTimeshift::stop()
{
    // Makes liveInterrupt() break off a read that is blocking, so the wait below is short. Nothing
    // sets the flag back, so one object serves one buffer.
    m_stopping = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    if (m_output) {
        bool receiving;
        {
            QMutexLocker locker(&m_mutex);
            receiving = m_receiving;
        }
        // A receiver told to stop leaves its loop without calling finish(), so that is done here,
        // while the output and the file are still open for the trailer. If the input failed
        // earlier, finish() has already run and its error text is kept.
        if (receiving)
            finish(QString());
        av_freep(&m_output->pb->buffer);
        avio_context_free(&m_output->pb);
        avformat_free_context(m_output);
        m_output = nullptr;
    }
    if (m_writeFd >= 0) {
        ::close(m_writeFd);
        m_writeFd = -1;
    }
    if (m_live)
        avformat_close_input(&m_live);
    {
        QMutexLocker locker(&m_mutex);
        m_receiving = false;
        // A reader waiting at the live edge wakes up, sees m_receiving false and ends its read.
        m_grown.wakeAll();
    }
    if (!m_folder.isEmpty())
        removeFolder();
}

void CorePlayerTimeshift::removeFolder()
{
    if (!m_folder.isEmpty() && QDir(m_folder).exists())
        QDir(m_folder).removeRecursively();
}

// FFmpeg asks this repeatedly during blocking calls on the live input, and a result of 1 aborts
// the call. A deadline of 0 means no time limit.
int CorePlayerTimeshift::liveInterrupt(void* opaque)
{
    auto* self = static_cast<CorePlayerTimeshift*>(opaque);
    if (self->m_stopping)
        return 1;
    const int64_t deadline = self->m_readDeadline;
    return deadline && av_gettime_relative() > deadline;
}

void CorePlayerTimeshift::receive()
{
    const bool watchStalls = CorePlayerAddress::isNetwork(m_live->url ? m_live->url : "")
        && std::strcmp(m_live->iformat->name, "hls") != 0;
    AVPacket* packet = av_packet_alloc();
    int64_t failingSince = AV_NOPTS_VALUE;
    QString lost;
    while (packet && !m_stopping) {
        if (watchStalls)
            m_readDeadline = av_gettime_relative() + kStallLimitUs;
        const int ret = av_read_frame(m_live, packet);
        // Taken before the deadline is cleared. It counts only when the read also failed: a packet
        // that arrives late is still used.
        const bool stalled = m_readDeadline && av_gettime_relative() > m_readDeadline;
        m_readDeadline = 0;
        if (m_stopping)
            break;
        // No data yet is not an error: it neither starts nor resets the error clock.
        if (ret == AVERROR(EAGAIN)) {
            QThread::msleep(10);
            continue;
        }
        if (ret < 0) {
            if (stalled) {
                lost = tsText(QT_TRANSLATE_NOOP("CorePlayerTimeshift", "The stream sent nothing for %1 s"))
                           .arg(kStallLimitUs / 1000000);
                break;
            }
            if (ret == AVERROR_EOF || (m_live->pb && avio_feof(m_live->pb))) {
                lost = tsText(QT_TRANSLATE_NOOP("CorePlayerTimeshift", "The stream ended"));
                break;
            }
            const int64_t now = av_gettime_relative();
            // The clock starts at the first error in a row, and a good packet clears it. Errors
            // are therefore retried about every 10 ms until they have lasted more than 3 s.
            if (failingSince == AV_NOPTS_VALUE)
                failingSince = now;
            if (now - failingSince > kErrorLimitUs) {
                lost = errorText(ret);
                break;
            }
            QThread::msleep(10);
            continue;
        }
        failingSince = AV_NOPTS_VALUE;
        // Has to run before writePacket(), which changes the packet's timestamps and stream index
        // to those of the buffer.
        if (onPacket)
            onPacket(packet, m_live);
        const bool written = writePacket(packet);
        av_packet_unref(packet);
        if (!written) {
            lost = tsText(QT_TRANSLATE_NOOP("CorePlayerTimeshift", "The timeshift buffer cannot be written: %1"))
                       .arg(QString::fromLocal8Bit(std::strerror(m_writeErrno ? m_writeErrno : EIO)));
            break;
        }
    }
    av_packet_free(&packet);
    // On a requested stop neither finish() nor onLost runs here; stop() does the finishing once
    // this thread has ended.
    if (!m_stopping) {
        qCDebug(lcEngine) << "timeshift: receiving ended:" << lost;
        finish(lost);
        if (onLost)
            onLost(lost);
    }
}

// Returns false only when the buffer can no longer be written, which ends receiving. A packet that
// is left out on purpose returns true.
bool CorePlayerTimeshift::writePacket(AVPacket* packet)
{
    const int index = packet->stream_index;
    if (index < 0 || index >= int(m_map.size()) || m_map[index] < 0)
        return true;
    const AVStream* in = m_live->streams[index];
    AVStream* out = m_output->streams[m_map[index]];
    const bool main = index == m_mainStream;
    const bool key = packet->flags & AV_PKT_FLAG_KEY;
    // With video, packets of the other streams are also left out until the main stream's first key
    // frame. With sound only, the first kept packet starts the buffer.
    if (!m_started) {
        // The buffer starts where a picture can.
        if (m_mainIsVideo && !(main && key))
            return true;
        m_started = true;
    }
    if (packet->dts == AV_NOPTS_VALUE)
        packet->dts = packet->pts;
    if (packet->dts == AV_NOPTS_VALUE)
        return true;
    // (The muxer wants both from the start.)
    if (packet->pts == AV_NOPTS_VALUE)
        packet->pts = packet->dts;
    int64_t& last = m_lastDts[out->index];
    // Evaluated anew at each use, so it reflects changes made to m_shiftUs in between.
    auto dtsUs = [&] { return av_rescale_q(packet->dts, in->time_base, AV_TIME_BASE_Q) + m_shiftUs; };
    // If the first time is -500000 us, the shift becomes 500000 and the packet lands at 0. The
    // shift is shared by all streams, which keeps them in step with each other.
    if (last == AV_NOPTS_VALUE && m_shiftUs == 0 && dtsUs() < 0)
        m_shiftUs = -dtsUs(); // the muxer takes no negative times
    if (last != AV_NOPTS_VALUE && dtsUs() <= last) {
        // With last at 10000000, a packet at 9990000 is dropped, and so is one with an equal time.
        // One at 2000000 is 8000000 behind, so the shift grows by 8040000 and the packet lands at
        // 10040000, 40 ms after the last.
        if (last - dtsUs() < kJumpBackUs)
            return true; // out of order: left out
        // The input's clock went back: the buffer's goes on from where it was.
        m_shiftUs += last - dtsUs() + 40000;
    }
    last = dtsUs();
    const int64_t shift = av_rescale_q(m_shiftUs, AV_TIME_BASE_Q, in->time_base);
    packet->dts += shift;
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += shift;
    // Writing the header may have changed the output's time base, so it can differ from the
    // input's even though start() copied it.
    av_packet_rescale_ts(packet, in->time_base, out->time_base);
    packet->stream_index = out->index;
    packet->pos = -1;
    const double at = av_q2d(out->time_base) * double(packet->pts);

    // For video each key frame is a point to seek to. For sound, after a point at 10.0 s a packet
    // at 10.4 s is passed over and one at 10.5 s is noted.
    if (main && (m_mainIsVideo ? key : (std::isnan(m_lastNoted) || at - m_lastNoted >= kSoundPointSeconds))) {
        // What was muxed so far lies before this point.
        avio_flush(m_output->pb);
        // A segment is closed only in front of a noted point and only if it holds one already, so
        // each later file starts where playback can. The lock is released before openSegment(),
        // which takes the same mutex.
        bool next = false;
        {
            QMutexLocker locker(&m_mutex);
            const Segment& current = m_segments.back();
            next = !current.keys.empty()
                && (at - current.first >= m_segmentSeconds || current.size >= m_segmentBytes);
        }
        if (next) {
            openSegment();
            if (m_writeFd < 0)
                return false;
        }
        QMutexLocker locker(&m_mutex);
        Segment& current = m_segments.back();
        // After the flush, m_end is exactly where this packet's bytes will begin. If a segment was
        // just opened, it is also that segment's begin.
        current.keys.push_back({at, m_end});
        if (std::isnan(current.first))
            current.first = at;
        m_lastNoted = at;
    }
    // The packet goes to the muxer without an interleaving queue and is flushed at once, so a
    // reader at the live edge gets it without waiting for a full I/O buffer.
    const int ret = av_write_frame(m_output, packet);
    avio_flush(m_output->pb);
    // A failed write stays recorded in the context and ends the buffer. Any other muxer error
    // costs just this packet.
    if (m_output->pb->error < 0)
        return false;
    if (ret < 0)
        qCDebug(lcEngine) << "timeshift: packet left out:" << errorText(ret);
    if (main) {
        {
            QMutexLocker locker(&m_mutex);
            Segment& current = m_segments.back();
            // Presentation times can step back between frames in decoding order: after 5.12 s a
            // frame at 5.04 s leaves the end at 5.12.
            if (!std::isnan(current.first))
                current.last = std::isnan(current.last) ? at : std::max(current.last, at);
        }
        trim();
    }
    return true;
}

// Call without m_mutex held. A failure shows as a negative m_writeFd with the reason in
// m_writeErrno; the entry is added to the list either way, so callers must check the descriptor.
void CorePlayerTimeshift::openSegment()
{
    if (m_writeFd >= 0)
        ::close(m_writeFd);
    const int number = m_nextNumber++;
    m_writeFd = ::open(QFile::encodeName(segmentPath(number)).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                       0600);
    if (m_writeFd < 0)
        m_writeErrno = errno;
    QMutexLocker locker(&m_mutex);
    Segment segment;
    segment.number = number;
    // Starts where the previous segment ends, so the segments cover the byte range without gaps.
    segment.begin = m_end;
    m_segments.push_back(segment);
}

void CorePlayerTimeshift::trim()
{
    std::vector<int> dropped;
    {
        QMutexLocker locker(&m_mutex);
        const double newest = m_segments.back().last;
        // The newest segment is never dropped, as it is being written. A time that is still NAN
        // makes the comparison false, so such a segment can go only by size.
        while (m_segments.size() > 1
               && (m_end - m_segments.front().begin > m_limits.bytes
                   || newest - m_segments.front().first > m_limits.seconds)) {
            dropped.push_back(m_segments.front().number);
            m_segments.pop_front();
        }
    }
    // (A reader still in a dropped file keeps it open until it moves on.)
    for (int number : dropped)
        QFile::remove(segmentPath(number));
}

// Runs inside a write that failed for lack of space, so m_mutex must be free on entry. Returns
// false when only the segment being written is left, and the write then fails.
bool CorePlayerTimeshift::dropOldestForSpace()
{
    int number = -1;
    double held = 0;
    {
        QMutexLocker locker(&m_mutex);
        if (m_segments.size() < 2)
            return false;
        number = m_segments.front().number;
        m_segments.pop_front();
        const double oldest = m_segments.front().first;
        const double newest = m_segments.back().last;
        if (!std::isnan(oldest) && !std::isnan(newest))
            held = newest - oldest;
    }
    // (The space of a file a paused reader still has open comes back only
    // when it moves on; the next full write then drops the next file.)
    QFile::remove(segmentPath(number));
    qCDebug(lcEngine) << "timeshift: the disk is full, dropped the oldest part; held" << held << "s";
    if (!m_diskFullSaid) {
        m_diskFullSaid = true;
        if (onDiskFull)
            onDiskFull(held);
    }
    return true;
}

void CorePlayerTimeshift::finish(const QString& error)
{
    // The trailer passes through writeBytes(), which locks m_mutex, so it has to be written before
    // the lock is taken here. It is skipped if nothing was started or the output has already
    // failed.
    if (m_output && m_output->pb && m_output->pb->error >= 0 && m_started)
        av_write_trailer(m_output);
    m_started = false;
    QMutexLocker locker(&m_mutex);
    m_receiving = false;
    // An empty text means an ordinary stop, not a lost input.
    m_lost = !error.isEmpty();
    m_error = error;
    m_grown.wakeAll();
}

int CorePlayerTimeshift::writeBytes(void* opaque, uint8_t* data, int size)
{
    auto* self = static_cast<CorePlayerTimeshift*>(opaque);
    int done = 0;
    // A write may take only part of the data; the loop goes on from there, also after an
    // interruption or once room has been made.
    while (done < size) {
        const ssize_t n = ::write(self->m_writeFd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A full disk costs the oldest part, as the size limit would,
            // and the channel plays on; only a disk that cannot take even
            // the segment being written ends the buffer.
            if ((errno == ENOSPC || errno == EDQUOT) && self->dropOldestForSpace())
                continue;
            self->m_writeErrno = errno;
            return AVERROR(errno);
        }
        done += int(n);
    }
    QMutexLocker locker(&self->m_mutex);
    // The counters move only when the whole block is in the file, so the reader is never sent to
    // bytes that are not there yet.
    self->m_end += size;
    self->m_segments.back().size += size;
    self->m_grown.wakeAll();
    return size;
}

AVIOContext* CorePlayerTimeshift::readContext(std::function<int()> interrupt)
{
    // Later calls get the same context, and the interrupt function they pass is ignored.
    if (m_readContext)
        return m_readContext;
    m_interrupt = std::move(interrupt);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer)
        return nullptr;
    m_readContext = avio_alloc_context(buffer, kIoBufferSize, 0, this, readBytes, nullptr, seekBytes);
    if (!m_readContext)
        av_free(buffer);
    return m_readContext;
}

int CorePlayerTimeshift::readBytes(void* opaque, uint8_t* data, int size)
{
    auto* self = static_cast<CorePlayerTimeshift*>(opaque);
    for (;;) {
        int number = -1;
        int64_t inFile = 0;
        int64_t available = 0;
        {
            QMutexLocker locker(&self->m_mutex);
            const auto& segments = self->m_segments;
            // The part it was in was dropped: on from the oldest held.
            if (!segments.empty() && self->m_readPos < segments.front().begin)
                self->m_readPos = segments.front().begin;
            if (!segments.empty() && self->m_readPos < self->m_end) {
                // Searched from the newest, where a reader close to live finds its place at once.
                // With segments beginning at 0 and 1000, the second 800 bytes long, position 1200
                // gives offset 200 in the second file with 600 bytes available.
                for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
                    if (it->begin <= self->m_readPos) {
                        number = it->number;
                        inFile = self->m_readPos - it->begin;
                        available = it->begin + it->size - self->m_readPos;
                        break;
                    }
                }
            } else if (!self->m_receiving) {
                // The end is reported only once receiving is over and all bytes held have been
                // read.
                return AVERROR_EOF;
            } else {
                // At the live edge: wait for more, not for ever.
                if (self->m_interrupt && self->m_interrupt())
                    return AVERROR_EXIT;
                // Waiting releases m_mutex so the receiver can append. The 20 ms limit makes sure
                // the interrupt function is asked again even if nothing arrives. That function is
                // called with m_mutex held, so it must not call span() or other methods that lock
                // it.
                self->m_grown.wait(&self->m_mutex, 20);
                continue;
            }
        }
        if (number < 0 || available <= 0)
            return AVERROR(EIO);
        // The file stays open between reads of the same segment, and an open descriptor keeps its
        // data readable after trim() has deleted the name.
        if (number != self->m_readNumber) {
            if (self->m_readFd >= 0)
                ::close(self->m_readFd);
            self->m_readFd =
                ::open(QFile::encodeName(self->segmentPath(number)).constData(), O_RDONLY | O_CLOEXEC);
            self->m_readNumber = self->m_readFd >= 0 ? number : -1;
            if (self->m_readFd < 0) {
                // Dropped just now: the next look finds the oldest held.
                QMutexLocker locker(&self->m_mutex);
                if (!self->m_segments.empty() && self->m_segments.front().number > number)
                    continue;
                return AVERROR(errno ? errno : EIO);
            }
        }
        // Reads at an explicit offset, so a seek needs no work on the descriptor. The read stops
        // at the segment's end, and the next call goes on in the next file.
        const ssize_t n = ::pread(self->m_readFd, data, size_t(std::min<int64_t>(size, available)), inFile);
        if (n < 0)
            return AVERROR(errno);
        if (n == 0)
            return AVERROR(EIO);
        self->m_readPos += n;
        return int(n);
    }
}

// Only moves m_readPos; the matching file is opened by the next read. A target in a part already
// dropped is accepted, and readBytes() then moves it to the oldest byte held.
int64_t CorePlayerTimeshift::seekBytes(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CorePlayerTimeshift*>(opaque);
    QMutexLocker locker(&self->m_mutex);
    // The size is the count of bytes ever written, dropped ones included, because offsets are
    // absolute. It grows while the input is received.
    if (whence & AVSEEK_SIZE)
        return self->m_end;
    int64_t target = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        target = self->m_readPos + offset;
        break;
    case SEEK_END:
        target = self->m_end + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    self->m_readPos = target;
    return target;
}

CorePlayerTimeshift::Span CorePlayerTimeshift::span() const
{
    QMutexLocker locker(&m_mutex);
    Span span;
    span.receiving = m_receiving;
    span.lost = m_lost;
    span.error = m_error;
    // Segments without a noted time are skipped, such as one just opened whose first point is not
    // recorded yet. If no segment has one, start and live stay 0.
    for (const Segment& segment : m_segments) {
        if (!std::isnan(segment.first)) {
            span.start = segment.first;
            break;
        }
    }
    for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it) {
        if (!std::isnan(it->last)) {
            span.live = it->last;
            break;
        }
    }
    return span;
}

bool CorePlayerTimeshift::keyFrameAt(double seconds, int64_t* offset, double* at) const
{
    QMutexLocker locker(&m_mutex);
    // The first held, then each one up to the time asked for.
    const KeyFrame* found = nullptr;
    for (const Segment& segment : m_segments) {
        for (const KeyFrame& key : segment.keys) {
            // Relies on the points being in ascending time. With points at 0, 2 and 4 s, asking
            // for 3 gives 2, asking for 9 gives 4, and asking for -1 gives the first. The pointer
            // leads into m_segments, so its values are copied out before the lock is released.
            if (found && key.at > seconds)
                goto done;
            found = &key;
        }
    }
done:
    if (!found)
        return false;
    *offset = found->offset;
    *at = found->at;
    return true;
}

bool CorePlayerTimeshift::newestKeyFrame(int64_t* offset, double* at) const
{
    QMutexLocker locker(&m_mutex);
    // The newest segment may have no point yet, so the search goes back to one that has.
    for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it) {
        if (!it->keys.empty()) {
            *offset = it->keys.back().offset;
            *at = it->keys.back().at;
            return true;
        }
    }
    return false;
}

int64_t CorePlayerTimeshift::bytesOnDisk() const
{
    QMutexLocker locker(&m_mutex);
    // Segments adjoin, so this difference equals the sum of their sizes.
    return m_segments.empty() ? 0 : m_end - m_segments.front().begin;
}

int CorePlayerTimeshift::segmentCount() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_segments.size());
}

/*
 * Plays one medium at a time and answers questions about it. open() sets up the shared state, then
 * starts the reader and the video thread; close() takes them down in the opposite order, and
 * m_readyFlag marks the time between. Most queries and commands take m_mutex only if it is free,
 * and give a default or do nothing when it is busy or no medium is open. Seeks go to the shared
 * state, while stream changes are requests that the reader serves and that are known by a ticket.
 * Several handlers drop signals that arrive late from an ended playback.
 */
#include "coreplayer.h"

#include "coreplayer_address.h"
#include "coreplayer_renderer.h"
#include "coreplayer_renderer_raster.h"
#include "logging.h"

#include <QDebug>
#include <QHash>
#include <QLocale>
#include <QResizeEvent>

#include <cmath>
#include <limits>

namespace {

// The change of level of one volume step.
constexpr double kVolumeStepDb = 0.75;

// Holds the lock only if it was free: status queries never wait.
class TryLocker
{
public:
    // Construction succeeds whether or not the lock was free, so a caller must check locked()
    // before it touches what the mutex guards.
    explicit TryLocker(QMutex& mutex)
        : m_mutex(mutex)
        , m_locked(mutex.tryLock())
    {
    }
    ~TryLocker()
    {
        // Unlocking a mutex that this object did not lock is undefined behaviour and could break
        // into another holder's work.
        if (m_locked)
            m_mutex.unlock();
    }
    // A copy would unlock the same mutex a second time.
    TryLocker(const TryLocker&) = delete;
    TryLocker& operator=(const TryLocker&) = delete;
    bool locked() const { return m_locked; }

private:
    QMutex& m_mutex;
    bool m_locked;
};

CorePlayerPictureOutput::Kind g_defaultOutput = CorePlayerPictureOutput::Kind::OpenGL;

CorePlayerPictureOutput* makeOutput(CorePlayerPictureOutput::Kind kind, QWidget* parent)
{
    // Every kind other than Raster gets the OpenGL renderer.
    if (kind == CorePlayerPictureOutput::Kind::Raster)
        return new CorePlayerRasterRenderer(parent);
    return new CorePlayerRenderer(parent);
}

} // namespace

void CorePlayer::setDefaultOutput(OutputKind output)
{
    // Changes only what defaultOutput() returns from now on: a player that exists keeps the output
    // it was built with.
    g_defaultOutput = output;
}

CorePlayer::OutputKind CorePlayer::defaultOutput()
{
    return g_defaultOutput;
}

// Builds the picture output with this widget as its parent and wires up the signals of the
// workers. No thread of a playback is started before open().
CorePlayer::CorePlayer(QWidget* parent, OutputKind output)
    : QWidget(parent)
    , m_renderer(makeOutput(output, this))
    , m_demux(this)
    , m_audioPlay(new CorePlayerAudioPlay)
    , m_videoPlay(this)
    , m_state(this)
{
    setObjectName(QStringLiteral("CorePlayer"));
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    avformat_network_init();
    // The signal belongs to the concrete renderer classes, so the widget is cast to find which of
    // the two makeOutput() built.
    if (auto* gl = qobject_cast<CorePlayerRenderer*>(m_renderer->widget()))
        connect(gl, &CorePlayerRenderer::pictureOnScreen, this, &CorePlayer::pictureOnScreen);
    else if (auto* raster = qobject_cast<CorePlayerRasterRenderer*>(m_renderer->widget()))
        connect(raster, &CorePlayerRasterRenderer::pictureOnScreen, this, &CorePlayer::pictureOnScreen);
    connect(&m_demux, &CorePlayerDemuxThread::playFinished, this, &CorePlayer::on_playFinished);
    // changeStreams() refuses every request until this has run. The address is compared so that a
    // late report about an earlier medium does not mark the current one as ready.
    connect(&m_demux, &CorePlayerDemuxThread::opened, this, [this](const QString& url) {
        if (m_readyFlag && url == m_url) {
            m_streamsReady = true;
            Q_EMIT tracksChanged();
        }
    });
    // Connected after the handler above: slots run in the order of their connection, so
    // m_streamsReady is already set when a listener hears opened and, say, selects a track at
    // once.
    connect(&m_demux, &CorePlayerDemuxThread::opened, this, &CorePlayer::opened);
    connect(&m_demux, &CorePlayerDemuxThread::recordingStarted, this, &CorePlayer::recordingStarted);
    connect(&m_demux, &CorePlayerDemuxThread::recordingStopped, this, &CorePlayer::recordingStopped);
    connect(&m_demux, &CorePlayerDemuxThread::recordingFailed, this, &CorePlayer::recordingFailed);
    connect(&m_demux, &CorePlayerDemuxThread::openFailed, this, &CorePlayer::openFailed);
    // This signal carries no address to compare, so m_readyFlag alone decides whether it is passed
    // on.
    connect(&m_demux, &CorePlayerDemuxThread::timeshiftMoved, this, [this](double seconds) {
        if (m_readyFlag)
            Q_EMIT timeshiftMoved(seconds);
    });
    connect(&m_demux, &CorePlayerDemuxThread::timeshiftDiskFull, this, [this](double held) {
        if (m_readyFlag)
            Q_EMIT timeshiftDiskFull(held);
    });
    connect(&m_demux, &CorePlayerDemuxThread::timeshiftUnavailable, this,
            [this](const QString& url, const QString& error) {
                if (m_readyFlag && url == m_url)
                    Q_EMIT timeshiftUnavailable(url, error);
            });
    connect(&m_demux, &CorePlayerDemuxThread::playFailed, this, [this](const QString& url, const QString& error) {
        // One that arrives after a close belongs to a playback that is gone.
        if (m_readyFlag && url == m_url)
            Q_EMIT playFailed(url, error);
    });
    connect(m_audioPlay, &CorePlayerAudioPlay::defaultAudioOutputDeviceChanged, this,
            &CorePlayer::on_defaultAudioOutputDeviceChanged);
    connect(&m_state, &CorePlayerState::subtitleFileLoaded, this,
            [this](const QString& path, bool chosen, quint64 playback) {
                // The playback number ties a load to the medium it was asked for: a file that
                // finishes loading under another number is dropped, even if the same address was
                // opened again.
                if (!m_readyFlag || !m_state.video_state || playback != m_state.textSubtitles().playback())
                    return;
                // A file marked as chosen must be visible, so it also turns subtitles back on if
                // they were switched off.
                if (chosen)
                    m_state.options().subtitle_disable = 0;
                // Shown at once, also while paused.
                m_state.video_state->force_refresh = 1;
                Q_EMIT subtitleFileLoaded(path);
            });
    connect(&m_state, &CorePlayerState::subtitleFileFailed, this,
            [this](const QString& path, const QString& error, quint64 playback) {
                if (playback == m_state.textSubtitles().playback())
                    Q_EMIT subtitleFileFailed(path, error);
            });
    connect(&m_state, &CorePlayerState::streamChangesDone, this, [this](qint64 ticket) {
        // Tickets below m_firstTicket were given out before the current open() and belong to an
        // earlier playback.
        if (m_readyFlag && ticket >= m_firstTicket) {
            Q_EMIT streamsChanged(ticket);
            Q_EMIT tracksChanged();
        }
    });
}

CorePlayer::~CorePlayer()
{
    // Whoever listens may be half gone already.
    blockSignals(true);
    // The playback has to stop while m_audioPlay still exists. The state's pointer to it is
    // cleared before the object is deleted, so that it never points to freed memory.
    close();
    m_state.audio_play = nullptr;
    delete m_audioPlay;
}

void CorePlayer::resizeEvent(QResizeEvent* event)
{
    // The picture widget is sized by hand to cover this one.
    m_renderer->widget()->resize(event->size());
    QWidget::resizeEvent(event);
}

// Returns 0 once the reader and the video thread are started, and -1 when the player is busy, has
// a medium open already or fails to start them. The caller must close() the old medium first. The
// input itself is opened by the reader, so a bad address is reported later by openFailed, not by
// the result here.
int CorePlayer::open(const QString& url, int64_t startSeconds, double lengthSeconds)
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "open url: " << CorePlayerAddress::masked(url);
    // Does not wait: an open() that meets a close() or another holder of the lock gives up at
    // once.
    if (!m_mutex.tryLock()) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "coreplayer is busy.";
        return -1;
    }
    if (m_readyFlag) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "coreplayer is busy.";
        m_mutex.unlock();
        return -1;
    }
    m_url = url;
    // Zero, negative, infinite and NaN lengths all become 0, which stands for "no length given" in
    // the rest of the class.
    m_length = std::isfinite(lengthSeconds) && lengthSeconds > 0 ? lengthSeconds : 0;
    m_streamsReady = false;
    // Read before the new playback can ask for any change, so each of its tickets is at or above
    // this number.
    m_firstTicket = m_state.next_stream_change_ticket();
    m_state.audio_play = m_audioPlay;
    if (m_state.open(url.toUtf8().constData()) < 0) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "failed to open.";
        m_mutex.unlock();
        return -1;
    }
    m_renderer->releaseTexturesLater();
    // Counted from the input's start, which the reader learns when it opens
    // it (an MPEG-TS may start at 1000 s): it makes the exact seek then.
    if (startSeconds > 0)
        m_state.options().start_time = startSeconds * 1000000;
    // Options are written after m_state.open() and before m_demux.open(), so the reader finds them
    // in place when it starts.
    m_state.options().timeshift_seconds = m_timeshiftSeconds;
    m_state.options().timeshift_bytes = m_timeshiftBytes;
    m_state.options().timeshift_folder = m_timeshiftFolder;
    m_demux.setState(&m_state);
    if (m_demux.open() < 0) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "failed start demuxer";
        m_state.close();
        m_mutex.unlock();
        return -1;
    }
    m_videoPlay.setRenderer(m_renderer);
    m_videoPlay.setState(&m_state);
    if (m_videoPlay.open() < 0) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "failed playVideoThread.open() : " << CorePlayerAddress::masked(url);
        // The reader is running by now, so it is stopped before the state it works on is closed.
        m_renderer->releaseTexturesLater();
        m_demux.close();
        m_state.close();
        m_mutex.unlock();
        return -1;
    }
    qCDebug(lcEngine) << Q_FUNC_INFO << "opened: " << CorePlayerAddress::masked(url);
    // Set last, still under the lock: until here the queries answer as if nothing were open.
    m_readyFlag = true;
    m_mutex.unlock();
    return 0;
}

// Waits for the lock, unlike open(). A second call finds m_readyFlag false and returns without a
// signal, so closing twice does no harm.
void CorePlayer::close()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "close playing ...";
    QMutexLocker locker(&m_mutex);
    if (!m_readyFlag) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "ignore the close request.";
        return;
    }
    // Cleared before the threads are stopped, so that what they still report on their way out is
    // ignored by the handlers that check it.
    m_readyFlag = false;
    m_streamsReady = false;
    // No event is served until the close is done (no thread of the
    // playback waits for this one): a play request that comes meanwhile
    // is handled after it, not in the middle of it.
    qCDebug(lcEngine) << Q_FUNC_INFO << "stop video play thread ...";
    // The video thread goes first, then the reader, and the state last, because both of them work
    // on it.
    m_videoPlay.close();
    qCDebug(lcEngine) << Q_FUNC_INFO << "stop video play thread done.";
    m_renderer->releaseTexturesLater();
    m_demux.close();
    m_state.close();
    m_url.clear();
    m_length = 0;
    qCDebug(lcEngine) << Q_FUNC_INFO << "closing done.";
    // The mutex is released before the signal: a listener that asks for tracks() or calls open()
    // from its slot would otherwise find the player busy.
    locker.unlock();
    Q_EMIT tracksChanged();
}

void CorePlayer::on_playFinished(QString url)
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "playing finished: " << CorePlayerAddress::masked(url);
    // One that arrives after a close belongs to a playback that is gone.
    if (!m_readyFlag || url != m_url)
        return;
    Q_EMIT playFinished(url);
}

// The playback when the lock is held and a medium is open, else null.
#define OPEN_MEDIUM(lock) ((lock).locked() && m_readyFlag ? m_state.video_state : nullptr)

// False means the lock was busy and out is untouched, so the caller can keep its last values. True
// with out.open false means that nothing is open.
bool CorePlayer::status(Status& out)
{
    TryLocker lock(m_mutex);
    if (!lock.locked())
        return false;
    out = Status();
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return true;
    const StreamInfo info = CorePlayerState::stream_info(is);
    out.open = true;
    out.paused = is->paused;
    out.video = info.video_stream >= 0;
    out.position = CorePlayerState::current_position(is);
    // The clock runs on the input's own time. With a start time of 1000 s, a clock of 1012.5 s is
    // shown as 12.5 s.
    if (info.start_time != AV_NOPTS_VALUE)
        out.position -= info.start_time / 1000000.0;
    // The clock is NaN until it has been set, and it can lie before the start time; both count as
    // the beginning.
    if (std::isnan(out.position) || out.position < 0)
        out.position = 0;
    // A length given to open() wins over what the input reports. With neither, the duration keeps
    // the default of Status.
    if (m_length > 0)
        out.duration = m_length;
    else if (info.duration != AV_NOPTS_VALUE)
        out.duration = info.duration / 1000000.0;
    return true;
}

bool CorePlayer::isPaused()
{
    // A busy lock and a closed player both read as paused.
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    return is ? bool(is->paused) : true;
}

// Fills out with the buffered span and the position in it, all on the input's clock, without
// taking off the start time. Returns false, with out untouched, when the lock is busy or there is
// no buffer to show.
bool CorePlayer::timeshift(Timeshift& out)
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    CorePlayerTimeshift::Span span;
    // An archive's programme may arrive like a live stream and be buffered
    // as one, but there is no live edge to be behind: it has its length.
    if (!is || m_length > 0 || !m_demux.timeshiftSpan(&span))
        return false;
    out = Timeshift();
    out.start = span.start;
    // Keeps live at or after start, which std::clamp below requires of its bounds; with the bounds
    // reversed its behaviour is undefined.
    out.live = std::max(span.live, span.start);
    out.lost = span.lost;
    const double position = CorePlayerState::current_position(is);
    // With no clock yet, the position is taken to be the live edge.
    out.position = std::isnan(position) ? out.live : std::clamp(position, out.start, out.live);
    return true;
}

void CorePlayer::seekToLive()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    double at = 0;
    // Goes to the newest key frame and not to the very edge, since decoding can only start cleanly
    // at a key frame. Without such a frame nothing happens.
    if (is && m_demux.timeshiftNewestKeyFrame(&at))
        m_state.stream_seek(is, int64_t(at * 1000000), 0, 0);
}

// All three values are 0 when the lock is busy or nothing is open. An input without a known
// duration sets only the position, and ratio and duration stay 0.
void CorePlayer::getPlayPosition(double& ratio, double& duration, double& position)
{
    ratio = duration = position = 0;
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return;
    const StreamInfo info = CorePlayerState::stream_info(is);
    position = CorePlayerState::current_position(is);
    if (info.start_time != AV_NOPTS_VALUE)
        position -= info.start_time / 1000000.0;
    if (m_length > 0) {
        // Before the first picture the clock may still read as nothing.
        if (std::isnan(position))
            position = 0;
        duration = m_length;
    } else if (info.duration == AV_NOPTS_VALUE) {
        // Still opening, or a live stream: no duration, and no share of one.
        return;
    } else {
        duration = info.duration / 1000000.0;
    }
    // The 0.01 on both sides avoids a division by zero for a zero duration and hardly moves other
    // values: 30 s of 120 s gives 30.01 / 120.01, about 0.2501. A position past the end is held at
    // 1.
    ratio = qBound(0.0, (position + 0.01) / (duration + 0.01), 1.0);
}

// Whole seconds from the start of the input, rounded down: 12.9 gives 12. There are two special
// results: -1 when the lock is busy or nothing is open, and the smallest 32-bit integer while the
// master clock is not set.
int64_t CorePlayer::currentPosition()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return -1;
    double clock = CorePlayerClock::get_master_clock(is);
    if (std::isnan(clock))
        return std::numeric_limits<int32_t>::min();
    const StreamInfo info = CorePlayerState::stream_info(is);
    if (info.start_time != AV_NOPTS_VALUE)
        clock -= info.start_time / 1000000.0;
    return int32_t(std::max(0.0, clock));
}

void CorePlayer::getMediaSize(int& width, int& height)
{
    width = height = 0;
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return;
    const StreamInfo info = CorePlayerState::stream_info(is);
    if (info.video_stream < 0)
        return;
    width = info.video_width;
    height = info.video_height;
}

QString CorePlayer::getSize()
{
    // An empty string stands for a busy lock, no medium and no video stream alike.
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return QString();
    const StreamInfo info = CorePlayerState::stream_info(is);
    if (info.video_stream < 0)
        return QString();
    return QStringLiteral("%1 x %2").arg(info.video_width).arg(info.video_height);
}

bool CorePlayer::isHardwareDecoding()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    return is && CorePlayerState::hardware_decoding(is);
}

int CorePlayer::currentAudioIndex()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    // -1 also comes back when the lock is busy, so it does not prove that no audio stream is
    // selected.
    return is ? CorePlayerState::stream_info(is).audio_stream : -1;
}

int CorePlayer::currentVideoIndex()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    return is ? CorePlayerState::stream_info(is).video_stream : -1;
}

int CorePlayer::currentSubtitleIndex()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    return is ? CorePlayerState::stream_info(is).subtitle_stream : -1;
}

QString CorePlayer::currentAudioLang()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    return is ? CorePlayerState::stream_info(is).audio_language : QStringLiteral("n/a");
}

QString CorePlayer::currentSubtitleLang()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    return is ? CorePlayerState::stream_info(is).subtitle_language : QStringLiteral("n/a");
}

int CorePlayer::currentChapterIndex()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    // An input without chapters gives -1, the same as no medium.
    if (!is || CorePlayerState::stream_info(is).chapter_starts.isEmpty())
        return -1;
    return CorePlayerState::current_chapter(is);
}

int CorePlayer::getVolume()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    // A busy lock gives 0 too, which a caller cannot tell from a volume of 0.
    return is ? int(is->audio_volume) : 0;
}

int CorePlayer::getAudioStereoChannels()
{
    // Waits for the lock instead of giving up, so it can block for as long as an open() or close()
    // takes. It needs no open medium.
    QMutexLocker locker(&m_mutex);
    return m_audioPlay->format().channelCount();
}

// The argument is written only when the toggle happened, so the caller must give it a value
// beforehand.
void CorePlayer::togglePause(bool& paused)
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return;
    paused = CorePlayerState::user_toggle_pause(is);
}

void CorePlayer::seek(int64_t seconds, int64_t rel, int by_bytes)
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return;
    // The target is in microseconds on the input's clock: 30 s into an input that starts at 1000 s
    // becomes 1030000000. The rel argument is not scaled here, so it has to be in microseconds
    // already.
    int64_t target = seconds * 1000000;
    const StreamInfo info = CorePlayerState::stream_info(is);
    if (!by_bytes && info.start_time != AV_NOPTS_VALUE)
        target += info.start_time;
    m_state.stream_seek(is, target, rel, by_bytes);
}

void CorePlayer::seekRelative(double seconds)
{
    TryLocker lock(m_mutex);
    if (OPEN_MEDIUM(lock))
        seekRelativeLocked(seconds);
}

// The caller must hold m_mutex and have checked that a medium is open: video_state is used here
// without a test. Taking the lock again would fail, as seekRelative() already has it.
void CorePlayer::seekRelativeLocked(double seconds)
{
    VideoState* is = m_state.video_state;
    const StreamInfo info = CorePlayerState::stream_info(is);
    if (!info.input_open)
        return;
    double p = CorePlayerState::current_position(is) + seconds;
    const double start = info.start_time != AV_NOPTS_VALUE ? info.start_time / 1000000.0 : 0;
    // Not past the end of the length wanted (the stream may go on).
    if (m_length > 0)
        p = std::min(p, start + m_length);
    // The target is held between the start and the wanted end. With a start of 1000 s, a length of
    // 60 s and a position of 1055 s, a step of +10 s gives 1060 s, not 1065; a step of -90 s gives
    // 1000 s.
    if (info.start_time != AV_NOPTS_VALUE)
        p = std::max(p, start);
    // The offset passed on is the one asked for, even when the target was cut short.
    m_state.stream_seek(is, int64_t(p * 1000000), int64_t(seconds * 1000000), 0);
}

// What the fraction is a share of is chosen in this order: the length given to open(), the
// timeshift buffer, the input's own duration. The first that exists is used, and with none of them
// the call does nothing.
void CorePlayer::seekNormalized(double fraction)
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return;
    const StreamInfo info = CorePlayerState::stream_info(is);
    if (m_length > 0) {
        // A share of the length wanted, counted from the input's own start
        // (a buffered stream keeps the input's clock). A stream that cannot
        // seek stays where it is.
        double target = m_length * qBound(0.0, fraction, 1.0);
        if (info.start_time != AV_NOPTS_VALUE)
            target += info.start_time / 1000000.0;
        m_state.stream_seek(is, int64_t(target * 1000000), 0, 0);
        return;
    }
    CorePlayerTimeshift::Span span;
    if (m_demux.timeshiftSpan(&span)) {
        // A fraction of what the buffer holds.
        const double target = span.start + (span.live - span.start) * qBound(0.0, fraction, 1.0);
        // A buffer from 100 s to 400 s and a fraction of 0.5 give 250 s. The span is already on
        // the input's clock, so no start time is added.
        m_state.stream_seek(is, int64_t(target * 1000000), 0, 0);
        return;
    }
    if (info.duration == AV_NOPTS_VALUE)
        return;
    // A fraction of the duration, counted from the input's own start.
    double target = info.duration / 1000000.0 * fraction;
    // A quarter of 7200 s in an input that starts at 1000 s is 1800 + 1000 = 2800 s.
    if (info.start_time != AV_NOPTS_VALUE)
        target += info.start_time / 1000000.0;
    m_state.stream_seek(is, int64_t(target * 1000000), 0, 0);
}

void CorePlayer::seekChapter(int incr)
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "seek chapter incr=" << incr;
    TryLocker lock(m_mutex);
    if (VideoState* is = OPEN_MEDIUM(lock))
        m_state.seek_chapter(is, incr);
}

// Returns the ticket that streamsChanged carries once the change is done, or 0 when no request was
// made.
qint64 CorePlayer::changeStreams(StreamChange change, int index)
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    // Before the input is reported open there are no streams to choose from, and a reader that no
    // longer runs would never serve the request.
    if (!is || !m_streamsReady || !m_demux.isRunning())
        return 0;
    // The reader makes the change (it owns the input) and goes on from where
    // playback was; nobody waits for it, least of all this (the GUI) thread.
    return m_state.request_stream_change(is, change, index);
}

qint64 CorePlayer::cycleAudioStream()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "cycle audio stream";
    return changeStreams(StreamChange::CycleAudio);
}

qint64 CorePlayer::cycleVideoStream()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "cycle video stream";
    return changeStreams(StreamChange::CycleVideo);
}

qint64 CorePlayer::cycleSubtitleStream()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "cycle subtitle stream"
             << "readyFlag=" << (m_readyFlag ? "true" : "false");
    return changeStreams(StreamChange::CycleSubtitle);
}

// Makes three separate requests and returns the ticket of the last, the subtitle change; the other
// two tickets are not given back.
qint64 CorePlayer::cycleProgramStream()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "cycle program stream";
    cycleVideoStream();
    cycleAudioStream();
    return cycleSubtitleStream();
}

namespace {

// The language a stream's tag names: two-letter codes and the three-letter
// ones of ISO 639-2 (media carry those) of the common languages; others as
// written.
QString languageName(const QString& code)
{
    // Some languages have two three-letter codes, such as "deu" and "ger", and both are listed.
    // Keys are in lower case, which the lookup relies on.
    static const QHash<QString, QString> twoLetter = {
        {"eng", "en"}, {"deu", "de"}, {"ger", "de"}, {"fra", "fr"}, {"fre", "fr"}, {"spa", "es"},
        {"ita", "it"}, {"por", "pt"}, {"nld", "nl"}, {"dut", "nl"}, {"rus", "ru"}, {"ukr", "uk"},
        {"pol", "pl"}, {"ces", "cs"}, {"cze", "cs"}, {"slk", "sk"}, {"slo", "sk"}, {"hun", "hu"},
        {"ron", "ro"}, {"rum", "ro"}, {"bul", "bg"}, {"hrv", "hr"}, {"srp", "sr"}, {"slv", "sl"},
        {"ell", "el"}, {"gre", "el"}, {"tur", "tr"}, {"swe", "sv"}, {"nor", "no"}, {"nob", "nb"},
        {"dan", "da"}, {"fin", "fi"}, {"isl", "is"}, {"ice", "is"}, {"est", "et"}, {"lav", "lv"},
        {"lit", "lt"}, {"cat", "ca"}, {"eus", "eu"}, {"baq", "eu"}, {"glg", "gl"}, {"ara", "ar"},
        {"heb", "he"}, {"fas", "fa"}, {"per", "fa"}, {"hin", "hi"}, {"ben", "bn"}, {"tam", "ta"},
        {"tha", "th"}, {"vie", "vi"}, {"ind", "id"}, {"msa", "ms"}, {"may", "ms"}, {"jpn", "ja"},
        {"kor", "ko"}, {"zho", "zh"}, {"chi", "zh"},
    };
    const QString lower = code.toLower();
    // A code that is not in the table is tried as it is. "GER" becomes "ger", then "de", and ends
    // as "German". For a name QLocale does not know it gives the C locale, and then the code is
    // returned as it was written.
    const QLocale locale(twoLetter.value(lower, lower));
    return locale.language() == QLocale::C ? code : QLocale::languageToString(locale.language());
}

} // namespace

// Joins number, name and format. Index 1, language "ger", title "Commentary", codec "ac3" and
// layout "5.1" give "1 — German (Commentary), ac3 5.1". With no language or title, the dash goes
// before the format: "0 — h264 1920x1080".
QString CorePlayer::Track::label() const
{
    QString text = QString::number(index);
    QString name = language.isEmpty() ? QString() : languageName(language);
    if (!title.isEmpty())
        name = name.isEmpty() ? title : name + QStringLiteral(" (") + title + QLatin1Char(')');
    if (!name.isEmpty())
        text += QStringLiteral(" \u2014 ") + name;
    QString format = codec;
    if (!channelLayout.isEmpty())
        format += QLatin1Char(' ') + channelLayout;
    else if (width > 0 && height > 0)
        format += QStringLiteral(" %1x%2").arg(width).arg(height);
    // Trimmed because an empty codec leaves the layout or size with a leading space.
    if (!format.trimmed().isEmpty())
        text += (name.isEmpty() ? QStringLiteral(" \u2014 ") : QStringLiteral(", ")) + format.trimmed();
    return text;
}

// Lists the streams of one type. The list is empty when the lock is busy, so an empty result does
// not prove that the medium has no such stream.
QVector<CorePlayer::Track> CorePlayer::tracks(AVMediaType type)
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return {};
    // One snapshot gives both the list and the selected indexes, so the current mark fits the
    // tracks listed.
    const StreamInfo info = CorePlayerState::stream_info(is);
    const int current = type == AVMEDIA_TYPE_VIDEO ? info.video_stream
        : type == AVMEDIA_TYPE_AUDIO              ? info.audio_stream
                                                   : info.subtitle_stream;
    QVector<Track> list;
    for (const TrackInfo& stream : info.tracks) {
        if (stream.media_type != type)
            continue;
        Track track;
        track.index = stream.index;
        track.language = stream.language;
        track.title = stream.title;
        track.codec = stream.codec;
        track.channelLayout = stream.channel_layout;
        track.width = stream.width;
        track.height = stream.height;
        track.current = stream.index == current;
        list << track;
    }
    return list;
}

// Only asks for the change: the result is a ticket as in changeStreams(), and 0 for types other
// than video, audio and subtitles.
qint64 CorePlayer::selectTrack(AVMediaType type, int index)
{
    qCDebug(lcEngine) << Q_FUNC_INFO << av_get_media_type_string(type) << index;
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return changeStreams(StreamChange::SelectVideo, index);
    case AVMEDIA_TYPE_AUDIO:
        return changeStreams(StreamChange::SelectAudio, index);
    case AVMEDIA_TYPE_SUBTITLE:
        return changeStreams(StreamChange::SelectSubtitle, index);
    default:
        return 0;
    }
}

// The argument is written only when the switch was turned, so the caller must give it a value
// beforehand.
void CorePlayer::enableDisableSubtitle(bool& enabled)
{
    TryLocker lock(m_mutex);
    if (!OPEN_MEDIUM(lock))
        return;
    // Every kind of subtitle is drawn over the picture by the refresh
    // thread, which reads the switch: nothing is decoded again.
    CorePlayerOptions& options = m_state.options();
    options.subtitle_disable = !options.subtitle_disable;
    enabled = !options.subtitle_disable;
    // Shown at once, also while paused.
    m_state.video_state->force_refresh = 1;
}

// The outcome comes by signal, subtitleFileLoaded or subtitleFileFailed. A busy lock is reported
// as a failure as well.
void CorePlayer::loadSubtitleFile(const QString& path)
{
    qCDebug(lcEngine) << Q_FUNC_INFO << path;
    TryLocker lock(m_mutex);
    if (!OPEN_MEDIUM(lock)) {
        // Told the same way as the other outcomes: later, by signal.
        QMetaObject::invokeMethod(
            this, [this, path] { Q_EMIT subtitleFileFailed(path, QStringLiteral("nothing is playing")); },
            Qt::QueuedConnection);
        return;
    }
    m_state.loadSubtitleFile(path);
}

// Returns false when the lock is busy, nothing is open or the text subtitles refuse. Showing the
// file also turns subtitles on; hiding it leaves that switch as it is.
bool CorePlayer::showSubtitleFile(bool shown)
{
    TryLocker lock(m_mutex);
    if (!OPEN_MEDIUM(lock) || !m_state.textSubtitles().setFileShown(shown))
        return false;
    if (shown)
        m_state.options().subtitle_disable = 0;
    // Shown at once, also while paused.
    m_state.video_state->force_refresh = 1;
    return true;
}

void CorePlayer::toggleVideoAspection()
{
    // The flag remembers which way to go next, so it has to change together with the filter.
    if (m_state.crop43_enabled) {
        m_state.remove_vfilter(QStringLiteral("crop"));
        m_state.crop43_enabled = false;
    } else {
        m_state.crop_video_by_aspection(4.0 / 3.0);
        m_state.crop43_enabled = true;
    }
    // The decoder builds its graph again at the next picture; the pictures
    // already queued went through the old one: seek to here, so the change
    // is seen at once (also while paused).
    seekRelative(0);
}

// Without an open medium the level is not kept, so it has to be set after open().
void CorePlayer::setVolume(int volume)
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return;
    // The level is the share of full amplitude, as the output takes it;
    // only the keys step it in decibels (volumeStep).
    is->audio_volume = qBound(0, volume, 100);
    // Divided by 100.0, not 100: an integer division would turn every level below 100 into
    // silence.
    m_audioPlay->setVolume(is->audio_volume / 100.0);
}

// Works out the next level for a volume key, with steps equal in decibels: 0.75 dB is a factor of
// about 1.09, so 50 goes up to 55 or down to 46.
int CorePlayer::volumeStep(int volume, bool up)
{
    // The logarithm of 0 is not finite; -1000 dB takes its place and comes back as 0 after
    // rounding.
    const double level = volume > 0 ? 20.0 * std::log10(volume / 100.0) : -1000.0;
    int stepped = int(std::lround(100.0 * std::pow(10.0, (level + (up ? kVolumeStepDb : -kVolumeStepDb)) / 20.0)));
    // At low levels the step is lost in rounding: 5 times 1.09 is 5.45, which is 5 again. Moving
    // by 1 instead keeps the key working, and it is also how the volume leaves 0.
    if (stepped == volume)
        stepped = volume + (up ? 1 : -1);
    // Stepping up from 100 gives 109, and stepping down from 0 gives -1; both are brought back
    // into the range.
    return qBound(0, stepped, 100);
}

void CorePlayer::increaseVolume(int)
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return;
    // The argument of this method is not used: the size of the step comes from volumeStep() alone.
    is->audio_volume = volumeStep(is->audio_volume, true);
    m_audioPlay->setVolume(is->audio_volume / 100.0);
}

void CorePlayer::decreaseVolume(int)
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return;
    is->audio_volume = volumeStep(is->audio_volume, false);
    m_audioPlay->setVolume(is->audio_volume / 100.0);
}

void CorePlayer::toggleMute()
{
    TryLocker lock(m_mutex);
    // Only the flag changes; audio_volume keeps its level, so getVolume() still reports it while
    // muted.
    if (VideoState* is = OPEN_MEDIUM(lock))
        is->muted = !is->muted;
}

bool CorePlayer::isMuted()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    return is && is->muted;
}

qint64 CorePlayer::reopenAudio()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "reopen audio stream";
    return changeStreams(StreamChange::ReopenAudio);
}

qint64 CorePlayer::reopenVideo()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "reopen video stream";
    return changeStreams(StreamChange::ReopenVideo);
}

qint64 CorePlayer::toggleAudioStereoChannels()
{
    // Switches the forced channel count between 0 and 2 and then asks for the audio stream to be
    // reopened. The count is changed even when nothing is open and the request returns 0.
    m_audioPlay->setForcedChannelCount(m_audioPlay->forcedChannelCount() == 0 ? 2 : 0);
    return reopenAudio();
}

void CorePlayer::on_defaultAudioOutputDeviceChanged(QString, QString)
{
    // The device names are not used. The ticket is dropped too, as nobody here waits for the
    // change.
    reopenAudio();
}

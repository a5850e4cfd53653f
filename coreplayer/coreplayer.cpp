#include "coreplayer.h"

#include "coreplayer_videodecoder.h"
#include "logging.h"

#include <QDebug>
#include <QResizeEvent>

#include <cmath>
#include <limits>

namespace {

// The change of level of one volume step.
constexpr double kVolumeStepDb = 0.75;
// How long a stream change is waited for before the call returns anyway
// (the reader may be stuck in a slow network read).
constexpr int kStreamChangeWaitMs = 1500;

// Holds the lock only if it was free: status queries never wait.
class TryLocker
{
public:
    explicit TryLocker(QMutex& mutex)
        : m_mutex(mutex)
        , m_locked(mutex.tryLock())
    {
    }
    ~TryLocker()
    {
        if (m_locked)
            m_mutex.unlock();
    }
    TryLocker(const TryLocker&) = delete;
    TryLocker& operator=(const TryLocker&) = delete;
    bool locked() const { return m_locked; }

private:
    QMutex& m_mutex;
    bool m_locked;
};

} // namespace

CorePlayer::CorePlayer(QWidget* parent)
    : QWidget(parent)
    , m_renderer(this)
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
    connect(&m_demux, &CorePlayerDemuxThread::playFinished, this, &CorePlayer::on_playFinished);
    connect(&m_demux, &CorePlayerDemuxThread::opened, this, [this](const QString& url) {
        if (m_readyFlag && url == m_url)
            m_streamsReady = true;
    });
    connect(&m_demux, &CorePlayerDemuxThread::opened, this, &CorePlayer::opened);
    connect(&m_demux, &CorePlayerDemuxThread::openFailed, this, &CorePlayer::openFailed);
    connect(&m_demux, &CorePlayerDemuxThread::playFailed, this, [this](const QString& url, const QString& error) {
        // One that arrives after a close belongs to a playback that is gone.
        if (m_readyFlag && url == m_url)
            Q_EMIT playFailed(url, error);
    });
    connect(m_audioPlay, &CorePlayerAudioPlay::defaultAudioOutputDeviceChanged, this,
            &CorePlayer::on_defaultAudioOutputDeviceChanged);
}

CorePlayer::~CorePlayer()
{
    close();
    m_state.audio_play = nullptr;
    delete m_audioPlay;
}

void CorePlayer::resizeEvent(QResizeEvent* event)
{
    m_renderer.resize(event->size());
    QWidget::resizeEvent(event);
}

int CorePlayer::open(const QString& url, int64_t startSeconds)
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "open url: " << url;
    if (!m_mutex.tryLock()) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "coreplayer is busy.";
        return -1;
    }
    if (m_readyFlag || m_closing) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "coreplayer is busy.";
        m_mutex.unlock();
        return -1;
    }
    m_url = url;
    m_streamsReady = false;
    m_state.audio_play = m_audioPlay;
    if (m_state.open(url.toUtf8().constData()) < 0) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "failed to open.";
        m_mutex.unlock();
        return -1;
    }
    m_renderer.releaseTexturesLater();
    if (startSeconds > 0)
        CorePlayerState::stream_seek(m_state.video_state, startSeconds * 1000000, 0, 0);
    m_demux.setState(&m_state);
    if (m_demux.open() < 0) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "failed start demuxer";
        m_state.close();
        m_mutex.unlock();
        return -1;
    }
    m_videoPlay.setRenderer(&m_renderer);
    m_videoPlay.setState(&m_state);
    if (m_videoPlay.open() < 0) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "failed playVideoThread.open() : " << url;
        m_renderer.releaseTexturesLater();
        m_demux.close();
        m_state.close();
        m_mutex.unlock();
        return -1;
    }
    qCDebug(lcEngine) << Q_FUNC_INFO << "opened: " << url;
    m_readyFlag = true;
    m_mutex.unlock();
    return 0;
}

void CorePlayer::close()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "close playing ...";
    QMutexLocker locker(&m_mutex);
    if (!m_readyFlag || m_closing) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "ignore the close request.";
        return;
    }
    m_readyFlag = false;
    m_streamsReady = false;
    m_closing = true;
    // Stopping the threads serves GUI events (their blocking requests run
    // here); an event handler that asks for the lock must not wait for us,
    // so the lock is let go meanwhile. Queries see "not open" (readyFlag).
    locker.unlock();
    qCDebug(lcEngine) << Q_FUNC_INFO << "stop video play thread ...";
    m_videoPlay.close();
    qCDebug(lcEngine) << Q_FUNC_INFO << "stop video play thread done.";
    m_renderer.releaseTexturesLater();
    m_demux.close();
    locker.relock();
    m_state.close();
    m_url.clear();
    m_closing = false;
    qCDebug(lcEngine) << Q_FUNC_INFO << "closing done.";
}

void CorePlayer::on_playFinished(QString url)
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "playing finished: " << url;
    // One that arrives after a close belongs to a playback that is gone.
    if (!m_readyFlag || url != m_url)
        return;
    Q_EMIT playFinished(url);
}

// The playback when the lock is held and a medium is open, else null.
#define OPEN_MEDIUM(lock) ((lock).locked() && m_readyFlag ? m_state.video_state : nullptr)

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
    if (info.start_time != AV_NOPTS_VALUE)
        out.position -= info.start_time / 1000000.0;
    if (std::isnan(out.position) || out.position < 0)
        out.position = 0;
    if (info.duration != AV_NOPTS_VALUE)
        out.duration = info.duration / 1000000.0;
    return true;
}

bool CorePlayer::isPaused()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    return is ? bool(is->paused) : true;
}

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
    // Still opening, or a live stream: no duration, and no share of one.
    if (info.duration == AV_NOPTS_VALUE)
        return;
    duration = info.duration / 1000000.0;
    ratio = qBound(0.0, (position + 0.01) / (duration + 0.01), 1.0);
}

int64_t CorePlayer::currentPosition()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return -1;
    const double clock = CorePlayerClock::get_master_clock(is);
    if (std::isnan(clock))
        return std::numeric_limits<int32_t>::min();
    return int32_t(clock);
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
    if (!is || CorePlayerState::stream_info(is).chapter_starts.isEmpty())
        return -1;
    return CorePlayerState::current_chapter(is);
}

int CorePlayer::getVolume()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    return is ? int(is->audio_volume) : 0;
}

int CorePlayer::getAudioStereoChannels()
{
    QMutexLocker locker(&m_mutex);
    return m_audioPlay->format().channelCount();
}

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
    if (VideoState* is = OPEN_MEDIUM(lock))
        m_state.stream_seek(is, seconds * 1000000, rel, by_bytes);
}

void CorePlayer::seekRelative(double seconds)
{
    TryLocker lock(m_mutex);
    if (OPEN_MEDIUM(lock))
        seekRelativeLocked(seconds);
}

void CorePlayer::seekRelativeLocked(double seconds)
{
    VideoState* is = m_state.video_state;
    const StreamInfo info = CorePlayerState::stream_info(is);
    if (!info.input_open)
        return;
    double p = CorePlayerState::current_position(is) + seconds;
    if (info.start_time != AV_NOPTS_VALUE)
        p = std::max(p, info.start_time / 1000000.0);
    m_state.stream_seek(is, int64_t(p * 1000000), int64_t(seconds * 1000000), 0);
}

void CorePlayer::seekNormalized(double fraction)
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return;
    const StreamInfo info = CorePlayerState::stream_info(is);
    if (info.duration == AV_NOPTS_VALUE)
        return;
    // A fraction of the duration, counted from the input's own start.
    double target = info.duration / 1000000.0 * fraction;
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

void CorePlayer::changeStreams(StreamChange change)
{
    // Not waiting for the lock: an open in progress serves events (a key, a
    // device change) while it holds it.
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is || !m_streamsReady || !m_demux.isRunning())
        return;
    // The reader makes the change (it owns the input) and goes on from where
    // playback was. Waited for a moment, so what is asked next (the new
    // stream's language) already tells of the new stream.
    if (!CorePlayerState::request_stream_change(is, change, kStreamChangeWaitMs))
        qCDebug(lcEngine) << Q_FUNC_INFO << "stream change still pending";
}

void CorePlayer::cycleAudioStream()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "cycle audio stream";
    changeStreams(StreamChange::CycleAudio);
}

void CorePlayer::cycleVideoStream()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "cycle video stream";
    changeStreams(StreamChange::CycleVideo);
}

void CorePlayer::cycleSubtitleStream()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "cycle subtitle stream"
             << "readyFlag=" << (m_readyFlag ? "true" : "false");
    changeStreams(StreamChange::CycleSubtitle);
}

void CorePlayer::cycleProgramStream()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "cycle program stream";
    cycleVideoStream();
    cycleAudioStream();
    cycleSubtitleStream();
}

void CorePlayer::enableDisableSubtitle(bool& enabled)
{
    bool drawnByFilter = false;
    {
        TryLocker lock(m_mutex);
        if (!OPEN_MEDIUM(lock))
            return;
        CorePlayerOptions& options = m_state.options();
        QMutexLocker filters(&options.vfilters_mutex);
        options.subtitle_disable = !options.subtitle_disable;
        enabled = !options.subtitle_disable;
        for (int i = 0; i < options.nb_vfilters; ++i)
            drawnByFilter = drawnByFilter || CorePlayerVideoDecoder::is_subtitle_chain(options.vfilters_list[i]);
        // Shown at once, also while paused.
        m_state.video_state->force_refresh = 1;
    }
    // Text drawn by the filters goes with a new filter graph: seek to here.
    if (drawnByFilter)
        seekRelative(0);
}

void CorePlayer::toggleVideoAspection()
{
    if (m_state.crop43_enabled) {
        m_state.remove_vfilter(QStringLiteral("crop"));
        m_state.crop43_enabled = false;
    } else {
        m_state.crop_video_by_aspection(4.0 / 3.0);
        m_state.crop43_enabled = true;
    }
    // The filter graph is rebuilt at the next generation: seek to here.
    seekRelative(0);
}

void CorePlayer::setVolume(int volume)
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return;
    // The level is the share of full amplitude, as the output takes it;
    // only the keys step it in decibels (volumeStep).
    is->audio_volume = qBound(0, volume, 100);
    m_audioPlay->setVolume(is->audio_volume / 100.0);
}

int CorePlayer::volumeStep(int volume, bool up)
{
    const double level = volume > 0 ? 20.0 * std::log10(volume / 100.0) : -1000.0;
    int stepped = int(std::lround(100.0 * std::pow(10.0, (level + (up ? kVolumeStepDb : -kVolumeStepDb)) / 20.0)));
    if (stepped == volume)
        stepped = volume + (up ? 1 : -1);
    return qBound(0, stepped, 100);
}

void CorePlayer::increaseVolume(int)
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    if (!is)
        return;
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
    if (VideoState* is = OPEN_MEDIUM(lock))
        is->muted = !is->muted;
}

bool CorePlayer::isMuted()
{
    TryLocker lock(m_mutex);
    VideoState* is = OPEN_MEDIUM(lock);
    return is && is->muted;
}

void CorePlayer::reopenAudio()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "reopen audio stream";
    changeStreams(StreamChange::ReopenAudio);
}

void CorePlayer::reopenVideo()
{
    qCDebug(lcEngine) << Q_FUNC_INFO << "reopen video stream";
    changeStreams(StreamChange::ReopenVideo);
}

void CorePlayer::toggleAudioStereoChannels()
{
    m_audioPlay->setForcedChannelCount(m_audioPlay->forcedChannelCount() == 0 ? 2 : 0);
    reopenAudio();
}

void CorePlayer::on_defaultAudioOutputDeviceChanged(QString, QString)
{
    reopenAudio();
}

/*
 * Polls the player five times a second and turns the differences between two looks into signals.
 * check() stores the new state before it emits, so a slot that asks back sees the new state.
 */
#include "playbackmonitor.h"

#include <cmath>

namespace {
constexpr int kIntervalMs = 200;
// A position further than this from where playing on would have taken it
// counts as a jump.
constexpr double kJumpSeconds = 1.0;
} // namespace

PlaybackMonitor::PlaybackMonitor(CorePlayer* player, QObject* parent)
    : QObject(parent)
    , m_player(player)
{
    connect(&m_timer, &QTimer::timeout, this, &PlaybackMonitor::check);
    m_timer.start(kIntervalMs);
    m_sinceCheck.start();
}

QString PlaybackMonitor::playbackStatus() const
{
    if (!m_status.open)
        return QStringLiteral("Stopped");
    return m_status.paused ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

void PlaybackMonitor::check()
{
    CorePlayer::Status now;
    // Busy (opening, closing, seeking): look again next time.
    if (!m_player->status(now))
        return;
    // Restarted only after a look that succeeded: skipped ticks count towards the time, as
    // m_status is that old too.
    const qint64 sinceLastCheck = m_sinceCheck.restart();
    const CorePlayer::Status before = m_status;
    const QString statusBefore = playbackStatus();
    m_status = now;
    if (now.open != before.open || now.video != before.video
        || std::fabs(now.duration - before.duration) > 0.001)
        Q_EMIT mediumChanged();
    if (playbackStatus() != statusBefore)
        Q_EMIT playbackStatusChanged(playbackStatus());
    if (now.open && before.open) {
        // Playing at 10.0 s and looked at 200 ms later, 10.2 is expected: 10.9 passes, 40 is a
        // jump.
        const double expected = before.position + (before.paused ? 0.0 : sinceLastCheck / 1000.0);
        if (std::fabs(now.position - expected) > kJumpSeconds)
            Q_EMIT positionJumped(now.position);
    }
}

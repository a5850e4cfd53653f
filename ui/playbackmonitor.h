#pragma once

#include "coreplayer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Watches the player for the desktop's sake (media widgets, screen saver):
// looks at it a few times a second and tells when playing, pausing or
// stopping changed.
class PlaybackMonitor : public QObject
{
    Q_OBJECT

public:
    explicit PlaybackMonitor(CorePlayer* player, QObject* parent = nullptr);

    // "Playing", "Paused" or "Stopped".
    QString playbackStatus() const;
    // A picture is moving on screen: playing and not sound only.
    bool videoPlaying() const { return m_status.open && !m_status.paused && m_status.video; }
    const CorePlayer::Status& status() const { return m_status; }
    // Looks at the player now (after a command, not to wait for the timer).
    void check();

Q_SIGNALS:
    void playbackStatusChanged(const QString& status);
    // The open medium, its duration or whether it has a picture changed.
    void mediumChanged();
    // The position moved other than by playing on (a seek), in seconds.
    void positionJumped(double position);

private:
    CorePlayer* m_player;
    QTimer m_timer;
    CorePlayer::Status m_status;
    // Since the last look (a monotonic clock: a change of the wall clock
    // is no seek).
    QElapsedTimer m_sinceCheck;
};

#pragma once

#include "coreplayer_audioplay.h"
#include "coreplayer_demuxthread.h"
#include "coreplayer_state.h"

#include <QObject>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

// The engine wired the way the player wires it: state, sound output and
// demux thread. Pictures and subtitles are taken as soon as they are
// queued (nothing draws them here), so a medium with video plays at the
// pace of its sound; while paused none are taken.
class TestEngine : public QObject
{
    Q_OBJECT

public:
    TestEngine();
    ~TestEngine() override;

    CorePlayerState state;
    CorePlayerAudioPlay* audio = nullptr;
    CorePlayerDemuxThread demux;

    // Opens url; beforeStart runs after the options were reset, before the
    // demux thread starts (to set loop, autoexit and the like).
    int open(const QString& url, const std::function<void(CorePlayerOptions&)>& beforeStart = {});
    void close();
    VideoState* is() const { return state.video_state; }

    // Waits for the signal or for the demux thread to end, up to limitMs.
    bool waitForFinished(int limitMs);
    // Asks for a stream change and waits until the reader has made it, up
    // to limitMs.
    bool changeStreams(StreamChange change, int limitMs, int index = -1);

    QStringList finished;   // playFinished urls
    QStringList failures;   // openFailed errors
    QStringList playFailures; // playFailed errors
    // Frames that were still queued when playFinished came.
    int framesLeftAtFinish = -1;
    // Pictures taken since the engine was made.
    std::atomic<qint64> picturesTaken{0};

private:
    void takePictures();

    QThread* m_pictureTaker = nullptr;
    std::atomic<bool> m_taking{false};
};

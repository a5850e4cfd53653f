#pragma once

#include "coreplayer_serverlatency.h"
#include "coreplayer_soundoutput.h"
#include "coreplayer_videostate.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>

class QAudioOutput;
class CorePlayerAudioPlayIO;

// The system audio output: picks the device from the user's settings,
// negotiates the PCM format, plays the pump's samples in a thread of its
// own, applies the volume and follows changes of the default device.
class CorePlayerAudioPlay : public QObject, public CorePlayerSoundOutput
{
    Q_OBJECT

public:
    CorePlayerAudioPlay();
    ~CorePlayerAudioPlay() override;

    void setState(VideoState* state) override { m_state = state; }

    // Chooses the device and format for a stream of the wanted format and
    // fills target with what the pump must deliver. 0, or -1 when no usable
    // output exists. Runs in the caller's thread, with the output stopped.
    int setupAudioOutputDevice(int64_t wantedChannelLayout, int wantedSampleFormat,
                               int wantedChannelCount, int wantedSampleRate,
                               AudioParams* target) override;
    int heldBytes() const override { return playableBufferSize(format()); }

    void startAudioPlay() override;
    // Returns once the output has stopped pulling from the pump.
    void stopAudioPlay() override;
    // The level (0..1) from now on: it holds across stream opens, devices
    // and media. Until the first call the configured initial volume holds.
    void setVolume(double volume);

    int forcedChannelCount() const { return m_forcedChannelCount; }
    void setForcedChannelCount(int count) { m_forcedChannelCount = count; }
    QString preferredDevice() const;
    // Until the next setup, which reads the device from the user settings.
    void setPreferredDevice(const QString& name);
    // The negotiated format (the setup writes it in the stream-opening thread).
    QAudioFormat format() const;

    // A buffer size the output plays with: whole periods, about 80 ms.
    static int playableBufferSize(const QAudioFormat& format);

Q_SIGNALS:
    void startStartAudioPlay();
    void startStopAudioPlay();
    void startSetVolume(double volume);
    void defaultAudioOutputDeviceChanged(QString oldName, QString newName);

private Q_SLOTS:
    void doStartAudioPlay();
    void doStopAudioPlay();
    void doSetVolume(double volume);
    void audioOutputChangeMonitorTimerStart();
    // In the output's thread, which owns the timer.
    void stopDeviceMonitor();

private:
    VideoState* m_state = nullptr;
    QThread m_audioThread;
    int m_sampleRate = 0;
    int m_channelCount = 0;
    int m_sampleType = 0;
    int m_sampleSize = 0;
    int m_sampleFormat = AV_SAMPLE_FMT_S16;
    // Set by the player and the setup, read by the device monitor in the
    // audio thread.
    mutable QMutex m_preferredDeviceLock;
    QString m_audioPlayPreferredDevice = QStringLiteral("default");
    std::atomic<int> m_forcedChannelCount{2};
    std::atomic<int> m_volume{-1};
    // The setup writes these, the audio thread and the player read them.
    mutable QMutex m_formatLock;
    QAudioFormat m_format;
    QAudioDeviceInfo m_deviceInfo;
    QAudioOutput* m_output = nullptr;
    CorePlayerAudioPlayIO* m_io = nullptr;
    // Used by the audio thread only.
    CorePlayerServerLatency m_serverLatency;
    QString m_lastDefaultDevice;
    QTimer* m_deviceMonitorTimer = nullptr;
};

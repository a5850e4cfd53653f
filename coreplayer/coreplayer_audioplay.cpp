/*
 * Plays the pump's samples through QAudioOutput in a thread of its own. The setup runs in the
 * caller's thread, chooses device and format and stores them under a lock; the start signal then
 * makes the audio thread build the pull device and the output from them. Starting and volume
 * changes are queued, while stopping blocks until the output is gone. The volume is kept as a
 * percentage that outlives the output, and a timer in the audio thread watches for a new default
 * device.
 */
#include "coreplayer_audioplay.h"

#include "configfile.h"
#include "coreplayer_audioplay_io.h"
#include "coreplayer_tsan.h"
#include "logging.h"

#include <QAudioOutput>
#include <QDebug>

#include <cmath>

namespace {

// Without a configuration the result is an empty string, which the helpers below read as unset or
// switched off.
QString setting(const char* key)
{
    ConfigFile* config = ConfigFile::instance();
    return config ? config->value(QString::fromLatin1(key)) : QString();
}

bool isUnset(const QString& value)
{
    return value.isEmpty() || value == QLatin1String("default");
}

// A setting that switches something on: present and not 0.
bool isEnabled(const char* key)
{
    // The value has to be a number: toInt gives 0 for a word such as "true", which therefore
    // counts as off.
    const QString value = setting(key);
    return !value.isEmpty() && value.toInt() != 0;
}

// The period Qt's PulseAudio output writes in.
constexpr int kPeriodMicroseconds = 20000;
constexpr int kBufferPeriods = 4;

} // namespace

// The object moves into the thread it owns, so its slots run there while its public methods run in
// the caller's thread.
CorePlayerAudioPlay::CorePlayerAudioPlay()
{
    setObjectName(QStringLiteral("CorePlayerAudioPlay"));
    m_audioThread.setObjectName(QStringLiteral("CorePlayerAudioThread"));

    // As a child of this object the timer moves along with it into the audio thread.
    m_deviceMonitorTimer = new QTimer(this);
    m_deviceMonitorTimer->setInterval(1000);
    connect(m_deviceMonitorTimer, &QTimer::timeout, this,
            &CorePlayerAudioPlay::audioOutputChangeMonitorTimerStart, Qt::QueuedConnection);

    moveToThread(&m_audioThread);
    m_audioThread.start();
    connect(this, &CorePlayerAudioPlay::startStartAudioPlay, this,
            &CorePlayerAudioPlay::doStartAudioPlay, Qt::QueuedConnection);
    // The engine frees the pump's conversion state right after a stop: the
    // caller waits until the output no longer pulls.
    connect(this, &CorePlayerAudioPlay::startStopAudioPlay, this,
            &CorePlayerAudioPlay::doStopAudioPlay, Qt::BlockingQueuedConnection);
    connect(this, &CorePlayerAudioPlay::startSetVolume, this, &CorePlayerAudioPlay::doSetVolume,
            Qt::QueuedConnection);

    // Read before the timer's start is queued, so the first tick already has a name to compare
    // with.
    m_lastDefaultDevice = QAudioDeviceInfo::defaultOutputDevice().deviceName();
    // A QTimer can only be started from the thread it lives in, hence the queued call.
    QMetaObject::invokeMethod(m_deviceMonitorTimer, qOverload<>(&QTimer::start),
                              Qt::QueuedConnection);
}

// Must run in a thread other than the audio thread, as it blocks on that thread and then waits for
// its end. Both blocking calls need the thread's event loop, so they come before quit.
CorePlayerAudioPlay::~CorePlayerAudioPlay()
{
    stopAudioPlay();
    QMetaObject::invokeMethod(this, "stopDeviceMonitor", Qt::BlockingQueuedConnection);
    CorePlayerTsanAfter(this);
    m_audioThread.quit();
    m_audioThread.wait();
}

// At 48000 Hz in 16-bit stereo, 20 ms are 3840 bytes and the buffer is 15360. The lower bound of 1
// keeps the size positive for a format that yields no bytes. heldBytes reports the same figure.
int CorePlayerAudioPlay::playableBufferSize(const QAudioFormat& format)
{
    // Qt 5.15's PulseAudio output only writes whole periods: a buffer that
    // is not a multiple of them stalls it for good.
    return qMax(1, format.bytesForDuration(kPeriodMicroseconds)) * kBufferPeriods;
}

// The wanted layout is ignored: target gets the default layout of the final channel count. The
// steps build on each other, from volume and device through the nearest format and the user's
// overrides to the values reported in target.
int CorePlayerAudioPlay::setupAudioOutputDevice(int64_t, int wantedSampleFormat,
                                                int wantedChannelCount, int wantedSampleRate,
                                                AudioParams* target)
{
    qCDebug(lcAudio) << Q_FUNC_INFO << "currentThreadID=" << QThread::currentThread();
    qCDebug(lcAudio) << Q_FUNC_INFO << "wanted_fmt="
             << av_get_sample_fmt_name(AVSampleFormat(wantedSampleFormat));
    qCDebug(lcAudio) << Q_FUNC_INFO << "wanted_nb_channels=" << wantedChannelCount;
    qCDebug(lcAudio) << Q_FUNC_INFO << "wanted_sample_rate=" << wantedSampleRate;

    QString preferred = setting("user.audio.output_device");

    // The configured initial volume holds until the user sets one; after
    // that the user's level holds for every stream and medium.
    if (m_volume < 0) {
        ConfigFile* config = ConfigFile::instance();
        const int initial = config ? config->effectiveInt(QStringLiteral("audio.initial_volume")) : 100;
        int unset = -1;
        // (Unless the player set a level meanwhile.)
        m_volume.compare_exchange_strong(unset, initial);
    }
    // Read back after the exchange, so a level that the player set in between is the one passed
    // on.
    const int volume = m_volume;
    if (m_state) {
        if (m_state->options)
            m_state->options->startup_volume = volume;
        m_state->audio_volume = volume;
    }

    QAudioDeviceInfo deviceInfo;
    if (isUnset(preferred)) {
        deviceInfo = QAudioDeviceInfo::defaultOutputDevice();
    } else {
        bool found = false;
        const auto devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
        for (const QAudioDeviceInfo& device : devices) {
            if (device.deviceName() == preferred) {
                deviceInfo = device;
                found = true;
                qCDebug(lcAudio) << Q_FUNC_INFO << "open audioPlayPreferredDevice:" << preferred;
                break;
            }
        }
        // A configured device that is not present is replaced by the default one. Its name is
        // replaced too, in memory only, so the device monitor starts following the default; the
        // next setup reads the setting again and finds the device if it is back.
        if (!found) {
            deviceInfo = QAudioDeviceInfo::defaultOutputDevice();
            preferred = QStringLiteral("default");
            qCDebug(lcAudio) << Q_FUNC_INFO << "restore audioPlayPreferredDevice to default";
        }
    }
    qCDebug(lcAudio) << Q_FUNC_INFO << "audioPlayPreferredDevice=" << preferred;
    setPreferredDevice(preferred);
    qCDebug(lcAudio) << Q_FUNC_INFO << "initial_volume=" << volume;

    QAudioFormat wanted;
    wanted.setCodec(QStringLiteral("audio/pcm"));
    wanted.setSampleType(QAudioFormat::SignedInt);
    wanted.setSampleRate(wantedSampleRate);
    wanted.setChannelCount(wantedChannelCount);
    // Bytes to bits: S16 has 2 bytes per sample, which gives 16.
    const int sampleSizeBits = 8 * av_get_bytes_per_sample(AVSampleFormat(wantedSampleFormat));
    wanted.setSampleSize(sampleSizeBits);
    qCDebug(lcAudio) << Q_FUNC_INFO << "sampleSizeBits=" << sampleSizeBits;

    QAudioFormat format = deviceInfo.nearestFormat(wanted);
    if (!format.isValid()) {
        qCDebug(lcAudio) << Q_FUNC_INFO << " nearestAudioFormat is unavailable.";
        return -1;
    }
    // The user's rate and sample size replace the negotiated ones before the support check, so a
    // combination that the device refuses makes the setup fail with -1.
    if (isEnabled("user.audio.sample_rate_convert_enable")) {
        const int rate = setting("user.audio.sample_rate").toInt();
        if (rate > 0)
            format.setSampleRate(rate);
    }
    if (isEnabled("user.audio.sample_bits_convert_enable")) {
        const int bits = setting("user.audio.sample_bits").toInt();
        if (bits > 0)
            format.setSampleSize(bits);
    }
    qCDebug(lcAudio) << Q_FUNC_INFO << " nearest channelCount=" << format.channelCount();
    qCDebug(lcAudio) << Q_FUNC_INFO << " nearest sampleRate=" << format.sampleRate();
    qCDebug(lcAudio) << Q_FUNC_INFO << " nearest sampleSizeBits=" << format.sampleSize();
    qCDebug(lcAudio) << Q_FUNC_INFO << " nearest sampleType=" << format.sampleType();
    if (!deviceInfo.isFormatSupported(format)) {
        qCDebug(lcAudio) << Q_FUNC_INFO << "nearest format is not supported.";
        return -1;
    }

    // With the preset value of 2 a six-channel stream is played as stereo, and target below
    // carries that count. Zero or less keeps the negotiated count.
    if (m_forcedChannelCount > 0)
        format.setChannelCount(m_forcedChannelCount);
    // The pump delivers signed 16-bit samples only: a device format of
    // another size would play them as noise.
    if (format.sampleSize() != 16 || format.sampleType() != QAudioFormat::SignedInt) {
        qCDebug(lcAudio) << Q_FUNC_INFO << "playing 16-bit instead of" << format.sampleSize() << "bits";
        format.setSampleSize(16);
        format.setSampleType(QAudioFormat::SignedInt);
    }
    {
        // Both are written under one lock, so the audio thread cannot pair the device of one setup
        // with the format of another.
        QMutexLocker locker(&m_formatLock);
        m_format = format;
        m_deviceInfo = deviceInfo;
    }
    m_channelCount = format.channelCount();
    m_sampleType = format.sampleType();
    m_sampleRate = format.sampleRate();
    m_sampleSize = format.sampleSize();
    m_sampleFormat = AV_SAMPLE_FMT_S16;

    AVChannelLayout layout{};
    av_channel_layout_default(&layout, m_channelCount);
    target->sample_rate = m_sampleRate;
    target->channels = m_channelCount;
    // A channel count without a standard layout leaves the mask at 0; the count alone then
    // describes the format.
    target->channel_layout = layout.order == AV_CHANNEL_ORDER_NATIVE ? int64_t(layout.u.mask) : 0;
    av_channel_layout_uninit(&layout);
    target->sample_format = m_sampleFormat;
    // The size of one sample for all channels, and below it of one second, without padding: 16-bit
    // stereo at 48000 Hz gives 4 and 192000 bytes.
    target->frame_bytes =
        av_samples_get_buffer_size(nullptr, m_channelCount, 1, AVSampleFormat(m_sampleFormat), 1);
    target->bytes_per_second = av_samples_get_buffer_size(nullptr, m_channelCount, m_sampleRate,
                                                          AVSampleFormat(m_sampleFormat), 1);
    if (target->frame_bytes <= 0 || target->bytes_per_second <= 0) {
        qCDebug(lcAudio) << Q_FUNC_INFO << "av_samples_get_buffer_size failed\n";
        return -1;
    }
    qCDebug(lcAudio) << Q_FUNC_INFO << "audio parameters setup done.";
    return 0;
}

void CorePlayerAudioPlay::startAudioPlay()
{
    // The output thread reads what the stream's open set up.
    CorePlayerTsanBefore(this);
    // Queued: this returns before the output exists, and a failure to start is not reported back
    // to the caller.
    Q_EMIT startStartAudioPlay();
}

void CorePlayerAudioPlay::stopAudioPlay()
{
    // A blocking queued signal sent from the audio thread would wait for itself forever, so there
    // the slot is called directly.
    if (QThread::currentThread() == &m_audioThread) {
        doStopAudioPlay();
    } else {
        Q_EMIT startStopAudioPlay();
        // The pump no longer runs: what it used may go.
        CorePlayerTsanAfter(this);
    }
}

void CorePlayerAudioPlay::setVolume(double volume)
{
    // Stored as a rounded percentage, 0.456 as 46, and limited to 0..100. Storing it before the
    // signal lets an output that starts in the meantime pick up the new level.
    m_volume = qBound(0, int(std::lround(volume * 100)), 100);
    Q_EMIT startSetVolume(volume);
}

QAudioFormat CorePlayerAudioPlay::format() const
{
    QMutexLocker locker(&m_formatLock);
    return m_format;
}

void CorePlayerAudioPlay::doStartAudioPlay()
{
    CorePlayerTsanAfter(this);
    qCDebug(lcAudio) << Q_FUNC_INFO << "currentThreadID=" << QThread::currentThread();
    // Clears away an earlier output first, so a second start replaces the running one and does not
    // leak it.
    doStopAudioPlay();

    qCDebug(lcAudio) << Q_FUNC_INFO << "open buffer ...";
    m_io = new CorePlayerAudioPlayIO(this);
    m_io->setState(m_state);
    if (!m_io->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        qCDebug(lcAudio) << Q_FUNC_INFO << "open audio buffer device failed.";
    qCDebug(lcAudio) << Q_FUNC_INFO << "open buffer done.";

    qCDebug(lcAudio) << Q_FUNC_INFO << "start audio output device ...";
    QAudioDeviceInfo deviceInfo;
    QAudioFormat format;
    {
        QMutexLocker locker(&m_formatLock);
        deviceInfo = m_deviceInfo;
        format = m_format;
    }
    m_output = new QAudioOutput(deviceInfo, format, this);
    // Has to come before start, because Qt ignores a buffer size set on a running output.
    m_output->setBufferSize(playableBufferSize(format));
    QAudioOutput* output = m_output;
    // Runs inside the output's pulls, in this thread.
    m_io->setQueuedBytesProbe(
        [output] { return qint64(qMax(0, output->bufferSize() - output->bytesFree())); });
    // The latency probe is installed only when the connection succeeds.
    if (m_serverLatency.connect())
        m_io->setServerLatencyProbe([this] { return m_serverLatency.query(); });
    m_output->reset();
    m_output->start(m_io);
    // A level still at -1 was set by neither the player nor a setup, and plays at full volume.
    const int volume = m_volume >= 0 ? int(m_volume) : 100;
    m_output->setVolume(qBound(0, volume, 100) / 100.0);
    qCDebug(lcAudio) << Q_FUNC_INFO << "start audio output device done.";
    qCDebug(lcAudio) << Q_FUNC_INFO << "audio playing started" << "buffer" << m_output->bufferSize()
             << "period" << m_output->periodSize() << "error" << m_output->error();
}

// The output goes first because it pulls from m_io; deleting m_io earlier would leave it reading
// from a dead object. The null checks allow calls with nothing running, as on the first start.
void CorePlayerAudioPlay::doStopAudioPlay()
{
    qCDebug(lcAudio) << Q_FUNC_INFO << "stop audio device ...";
    qCDebug(lcAudio) << Q_FUNC_INFO << "currentThreadID=" << QThread::currentThread();
    if (m_output) {
        // Drops the samples still buffered, so that they are not played after the stop.
        m_output->reset();
        m_output->stop();
        delete m_output;
        m_output = nullptr;
    }
    if (m_io) {
        m_io->close();
        delete m_io;
        m_io = nullptr;
    }
    qCDebug(lcAudio) << Q_FUNC_INFO << "stop audio device done.";
    CorePlayerTsanBefore(this);
}

void CorePlayerAudioPlay::doSetVolume(double volume)
{
    // Without an output nothing is lost: m_volume holds the level and doStartAudioPlay applies it.
    if (m_output)
        m_output->setVolume(volume);
}

QString CorePlayerAudioPlay::preferredDevice() const
{
    QMutexLocker locker(&m_preferredDeviceLock);
    return m_audioPlayPreferredDevice;
}

void CorePlayerAudioPlay::setPreferredDevice(const QString& name)
{
    QMutexLocker locker(&m_preferredDeviceLock);
    m_audioPlayPreferredDevice = name;
}

void CorePlayerAudioPlay::stopDeviceMonitor()
{
    m_deviceMonitorTimer->stop();
    CorePlayerTsanBefore(this);
}

// Runs once a second and acts only while no particular device is chosen. In the other case
// m_lastDefaultDevice is left alone, so a change during that time is reported on the first tick
// after the choice returns to the default.
void CorePlayerAudioPlay::audioOutputChangeMonitorTimerStart()
{
    if (!isUnset(preferredDevice()))
        return;
    const QString current = QAudioDeviceInfo::defaultOutputDevice().deviceName();
    if (current == m_lastDefaultDevice)
        return;
    qCDebug(lcAudio) << Q_FUNC_INFO << "system default audio output device changed from "
             << m_lastDefaultDevice << " to " << current;
    const QString old = m_lastDefaultDevice;
    // Updated before the signal, so each change is announced once.
    m_lastDefaultDevice = current;
    Q_EMIT defaultAudioOutputDeviceChanged(old, current);
}

/*
 * Records a sink's monitor with parecord into a WAV file and measures the samples.
 * SinkRecorder::start() returns once the file is growing, and stop() ends the process and passes
 * the file to readWav(), which yields a Recording. The Recording methods work on interleaved
 * samples, where channel c of frame f is at f * channels + c. stepSeconds() combines slice(),
 * frequency() and toneAmplitude() to tell which of a series of tones sounded, and
 * surroundDownmixFaults() compares tone strengths with a table of expected shares.
 */
#include "sinkrecorder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>

// Measures from the first to the last loud sample of any channel, so pauses in between count as
// audible; soundingSeconds() is the one that takes them out.
double Recording::audibleSeconds(int threshold) const
{
    int first = -1;
    int last = -1;
    for (int i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > threshold) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0 || !channels || !sampleRate)
        return 0.0;
    // Sample indexes become frames first: in stereo at 48 kHz, samples 96000 and 192001 are frames
    // 48000 and 96000, 1 s apart.
    return double(last / channels - first / channels) / sampleRate;
}

// Counts sign changes between the first and the last loud frame, which suits a single clean tone;
// a mixture needs toneAmplitude().
double Recording::frequency(int channel, int threshold) const
{
    int firstFrame = -1;
    int lastFrame = -1;
    for (int f = 0; f < frames(); ++f) {
        if (std::abs(samples[f * channels + channel]) > threshold) {
            if (firstFrame < 0)
                firstFrame = f;
            lastFrame = f;
        }
    }
    // A single loud frame spans no time and would lead to a division by zero below.
    if (firstFrame < 0 || lastFrame <= firstFrame)
        return 0.0;
    int crossings = 0;
    for (int f = firstFrame + 1; f <= lastFrame; ++f) {
        const int before = samples[(f - 1) * channels + channel];
        const int now = samples[f * channels + channel];
        // Zero counts as positive, so the samples -5, 0, 5 make one crossing, not two.
        if ((before < 0) != (now < 0))
            ++crossings;
    }
    const double seconds = double(lastFrame - firstFrame) / sampleRate;
    // A period has two crossings: 880 of them in one second are 440 Hz.
    return crossings / 2.0 / seconds;
}

int Recording::peak(int channel) const
{
    int peak = 0;
    // Widened to int before the absolute value, so that -32768 gives 32768.
    for (int f = 0; f < frames(); ++f)
        peak = qMax(peak, std::abs(int(samples[f * channels + channel])));
    return peak;
}

Recording Recording::slice(double from, double to) const
{
    Recording part;
    part.sampleRate = sampleRate;
    part.channels = channels;
    // Both ends are clamped to the recording, and the end never falls before the start. From 1.5
    // to 9 s of a 2 s recording at 48 kHz gives frames 72000 to 96000; a reversed range gives an
    // empty part.
    const int first = qBound(0, int(from * sampleRate), frames());
    const int last = qBound(first, int(to * sampleRate), frames());
    part.samples = samples.mid(first * channels, (last - first) * channels);
    return part;
}

double Recording::firstAudible(int threshold) const
{
    for (int i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > threshold)
            return double(i / channels) / sampleRate;
    }
    // Negative, because 0 is a valid answer for sound at the very start.
    return -1;
}

double Recording::longestGap(int threshold) const
{
    int longest = 0;
    int run = 0;
    bool started = false;
    for (int f = 0; f < frames(); ++f) {
        bool quiet = true;
        for (int c = 0; c < channels; ++c)
            quiet = quiet && std::abs(samples[f * channels + c]) <= threshold;
        if (!quiet) {
            // Silence before the first sound is not a gap. Silence after the last one is not
            // either, since a run is compared only when sound returns.
            if (started)
                longest = qMax(longest, run);
            started = true;
            run = 0;
        } else {
            ++run;
        }
    }
    return sampleRate ? double(longest) / sampleRate : 0;
}

// Takes the span from first to last sound and subtracts the pauses longer than minGap. Sound for 1
// s, a pause of 0.5 s and 1 s more, with minGap 0.2, gives 2.5 - 0.5 = 2 s; a pause of 0.1 s would
// stay in.
double Recording::soundingSeconds(int threshold, double minGap) const
{
    if (!channels || !sampleRate)
        return 0;
    int first = -1;
    int last = -1;
    qint64 longRuns = 0;
    int run = 0;
    const int longest = int(minGap * sampleRate);
    for (int f = 0; f < frames(); ++f) {
        bool quiet = true;
        for (int c = 0; c < channels; ++c)
            quiet = quiet && std::abs(samples[f * channels + c]) <= threshold;
        if (quiet) {
            ++run;
            continue;
        }
        // The quiet run before the first sound lies outside the span, so it must not be
        // subtracted.
        if (first < 0)
            first = f;
        else if (run > longest)
            longRuns += run;
        last = f;
        run = 0;
    }
    return first < 0 ? 0 : double(last - first - longRuns) / sampleRate;
}

// Correlates the channel with a cosine and a sine of one frequency. Using both makes the result
// independent of the tone's phase.
double Recording::toneAmplitude(int channel, double frequency) const
{
    const int n = frames();
    // A single frame would make n - 1 zero in the window below.
    if (n < 2 || channel >= channels || !sampleRate)
        return 0;
    const double step = 2 * M_PI * frequency / sampleRate;
    double re = 0;
    double im = 0;
    double weights = 0;
    for (int f = 0; f < n; ++f) {
        // A Hann window: it fades to zero at both ends, so a tone that does not fit a whole number
        // of periods spills less into other frequencies.
        const double window = 0.5 - 0.5 * std::cos(2 * M_PI * f / (n - 1));
        const double x = samples[f * channels + channel] * window;
        re += x * std::cos(step * f);
        im += x * std::sin(step * f);
        weights += window;
    }
    // A sine of amplitude A adds up to about A / 2 times the weights, so this scales back to
    // sample units: a tone of amplitude 8000 reads about 8000.
    return 2 * std::sqrt(re * re + im * im) / weights;
}

// Cuts the channel into 40 ms pieces, assigns each to the number whose tone, base + step * number,
// fits best, and adds up the sounding time per number.
Recording::StepSeconds Recording::stepSeconds(int channel, int base, int step, int threshold) const
{
    StepSeconds result;
    if (!sampleRate || channel >= channels)
        return result;
    // Sounding frames: all but quiet runs longer than 2 ms (a sine is near
    // zero for a moment at every crossing).
    QVector<bool> sounding(frames(), true);
    // 96 frames at 48 kHz.
    const int shortest = sampleRate / 500;
    // Goes one step past the last frame so that a quiet run reaching the end is closed too; the
    // bounds test comes first to keep that step from reading a sample.
    for (int f = 0, run = 0; f <= frames(); ++f) {
        if (f < frames() && std::abs(samples[f * channels + channel]) <= threshold) {
            ++run;
            continue;
        }
        if (run > shortest)
            std::fill(sounding.begin() + f - run, sounding.begin() + f, false);
        run = 0;
    }
    // Each sounding piece's second and how long it sounded; a single piece
    // between others (a piece across a jump holds two tones) is left out.
    struct Piece {
        int second;
        double heard;
    };
    QVector<Piece> pieces;
    // 1920 frames at 48 kHz. A shorter rest at the end is not looked at.
    const int piece = sampleRate / 25;
    for (int from = 0; from + piece <= frames(); from += piece) {
        const int heard = int(std::count(sounding.begin() + from, sounding.begin() + from + piece, true));
        // Less than 10 ms of sound in a piece is too little to name a tone.
        if (heard < piece / 4)
            continue;
        const Recording part = slice(double(from) / sampleRate, double(from + piece) / sampleRate);
        // A first guess from the zero crossings, then the neighbour whose
        // tone is strongest in the piece.
        const int guess = qRound((part.frequency(channel, threshold) - base) / step);
        int best = -1;
        double strongest = 0;
        // With base 400 and step 100, a measured 708 Hz gives the guess 3, and 600, 700 and 800 Hz
        // are compared. Numbers below 0 are not tried; a guess under -1 leaves the loop empty and
        // the piece is dropped.
        for (int second = qMax(0, guess - 1); second <= guess + 1; ++second) {
            const double amplitude = part.toneAmplitude(channel, base + step * second);
            if (amplitude > strongest) {
                strongest = amplitude;
                best = second;
            }
        }
        if (best >= 0)
            pieces.append({best, double(heard) / sampleRate});
    }
    for (int i = 0; i < pieces.size(); ++i) {
        const int second = pieces.at(i).second;
        // In 3 3 4 5 5 the 4 is dropped. The neighbours are those in the list, so quiet pieces
        // already skipped do not separate two equal numbers.
        const bool alone = (i == 0 || pieces.at(i - 1).second != second)
            && (i + 1 == pieces.size() || pieces.at(i + 1).second != second);
        if (alone)
            continue;
        result.heard[second] += pieces.at(i).heard;
        // For 3 3 4 4 3 3, order becomes 3 4, by first hearing, while runs becomes 3 4 3, one
        // entry per change.
        if (!result.order.contains(second))
            result.order << second;
        if (result.runs.isEmpty() || result.runs.last() != second)
            result.runs << second;
    }
    return result;
}

// The example above, with six fully sounding pieces, reads "3: 0.16 s, 4: 0.08 s; in turn 3 4 3".
QString Recording::StepSeconds::toString() const
{
    QStringList parts;
    for (int second : order)
        parts << QStringLiteral("%1: %2 s").arg(second).arg(heard.value(second), 0, 'f', 2);
    QStringList heardInTurn;
    for (int second : runs)
        heardInTurn << QString::number(second);
    return parts.join(QStringLiteral(", ")) + QStringLiteral("; in turn ") + heardInTurn.join(QLatin1Char(' '));
}

// What is wrong with a stereo downmix of TestMedia::surroundTones(): each
// channel's tone, in each side, against its expected share (relative to
// the front channel of that side); empty when all is right.
QString surroundDownmixFaults(const Recording& stereo)
{
    QStringList wrong;
    QStringList heard;
    for (int side : {0, 1}) {
        // Relies on the first two table entries being the front channels, left before right.
        const TestMedia::SurroundChannel& front = TestMedia::kSurroundChannels[side];
        const double reference = stereo.toneAmplitude(side, front.frequency);
        // Half the source's level would be no downmix at all; a quarter of
        // it, the three channels of a side added at their shares and scaled
        // to fit.
        if (reference < 0.25 * 32767 * 0.3 || reference > 0.25 * 32767 * 0.55)
            wrong << QStringLiteral("%1 at %2 in its own side").arg(front.name).arg(reference, 0, 'f', 0);
        for (const TestMedia::SurroundChannel& channel : TestMedia::kSurroundChannels) {
            // Dividing by the front tone makes the shares independent of the overall level; the
            // lower bound of 1 avoids a division by zero on a silent side.
            const double share = stereo.toneAmplitude(side, channel.frequency) / qMax(1.0, reference);
            const double expected = side == 0 ? channel.left : channel.right;
            heard << QStringLiteral("%1 %2 %3").arg(channel.name, side ? "R" : "L").arg(share, 0, 'f', 2);
            // An expected share of 0.71 accepts about 0.65 to 0.77.
            if (std::fabs(share - expected) > 0.06)
                wrong << QStringLiteral("%1 in %2: %3, not %4")
                             .arg(channel.name, side ? "right" : "left")
                             .arg(share, 0, 'f', 2)
                             .arg(expected, 0, 'f', 2);
        }
    }
    qInfo("shares heard: %s", qPrintable(heard.join(", ")));
    return wrong.join("; ");
}

// Walks the chunks of a RIFF file until the data chunk. Each failure returns a Recording without
// samples, so callers tell it by the missing frames.
Recording readWav(const QString& path)
{
    Recording recording;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return recording;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return recording;

    int bits = 0;
    int pos = 12;
    // A chunk header takes 8 bytes: a four-letter name and a little-endian size.
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        quint32 size = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
        const int body = pos + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            recording.channels = qFromLittleEndian<quint16>(bytes.constData() + body + 2);
            recording.sampleRate = int(qFromLittleEndian<quint32>(bytes.constData() + body + 4));
            bits = qFromLittleEndian<quint16>(bytes.constData() + body + 14);
        } else if (id == "data") {
            // A recording cut short may leave the size unset: take what is there.
            if (size == 0 || size == 0xffffffffu || body + qint64(size) > bytes.size())
                size = quint32(bytes.size() - body);
            // bits is still 0 when no format chunk came before the data, so that order is refused
            // here as well.
            if (bits != 16)
                return Recording();
            recording.samples.resize(int(size / 2));
            for (int i = 0; i < recording.samples.size(); ++i)
                recording.samples[i] = qFromLittleEndian<qint16>(bytes.constData() + body + 2 * i);
            return recording;
        }
        // Chunks are padded to an even length: one of 5 bytes takes up 6.
        pos = body + int(size) + int(size & 1);
    }
    return Recording();
}

SinkRecorder::~SinkRecorder()
{
    // Without a stop() the recording is not wanted any more, so the process is killed with no care
    // for the WAV header.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QString SinkRecorder::sinkName()
{
    return qEnvironmentVariable("ZENTAVO_TEST_SINK");
}

bool SinkRecorder::available(QString* why)
{
    if (sinkName().isEmpty()) {
        if (why)
            *why = QStringLiteral("no test sink: run the suite through scripts/test.sh");
        return false;
    }
    return true;
}

bool SinkRecorder::start(QString* error)
{
    m_file = m_dir.filePath(QStringLiteral("sink.wav"));
    m_process.start(QStringLiteral("parecord"),
                    {QStringLiteral("--device=") + m_sink + QStringLiteral(".monitor"),
                     QStringLiteral("--latency-msec=20"), QStringLiteral("--file-format=wav"),
                     QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                     QStringLiteral("--format=s16le"), m_file});
    if (!m_process.waitForStarted(5000)) {
        if (error)
            *error = QStringLiteral("parecord: ") + m_process.errorString();
        return false;
    }
    // The monitor delivers silence even when nothing plays, so a growing
    // file means the recording is live.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        // 44 bytes are the usual WAV header; 4800 more are 25 ms at 192000 bytes a second.
        if (QFileInfo(m_file).size() > 44 + 4800)
            return true;
        // parecord has quit already, so waiting out the 5 s would gain nothing; its own message
        // goes into the error.
        if (m_process.state() == QProcess::NotRunning)
            break;
        QThread::msleep(10);
    }
    if (error)
        *error = QStringLiteral("parecord recorded nothing: ")
            + QString::fromUtf8(m_process.readAllStandardError());
    return false;
}

Recording SinkRecorder::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // SIGINT lets parecord finish the WAV header.
        ::kill(pid_t(m_process.processId()), SIGINT);
        // The file is read only after the process has ended, when the header is complete. After a
        // kill the header may lack the size, a case readWav() handles.
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    return readWav(m_file);
}

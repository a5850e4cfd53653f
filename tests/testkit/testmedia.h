#pragma once

#include <QString>
#include <QStringList>

// Test media made by the ffmpeg command-line tool, once per test run: files
// land in $ZENTAVO_TEST_MEDIA_DIR (the test script sets one folder for the
// whole run) or, without it, in a folder private to this process.
namespace TestMedia {

// The folder media are made in.
QString folder();

// Runs "ffmpeg <arguments> <file>" unless the same file was made before with
// the same arguments, and returns the file's path. fileName's suffix picks
// the container. On failure returns an empty string and ffmpeg's message in
// *error.
QString make(const QString& fileName, const QStringList& arguments, QString* error = nullptr);

// make(), with ffmpeg's message as a warning when it fails.
QString makeOrWarn(const QString& fileName, const QStringList& arguments);

// A text file (subtitles, say) written into the folder once per run, whole
// or not at all; its path, or an empty string when it cannot be written.
QString writeOnce(const QString& fileName, const QByteArray& content);

// lavfi input arguments for a test picture and a tone, for use in make().
QStringList testPicture(int width, int height, int rate, double seconds);
QStringList sineTone(int frequency, int sampleRate, double seconds);
// One colour all over (an ffmpeg colour name or 0xRRGGBB): nothing in it
// looks like the on-screen text.
QStringList plainPicture(const QString& color, int width, int height, int rate, double seconds);

// A tone that changes every second: base + step * s Hz in second s, whole
// periods in every second so the steps are seamless. What is heard tells
// which second of the medium plays (steppingSecond()).
constexpr int kStepBase = 300;
constexpr int kStepWidth = 40;
QStringList steppingTone(double seconds, int sampleRate = 48000, int base = kStepBase, int step = kStepWidth);
// The second of steppingTone() a heard frequency belongs to; -1 when it is
// none of them (more than 5 Hz off).
int steppingSecond(double frequency, int base = kStepBase, int step = kStepWidth);

// Chapters for "-i FILE -map_chapters N": an ffmetadata file starting one at
// each of `starts` (seconds), the last ending at `end`.
QString chapterFile(const QString& fileName, const QList<double>& starts, double end);

// 5.1 sound in which every channel has a tone of its own, so that a lost or
// misplaced channel shows in a downmix. Channels in the order of the 5.1
// layout: front left, front right, centre, low-frequency effects, back
// left, back right.
struct SurroundChannel {
    const char* name; // as ffmpeg names it
    int frequency;
    // Its share in a stereo downmix (ITU-R BS.775: front at full level,
    // centre and back at -3 dB, the low-frequency channel left out), before
    // the downmix scales everything down alike.
    double left;
    double right;
};
extern const SurroundChannel kSurroundChannels[6];
// lavfi input arguments for kSurroundChannels, each at amplitude 0.25.
QStringList surroundTones(double seconds, int sampleRate = 48000);

// A channel for zapping: an MPEG-TS file of `seconds` with a plain picture
// and a steady tone of `frequency` Hz, a key frame every second, so that
// what is heard tells which channel plays.
QString toneChannel(int frequency, double seconds = 30);

} // namespace TestMedia

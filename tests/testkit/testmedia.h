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

// A channel for zapping: an MPEG-TS file of `seconds` with a plain picture
// and a steady tone of `frequency` Hz, a key frame every second, so that
// what is heard tells which channel plays.
QString toneChannel(int frequency, double seconds = 30);

} // namespace TestMedia

#pragma once

#include <QString>
#include <QVector>

// Bitmap (DVD) subtitles for tests. The ffmpeg tool cannot turn text cues
// into bitmaps, so the file is written here with FFmpeg's own DVD subtitle
// encoder and Matroska muxer: each cue is a solid box of the given size.
namespace TestMedia {

struct BitmapCue {
    double start = 0; // seconds
    double end = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// Writes (once per run) a Matroska file with one DVD subtitle stream on a
// frameWidth x frameHeight picture; returns its path or empty with *error.
QString makeBitmapSubtitles(const QString& fileName, const QVector<BitmapCue>& cues,
                            int frameWidth, int frameHeight, QString* error = nullptr);

} // namespace TestMedia

#pragma once

#include "coreplayer_textsubtitles.h"

#include <QString>
#include <QStringList>

// Subtitle files that go with a local medium: finding them, and reading
// one whole into a script (once: seeking never reads it again). Both read
// the disk: never on the GUI thread.
namespace ExternalSubtitles {

// Larger files are not taken for subtitles.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// The subtitle files that belong to the medium, best first: the medium's
// own name ("Film.srt" for "Film.mkv"), then its name with a language
// ("Film.en.srt", "Film.pt-BR.ass"), then any other whose name contains
// the medium's ("Film 2.srt"). Within each, the medium's folder first,
// then the folders named "sub..." below it, level by level, each by name.
// Names are compared case-sensitively; hidden files and folders, files
// over the size cap and binary VobSub files (a ".sub" with its ".idx", or
// one that starts as an MPEG stream) are left out.
QStringList find(const QString& mediaPath);

// The character set a subtitle file is read in: `forced` when QTextCodec
// knows it, else the detected one; empty when the file cannot be read.
QString characterSet(const QString& path, const QString& forced = QString());

// Reads the file (up to the size cap), turns it into UTF-8 and decodes its
// events. False with a reason in *error when it holds no text subtitles.
// *charset tells which character set it was read in.
bool load(const QString& path, const QString& forcedCharset, TextSubtitleScript* script, QString* charset,
          QString* error);

// The character set the user chose for subtitle files in the settings
// ("subtitle.charset"); empty for automatic.
QString forcedCharacterSet();

} // namespace ExternalSubtitles

#pragma once

#include <QList>
#include <QString>

class QMenu;
class QWidget;

// One stream of the open medium as a menu shows it.
struct TrackMenuEntry {
    int index = -1;  // the stream's number, handed back when it is chosen
    QString label;   // "2 — English (Commentary), AC-3 5.1"
    bool checked = false;
};

enum class TrackKind { Audio, Video, Subtitle };

// Where the menus get the streams from and send the choice to. The window
// gives one that asks the player; choosing is the same exact switch as the
// keys.
class TrackSource
{
public:
    virtual ~TrackSource() = default;
    virtual QList<TrackMenuEntry> tracks(TrackKind kind) = 0;
    // index -1 turns subtitles off.
    virtual void selectTrack(TrackKind kind, int index) = 0;
    // Whether a subtitle file can be added to what plays.
    virtual bool canLoadSubtitleFile() = 0;
    virtual void loadSubtitleFile(const QString& path) = 0;
};

namespace TrackMenu {

// Fills menu with the streams of that kind, the current one checked; for
// subtitles also "Off" and "Load subtitle file…" (which asks for the file
// with dialogParent as the dialog's parent). Without a source or without
// streams a disabled line says there are none.
void fill(QMenu* menu, TrackKind kind, TrackSource* source, QWidget* dialogParent);

} // namespace TrackMenu

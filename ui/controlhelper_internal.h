#pragma once

#include <QObject>
#include <QString>

class CorePlayer;

// The commands behind ControlHelper: each acts on the player, the window or
// the dock and reports what it did on screen.
class ControlHelperInternal : public QObject
{
    Q_OBJECT

public:
    void internalQuitProgram();
    void internalQuitFullScreen();
    void internalToggleAudioStereoChannels();
    void internalTogglePlayPause();
    void internalToggleMute();
    void internalToggleEnableDisableSubtitle();
    void internalToggleFullscreen();
    void internalCycleProgramStream();
    void internalCycleAudioStream();
    void internalCycleVideoStream();
    void internalCycleSubtitleStream();
    void internalShowInformation();
    void internalAudioIncrease();
    void internalAudioDecrease();
    void internalSeekForward();
    void internalSeekBackward();
    void internalSeekChapterForward();
    void internalSeekChapterBackward();
    void internalSeekNormalized(double position);
    void internalSetAudioVolume(int volume);
    void internalReopenAudio();
    void internalReopenVideo();
    void internalToggleVideoAspection();
    void internalTakeScreenshot();
    void internalShowControlWidget();
    void internalToggleFavorite();
    void internalToggleRecording();
    void internalTimeshiftLive();
    // Says on screen how recordings of the player begin and end, and lists
    // each finished one under Local Files.
    void watchRecordings(CorePlayer* player);
    // Says on screen when the timeshift buffer moved playback on.
    void watchTimeshift(CorePlayer* player);

    // Where pictures taken go: "user.screenshot.path" ("~" for the home
    // folder), else the user's pictures folder, else the home folder.
    static QString screenshotFolder();
    // The file name of a picture of the item `name` taken at `seconds`.
    static QString screenshotFileName(const QString& name, double seconds);
    // Where recordings go: "record.path" ("~" for the home folder), else
    // the user's videos folder, else the home folder.
    static QString recordFolder();

    // "4:3" for 43, "default" for 0.
    static QString aspectionText(int aspection);
    // The icon glyph of an icon name and two blanks.
    static QString icon(const QString& name);
    // The glyph of an icon font alias and two blanks, for the commands the
    // configuration names no icon for.
    static QString glyph(const char* alias);

private:
    void show(const QStringList& lines);
    void showWithStatus(const QString& first);
};

/*
 * Declares the player's commands as static functions, so that a caller needs no object, only an
 * earlier initialize(). Most of them share the signature void(QString&), which lets one table of
 * function pointers hold them; those that take a position or a volume, or that answer something,
 * differ. The state behind them is the set of static pointers at the end of the class, shared by
 * the whole program.
 */
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QWidget;
class CorePlayer;
class OnScreenMessage;
class ProgramDock;
class ControlHelperInternal;

// Every command that changes playback, the window or the dock. The keyboard
// reaches it through the shortcut table, the control bar and the
// preferences dialog call it directly.
class ControlHelper : public QObject
{
    Q_OBJECT

public:
    // Must come before the other functions. The objects passed in have to outlive their use here,
    // up to finalize().
    static void initialize(QWidget* mainWindow, ProgramDock* dock, CorePlayer* player,
                           OnScreenMessage* osd);
    // Call it before the window's parts are destroyed, since the pointers are plain and do not
    // notice a deletion.
    static void finalize();

    // The result string is part of the common signature only; the implementation leaves it
    // untouched.
    static void helperQuitProgram(QString& result);
    static void helperQuitFullScreen(QString& result);
    static void helperToggleAudioStereoChannels(QString& result);
    static void helperTogglePlayPause(QString& result);
    static void helperToggleEnableDisableSubtitle(QString& result);
    static void helperToggleFullscreen(QString& result);
    static void helperCycleProgramStream(QString& result);
    static void helperCycleAudioStream(QString& result);
    static void helperCycleVideoStream(QString& result);
    static void helperCycleSubtitleStream(QString& result);
    static void helperShowInformation(QString& result);
    static void helperAudioIncrease(QString& result);
    static void helperAudioDecrease(QString& result);
    static void helperSeekForward(QString& result);
    static void helperSeekBackward(QString& result);
    static void helperSeekChapterForward(QString& result);
    static void helperSeekChapterBackward(QString& result);
    // The position is handed on as given, with no range check at this level.
    static void helperSeekNormalized(double position);
    static void helperSetAudioVolume(int volume);
    static void helperToggleMute(QString& result);
    static void helperReopenAudio(QString& result);
    static void helperReopenVideo(QString& result);
    static void helperToggleVideoAspection(QString& result);
    static void helperTakeScreenshot(QString& result);
    static void helperShowControlWidget(QString& result);
    static void helperToggleFavorite(QString& result);
    static void helperToggleRecording(QString& result);
    static void helperTimeshiftLive(QString& result);
    static void helperGetGraphicAdapterInformation(QHash<QString, QString>& info);
    static bool helperIsProgramListVisible();
    static void helperToggleShowProgramList();

    // Borrowed from the main window by initialize(); internal is owned.
    static QWidget* mainWindow;
    static ProgramDock* programDock;
    static CorePlayer* corePlayer;
    static OnScreenMessage* onScreenMessage;
    // Created by initialize() and deleted by finalize(); null outside that span.
    static ControlHelperInternal* internal;
};

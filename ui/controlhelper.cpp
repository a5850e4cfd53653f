/*
 * Gives the program one set of static functions for commanding playback, the window and the dock.
 * initialize() stores the window's parts in static pointers and creates the internal object; the
 * helpers then pass their calls on to it, apart from the last three functions, which use the
 * player or the dock directly. The forwarding helpers do not test internal, so they belong between
 * initialize() and finalize(). After finalize() the pointers are null again and initialize() can
 * start a new round.
 */
#include "controlhelper.h"

#include "controlhelper_internal.h"
#include "coreplayer.h"
#include "programdock.h"

QWidget* ControlHelper::mainWindow = nullptr;
ProgramDock* ControlHelper::programDock = nullptr;
CorePlayer* ControlHelper::corePlayer = nullptr;
OnScreenMessage* ControlHelper::onScreenMessage = nullptr;
ControlHelperInternal* ControlHelper::internal = nullptr;

// The four pointers are replaced on each call, while internal is created once and kept until
// finalize(). The two watch calls are therefore made once as well, with the player given at that
// moment.
void ControlHelper::initialize(QWidget* window, ProgramDock* dock, CorePlayer* player,
                               OnScreenMessage* osd)
{
    mainWindow = window;
    programDock = dock;
    corePlayer = player;
    onScreenMessage = osd;
    if (!internal) {
        internal = new ControlHelperInternal;
        if (player) {
            internal->watchRecordings(player);
            internal->watchTimeshift(player);
        }
    }
}

void ControlHelper::finalize()
{
    // Deleted while the four pointers still hold, so they are valid during its destruction.
    // Deleting null is allowed, which makes a repeated finalize() harmless.
    delete internal;
    internal = nullptr;
    // Nothing may reach the window's parts after it is gone.
    mainWindow = nullptr;
    programDock = nullptr;
    corePlayer = nullptr;
    onScreenMessage = nullptr;
}

// The QString reference has no name because nothing is written to it: the caller's string comes
// back unchanged.
void ControlHelper::helperQuitProgram(QString&) { internal->internalQuitProgram(); }
void ControlHelper::helperQuitFullScreen(QString&) { internal->internalQuitFullScreen(); }
void ControlHelper::helperToggleAudioStereoChannels(QString&) { internal->internalToggleAudioStereoChannels(); }
void ControlHelper::helperTogglePlayPause(QString&) { internal->internalTogglePlayPause(); }
void ControlHelper::helperToggleEnableDisableSubtitle(QString&) { internal->internalToggleEnableDisableSubtitle(); }
void ControlHelper::helperToggleFullscreen(QString&) { internal->internalToggleFullscreen(); }
void ControlHelper::helperCycleProgramStream(QString&) { internal->internalCycleProgramStream(); }
void ControlHelper::helperCycleAudioStream(QString&) { internal->internalCycleAudioStream(); }
void ControlHelper::helperCycleVideoStream(QString&) { internal->internalCycleVideoStream(); }
void ControlHelper::helperCycleSubtitleStream(QString&) { internal->internalCycleSubtitleStream(); }
void ControlHelper::helperShowInformation(QString&) { internal->internalShowInformation(); }
void ControlHelper::helperAudioIncrease(QString&) { internal->internalAudioIncrease(); }
void ControlHelper::helperAudioDecrease(QString&) { internal->internalAudioDecrease(); }
void ControlHelper::helperSeekForward(QString&) { internal->internalSeekForward(); }
void ControlHelper::helperSeekBackward(QString&) { internal->internalSeekBackward(); }
void ControlHelper::helperSeekChapterForward(QString&) { internal->internalSeekChapterForward(); }
void ControlHelper::helperSeekChapterBackward(QString&) { internal->internalSeekChapterBackward(); }
void ControlHelper::helperSeekNormalized(double position) { internal->internalSeekNormalized(position); }
void ControlHelper::helperSetAudioVolume(int volume) { internal->internalSetAudioVolume(volume); }
void ControlHelper::helperToggleMute(QString&) { internal->internalToggleMute(); }
void ControlHelper::helperReopenAudio(QString&) { internal->internalReopenAudio(); }
void ControlHelper::helperReopenVideo(QString&) { internal->internalReopenVideo(); }
void ControlHelper::helperToggleVideoAspection(QString&) { internal->internalToggleVideoAspection(); }

void ControlHelper::helperTakeScreenshot(QString&) { internal->internalTakeScreenshot(); }
void ControlHelper::helperToggleRecording(QString&) { internal->internalToggleRecording(); }
void ControlHelper::helperTimeshiftLive(QString&) { internal->internalTimeshiftLive(); }

void ControlHelper::helperShowControlWidget(QString&) { internal->internalShowControlWidget(); }

void ControlHelper::helperToggleFavorite(QString&) { internal->internalToggleFavorite(); }

void ControlHelper::helperGetGraphicAdapterInformation(QHash<QString, QString>& info)
{
    // Needs the player to be set; the dock functions below do test their pointer.
    corePlayer->getGraphicAdapterInformation(info);
}

bool ControlHelper::helperIsProgramListVisible()
{
    // False without a dock. In Qt a dock also counts as not visible while its parent window is
    // hidden.
    return programDock && programDock->isVisible();
}

void ControlHelper::helperToggleShowProgramList()
{
    if (!programDock)
        return;
    // The dock's own state is asked each time and no flag is kept, so the toggle stays right when
    // the dock was closed some other way.
    programDock->setVisible(!programDock->isVisible());
}

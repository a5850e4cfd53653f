// The keyboard: the table of bindable commands and the key dispatcher.

#include "mainwindow.h"

#include "application.h"
#include "controlhelper.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace {

using ControlCommand = void (*)(QString&);

struct ShortcutDefine {
    const char* configKey;
    const char* description;
    ControlCommand command;
};

// In matching order: the first row whose key matches runs.
const ShortcutDefine PlayerShortcutDefines[] = {
    {"shortcut.quit_program", "Quit program", ControlHelper::helperQuitProgram},
    {"shortcut.quit_fullscreen", "Quit fullscreen", ControlHelper::helperQuitFullScreen},
    {"shortcut.audio_stereo_channels_toggle", "Toggle audio stereo channels",
     ControlHelper::helperToggleAudioStereoChannels},
    {"shortcut.play_pause_toggle", "Toggle Play/Pause", ControlHelper::helperTogglePlayPause},
    {"shortcut.enable_disable_subtitle_toggle", "Toggle Enable/Disable Subtitle",
     ControlHelper::helperToggleEnableDisableSubtitle},
    {"shortcut.fullscreen_toggle", "Toggle Full/Normal screen", ControlHelper::helperToggleFullscreen},
    {"shortcut.switch_program_stream", "Switch program stream", ControlHelper::helperCycleProgramStream},
    {"shortcut.switch_audio_stream", "Switch Audio Stream", ControlHelper::helperCycleAudioStream},
    {"shortcut.switch_video_stream", "Switch Video Stream", ControlHelper::helperCycleVideoStream},
    {"shortcut.switch_subtitle_stream", "Switch Subtitle Stream", ControlHelper::helperCycleSubtitleStream},
    {"shortcut.show_information", "Show Information", ControlHelper::helperShowInformation},
    {"shortcut.audio_increase", "Increase Audio", ControlHelper::helperAudioIncrease},
    {"shortcut.audio_decrease", "Decrease Audio", ControlHelper::helperAudioDecrease},
    {"shortcut.seek_forward", "Seek Forward", ControlHelper::helperSeekForward},
    {"shortcut.seek_backward", "Seek backward", ControlHelper::helperSeekBackward},
    {"shortcut.seek_chapter_forward", "Seek Chapter Forward", ControlHelper::helperSeekChapterForward},
    {"shortcut.seek_chapter_backward", "Seek Chapter Backward", ControlHelper::helperSeekChapterBackward},
    {"shortcut.video_aspection_toggle", "Toggle video aspection", ControlHelper::helperToggleVideoAspection},
    {"shortcut.screenshot", "Take screenshot", ControlHelper::helperTakeScreenshot},
    {"shortcut.show_control_widget", "Show control bar", ControlHelper::helperShowControlWidget},
    {"shortcut.toggle_favorite", "Add to or remove from favorites", ControlHelper::helperToggleFavorite},
};

// The configured sequence of a row: the user's, or the application's when
// the user's is empty or "default".
QKeySequence configuredSequence(const ShortcutDefine& row)
{
    const QString value = Application::instance()->config().effectiveValue(QLatin1String(row.configKey));
    return QKeySequence::fromString(value, QKeySequence::PortableText);
}

bool runMatching(const QKeySequence& pressed)
{
    for (const ShortcutDefine& row : PlayerShortcutDefines) {
        if (configuredSequence(row) == pressed) {
            QString result;
            row.command(result);
            return true;
        }
    }
    return false;
}

} // namespace

QStringList MainWindow::shortcutCommandKeys()
{
    QStringList keys;
    for (const ShortcutDefine& row : PlayerShortcutDefines)
        keys << QLatin1String(row.configKey);
    return keys;
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Read on every press, so a changed binding works at once. A binding
    // with modifiers matches exactly; otherwise the bare key does, so that
    // Shift+Right still seeks.
    const int modifiers = int(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier
                                                    | Qt::AltModifier | Qt::MetaModifier));
    if (modifiers && runMatching(QKeySequence(event->key() | modifiers)))
        return;
    runMatching(QKeySequence(event->key()));
}

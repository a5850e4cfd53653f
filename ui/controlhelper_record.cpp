// Recording the medium that plays: the command behind the key and the dock's
// menu, and what the window says and does when a recording begins and ends.

#include "controlhelper_internal.h"

#include "application.h"
#include "controlhelper.h"
#include "coreplayer.h"
#include "coreplayer_recorder.h"
#include "logging.h"
#include "mainwindow.h"
#include "programdock.h"
#include "programlist.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ControlHelperInternal::recordFolder()
{
    // "~" alone gives the home folder and "~/clips" gives home + "/clips", since mid(1) drops only
    // the tilde. "~name/clips" matches neither test and is used as it stands.
    QString folder = Application::instance()->config().effectiveValue(QStringLiteral("record.path"));
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    if (!folder.isEmpty())
        return folder;
    // Reached only with an empty setting. A videos folder is taken as soon as the system names
    // one; unlike screenshotFolder(), this does not ask whether it exists.
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return !videos.isEmpty() ? videos : QDir::homePath();
}

// Starts or stops, and by itself reports only that there is nothing to record. The messages about
// begin, failure and end come from the player's signals, so they appear only for a player given to
// watchRecordings().
void ControlHelperInternal::internalToggleRecording()
{
    auto* window = qobject_cast<MainWindow*>(ControlHelper::mainWindow);
    CorePlayer* player = ControlHelper::corePlayer;
    if (!window || !player)
        return;
    // Asked before the medium is checked, so a running recording can be stopped even when nothing
    // is open any more.
    if (player->isRecording()) {
        player->stopRecording();
        return;
    }
    CorePlayer::Status status;
    // The order matters: status.open is read only after status() has returned true.
    if (window->currentPlayURL().isEmpty() || !player->status(status) || !status.open) {
        show({glyph("fa-circle") + tr("Nothing to record")});
        return;
    }
    // Named after the channel as the list names it; an address is never
    // part of the name (it may hold the account).
    const QString name = CorePlayerRecorder::baseName(window->currentPlayName(), QDateTime::currentDateTime());
    player->startRecording(recordFolder(), name);
}

// Call once for each player: a second call would connect the lambdas again and show each message
// twice. With `this` as context, the connections end when either object is destroyed.
void ControlHelperInternal::watchRecordings(CorePlayer* player)
{
    connect(player, &CorePlayer::recordingStarted, this, [this](const QString& path) {
        show({glyph("fa-circle") + tr("Recording into %1").arg(path)});
    });
    connect(player, &CorePlayer::recordingFailed, this, [this](const QString& error) {
        show({glyph("fa-circle") + tr("Cannot record: %1").arg(error)});
    });
    // A recording that broke off with an error may still have left a file, so the message then
    // names both the reason and the path.
    connect(player, &CorePlayer::recordingStopped, this, [this](const QString& path, const QString& error) {
        if (error.isEmpty())
            show({glyph("fa-stop") + tr("Recording saved: %1").arg(path)});
        else
            show({glyph("fa-stop") + tr("Recording stopped: %1").arg(error), tr("Saved: %1").arg(path)});
        // Depends on the file and not on `error`, so a recording cut short is listed too, while
        // one that left no file is not.
        if (ControlHelper::programDock && QFileInfo(path).isFile()) {
            ProgramListItem item;
            item.name = QFileInfo(path).fileName();
            item.url = path;
            ControlHelper::programDock->programList()->appendLocalPlayableFile(item);
        }
    });
}

void ControlHelperInternal::internalTimeshiftLive()
{
    CorePlayer* player = ControlHelper::corePlayer;
    CorePlayer::Timeshift shift;
    // Called for its answer only: false means the medium has no timeshift buffer, and the values
    // put in `shift` are not used.
    if (!player || !player->timeshift(shift)) {
        show({icon(QStringLiteral("fast-forward")) + tr("Not a live channel with a timeshift buffer")});
        return;
    }
    player->seekToLive();
    show({icon(QStringLiteral("fast-forward")) + tr("Back to live")});
}

// Like watchRecordings(), to be called once for each player. Both signals give seconds as a
// double, and qRound() makes them whole for the text: 12.6 is shown as 13.
void ControlHelperInternal::watchTimeshift(CorePlayer* player)
{
    connect(player, &CorePlayer::timeshiftMoved, this, [this](double seconds) {
        show({icon(QStringLiteral("fast-forward"))
              + tr("The oldest part of the timeshift buffer was dropped: moved on by %1 s").arg(qRound(seconds))});
    });
    connect(player, &CorePlayer::timeshiftDiskFull, this, [this](double held) {
        show({icon(QStringLiteral("fast-forward"))
              + tr("The disk is full: the timeshift buffer keeps only the last %1 s").arg(qRound(held))});
    });
}

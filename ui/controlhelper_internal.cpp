/*
 * Carries out the commands: each method acts on the player or the window, and most then tell the
 * outcome through show(), which writes lines to the on-screen message. Player, message and window
 * are read from ControlHelper's static pointers at the time of use, so these must be set. Changes
 * of stream are finished later by the player: such a command gets a ticket, shows the old value
 * with a placeholder, and leaves a callback with whenStreamsChanged() that shows the new value.
 * The other commands read the player's state back straight after the call.
 */
#include "controlhelper_internal.h"

#include "application.h"
#include "controlhelper.h"
#include "coreplayer.h"
#include "guidetext.h"
#include "mainwindow.h"
#include "onscreenmessage.h"
#include "programlist.h"

#include <QWidget>

#include <functional>

namespace {

// Read anew on each call rather than stored, so a later initialize() takes effect here at once.
CorePlayer* player() { return ControlHelper::corePlayer; }
OnScreenMessage* osd() { return ControlHelper::onScreenMessage; }

// Names the usual layouts, 8 as 7.1 and 6 as 5.1; other counts are shown as a plain number, so 4
// gives "4 channels". The class's tr() is used so that the texts share its translation context.
QString channelText(int channels)
{
    switch (channels) {
    case 8:
        return QStringLiteral("7.1 ") + ControlHelperInternal::tr("channels");
    case 6:
        return QStringLiteral("5.1 ") + ControlHelperInternal::tr("channels");
    case 2:
        return ControlHelperInternal::tr("stereo channels");
    default:
        return QString::number(channels) + QLatin1Char(' ') + ControlHelperInternal::tr("channels");
    }
}

// What a stream key shows is told again once the player has made the
// change (it happens in the reader thread, a moment later): only for the
// latest key, and not once another medium has opened.
QMetaObject::Connection pendingChange;
// Paired with pendingChange: the two are made together and dropped together.
QMetaObject::Connection pendingOpen;

// Keeps at most one callback waiting. The ticket is the number the player gave the change; tell is
// copied into the connection, so what it captures must be held by value.
void whenStreamsChanged(qint64 ticket, const std::function<void()>& tell)
{
    // Done before the ticket is looked at, so a key that changes nothing also ends the wait of the
    // key before it. Disconnecting a connection that is empty or already ended does nothing.
    QObject::disconnect(pendingChange);
    QObject::disconnect(pendingOpen);
    // No change is under way, and so there is nothing to wait for.
    if (ticket <= 0)
        return;
    // The player is also the context object: the callback runs in the player's thread, even if the
    // signal comes from the reader thread, and the connection ends with the player.
    pendingChange = QObject::connect(player(), &CorePlayer::streamsChanged, player(), [ticket, tell](qint64 done) {
        // Reports of earlier changes are passed over. With ticket 7, a report of 6 is ignored,
        // while 7 or anything higher means the change is done.
        if (done < ticket)
            return;
        // Both go before tell(), so the callback fires once for each request.
        QObject::disconnect(pendingChange);
        QObject::disconnect(pendingOpen);
        tell();
    });
    // A newly opened medium has streams of its own, so the old value of the waiting message would
    // no longer fit. The wait ends without telling anything.
    pendingOpen = QObject::connect(player(), &CorePlayer::opened, player(), [] {
        QObject::disconnect(pendingChange);
        QObject::disconnect(pendingOpen);
    });
}

// Until the change is made, the new stream reads as this.
const QString kPending = QStringLiteral("\u2026");

} // namespace

// Goes from a name to a glyph in two steps: the configuration gives the font alias for the name,
// and the icon font gives the character for the alias. Two spaces follow to set it off from the
// text; without an application they are all that is returned.
QString ControlHelperInternal::icon(const QString& name)
{
    Application* app = Application::instance();
    if (!app)
        return QStringLiteral("  ");
    const QString alias = app->config().value(QStringLiteral("app.iconfont.icon.") + name);
    return QString(app->iconFont()[alias]) + QStringLiteral("  ");
}

// For callers that know the font alias itself; the configuration is not asked, so the icon cannot
// be changed there.
QString ControlHelperInternal::glyph(const char* alias)
{
    Application* app = Application::instance();
    if (!app)
        return QStringLiteral("  ");
    return QString(app->iconFont()[QLatin1String(alias)]) + QStringLiteral("  ");
}

// The ratio is packed into one integer whose last digit is the height: 43 becomes 4:3 and 169
// becomes 16:9. Zero means that no ratio is forced.
QString ControlHelperInternal::aspectionText(int aspection)
{
    if (aspection == 0)
        return tr("default");
    return QStringLiteral("%1:%2").arg(aspection / 10).arg(aspection % 10);
}

// The common end of the commands: all lines are added first, then presented together, and their
// clearing is scheduled last.
void ControlHelperInternal::show(const QStringList& lines)
{
    for (const QString& line : lines)
        osd()->appendLine(QString(), line);
    osd()->present();
    osd()->clearLater();
}

// The status is read here, so callers seek first and call this afterwards.
void ControlHelperInternal::showWithStatus(const QString& first)
{
    show({first, osd()->getPlayStatusString()});
}

// close() sends the window a close event, which the window can still refuse.
void ControlHelperInternal::internalQuitProgram()
{
    ControlHelper::mainWindow->close();
}

void ControlHelperInternal::internalQuitFullScreen()
{
    ControlHelper::mainWindow->showNormal();
}

// Asks the window for its state instead of keeping a flag, so it also follows changes made by the
// window system.
void ControlHelperInternal::internalToggleFullscreen()
{
    QWidget* window = ControlHelper::mainWindow;
    if (window->isFullScreen())
        window->showNormal();
    else
        window->showFullScreen();
}

void ControlHelperInternal::internalToggleAudioStereoChannels()
{
    // Taken before the request, because the player may report the new value at any time after it.
    const int old = player()->getAudioStereoChannels();
    const qint64 ticket = player()->toggleAudioStereoChannels();
    auto text = [](int n) { return n == 0 ? QStringLiteral("default") : QString::number(n); };
    // Used twice, now and perhaps again after this method has returned, hence the captures by
    // value.
    auto tell = [this, old, text](const QString& now) {
        show({icon(QStringLiteral("audio")) + tr("Toggle audio stereo channels: ") + text(old)
              + QStringLiteral(" -> ") + now});
    };
    // With a ticket, the message first reads "2 -> …" for an old value of 2, and the second call
    // replaces the dots with the real value. Without one, the old value stands on both sides to
    // show that nothing changed.
    tell(ticket > 0 ? kPending : text(old));
    whenStreamsChanged(ticket, [tell, text] { tell(text(player()->getAudioStereoChannels())); });
}

void ControlHelperInternal::internalTogglePlayPause()
{
    bool paused = false;
    // The player reports through the reference, and the value picks the icon for the state now
    // reached.
    player()->togglePause(paused);
    show({icon(paused ? QStringLiteral("pause") : QStringLiteral("play")) + tr("Toggle play/pause")});
}

void ControlHelperInternal::internalToggleEnableDisableSubtitle()
{
    bool enabled = false;
    player()->enableDisableSubtitle(enabled);
    show({tr("Toggle enable/disable subtitle"),
          enabled ? icon(QStringLiteral("toggle-on")) + tr("Enabled")
                  : icon(QStringLiteral("toggle-off")) + tr("Disabled")});
}

// A change of programme can replace audio, video and subtitle at once, so all three old values are
// kept and told under a single ticket.
void ControlHelperInternal::internalCycleProgramStream()
{
    const QString oldAudio = player()->currentAudioLang();
    const QString oldVideo = QString::number(player()->currentVideoIndex());
    const QString oldSubtitle = player()->currentSubtitleLang();
    const qint64 ticket = player()->cycleProgramStream();
    auto tell = [=](const QString& audio, const QString& video, const QString& subtitle) {
        show({tr("Cycle program"),
              icon(QStringLiteral("audio")) + tr("Audio:") + QLatin1Char(' ') + oldAudio
                  + QStringLiteral(" -> ") + audio,
              icon(QStringLiteral("video")) + tr("Video:") + QLatin1Char(' ') + oldVideo
                  + QStringLiteral(" -> ") + video,
              icon(QStringLiteral("subtitle")) + tr("Subtitle:") + QLatin1Char(' ') + oldSubtitle
                  + QStringLiteral(" -> ") + subtitle});
    };
    // Either all three are pending or none is, as one ticket covers them.
    if (ticket > 0)
        tell(kPending, kPending, kPending);
    else
        tell(oldAudio, oldVideo, oldSubtitle);
    // The values are read inside the callback, not captured, since they are known only when the
    // change is done.
    whenStreamsChanged(ticket, [tell] {
        tell(player()->currentAudioLang(), QString::number(player()->currentVideoIndex()),
             player()->currentSubtitleLang());
    });
}

// Same course as for the channels above: remember the old, request, show the placeholder, then
// tell the new. The video and subtitle versions below differ only in what they read and request.
void ControlHelperInternal::internalCycleAudioStream()
{
    const QString old = player()->currentAudioLang();
    const qint64 ticket = player()->cycleAudioStream();
    auto tell = [this, old](const QString& now) {
        show({icon(QStringLiteral("audio")) + tr("Cycle audio") + QLatin1Char(' ') + old
              + QStringLiteral("->") + now});
    };
    tell(ticket > 0 ? kPending : old);
    whenStreamsChanged(ticket, [tell] { tell(player()->currentAudioLang()); });
}

void ControlHelperInternal::internalCycleVideoStream()
{
    // Video streams are told by index, where audio and subtitles are told by language.
    const QString old = QString::number(player()->currentVideoIndex());
    const qint64 ticket = player()->cycleVideoStream();
    auto tell = [this, old](const QString& now) {
        show({icon(QStringLiteral("video")) + tr("Cycle video") + QLatin1Char(' ') + old
              + QStringLiteral("->") + now});
    };
    tell(ticket > 0 ? kPending : old);
    whenStreamsChanged(ticket, [tell] { tell(QString::number(player()->currentVideoIndex())); });
}

void ControlHelperInternal::internalCycleSubtitleStream()
{
    const QString old = player()->currentSubtitleLang();
    const qint64 ticket = player()->cycleSubtitleStream();
    auto tell = [this, old](const QString& now) {
        show({icon(QStringLiteral("subtitle")) + tr("Cycle subtitle") + QLatin1Char(' ') + old
              + QStringLiteral("->") + now});
    };
    tell(ticket > 0 ? kPending : old);
    whenStreamsChanged(ticket, [tell] { tell(player()->currentSubtitleLang()); });
}

// There is no ticket here, so the new ratio is read back directly after the call.
void ControlHelperInternal::internalToggleVideoAspection()
{
    const int old = player()->getVideoAspection();
    player()->toggleVideoAspection();
    show({icon(QStringLiteral("video")) + tr("Toggle video aspection: ") + aspectionText(old)
          + QStringLiteral(" -> ") + aspectionText(player()->getVideoAspection())});
}

void ControlHelperInternal::internalReopenAudio()
{
    player()->reopenAudio();
    show({icon(QStringLiteral("audio")) + tr("Reconfigure audio stream")});
}

void ControlHelperInternal::internalReopenVideo()
{
    player()->reopenVideo();
    show({icon(QStringLiteral("video")) + tr("Reconfigure video stream")});
}

void ControlHelperInternal::internalSeekForward()
{
    // The step is in seconds and comes from the configuration on each key press. It is 0 without
    // an application, and also when the setting is missing or not a number.
    const int step = Application::instance()
        ? Application::instance()->config().value(QStringLiteral("app.play.seek_interval_seconds")).toInt()
        : 0;
    player()->seekRelative(step);
    // trimmed() takes off the two spaces that icon() adds, as the icon stands alone on its line.
    showWithStatus(icon(QStringLiteral("fast-forward")).trimmed());
}

void ControlHelperInternal::internalSeekBackward()
{
    const int step = Application::instance()
        ? Application::instance()->config().value(QStringLiteral("app.play.seek_interval_seconds")).toInt()
        : 0;
    // The same setting as for seeking forward, with the sign turned.
    player()->seekRelative(-step);
    showWithStatus(icon(QStringLiteral("fast-backward")).trimmed());
}

void ControlHelperInternal::internalSeekNormalized(double position)
{
    player()->seekNormalized(position);
    showWithStatus(icon(QStringLiteral("play")) + tr("Seeking"));
}

// The new index is asked of the player and not computed as old + 1, so the line shows the chapter
// the player reports.
void ControlHelperInternal::internalSeekChapterForward()
{
    const int old = player()->currentChapterIndex();
    player()->seekChapter(1);
    show({icon(QStringLiteral("chapter")) + tr("Cycle chapter") + QLatin1Char(' ')
          + QString::number(old) + QStringLiteral("->") + QString::number(player()->currentChapterIndex())});
}

void ControlHelperInternal::internalSeekChapterBackward()
{
    const int old = player()->currentChapterIndex();
    player()->seekChapter(-1);
    show({icon(QStringLiteral("chapter")) + tr("Cycle chapter") + QLatin1Char(' ')
          + QString::number(old) + QStringLiteral("->") + QString::number(player()->currentChapterIndex())});
}

void ControlHelperInternal::internalSetAudioVolume(int volume)
{
    player()->setVolume(volume);
    // Shows the volume the player now has, which need not be the one asked for.
    show({icon(QStringLiteral("volume-up")) + QString::number(player()->getVolume())});
}

void ControlHelperInternal::internalToggleMute()
{
    player()->toggleMute();
    // Read after the toggle, so the icon and text describe the new state.
    const bool muted = player()->isMuted();
    show({muted ? icon(QStringLiteral("volume-off")) + tr("Sound off") : icon(QStringLiteral("volume-up")) + tr("Sound on")});
}

void ControlHelperInternal::internalAudioIncrease()
{
    player()->increaseVolume(1);
    show({icon(QStringLiteral("volume-up")) + QString::number(player()->getVolume())});
}

void ControlHelperInternal::internalAudioDecrease()
{
    player()->decreaseVolume(-1);
    const int volume = player()->getVolume();
    // The icon follows the volume that results: at 0 it is the one used for muted sound.
    show({icon(volume > 0 ? QStringLiteral("volume-down") : QStringLiteral("volume-off"))
          + QString::number(volume)});
}

// Collects everything first and shows it as one message: the player's streams and settings, then
// the provider's details, then the guide. The last two are left out when there are none.
void ControlHelperInternal::internalShowInformation()
{
    const QString audio = player()->currentAudioLang();
    const int video = player()->currentVideoIndex();
    const QString subtitle = player()->currentSubtitleLang();
    const QString size = player()->getSize();
    const int channels = player()->getAudioStereoChannels();
    const int aspection = player()->getVideoAspection();
    ConfigFile& config = Application::instance()->config();
    const bool hwaccel = player()->isHardwareDecoding();
    const QString device = config.value(QStringLiteral("user.hwaccel.preferred_device"));
    const QString output = config.value(QStringLiteral("user.audio.output_device"));

    // The programme on now and next of the channel that plays, with what
    // the guide says of them (a long description is cut short).
    QStringList guideLines;
    // Null if the window is not a MainWindow; the guide and the details are then skipped.
    auto* window = qobject_cast<MainWindow*>(ControlHelper::mainWindow);
    if (const EpgStore::NowNext* guide = window ? window->playingGuide() : nullptr) {
        // Adds one line with time and title, and a second with the description if there is one.
        const auto describe = [&guideLines](const QString& label, const EpgProgramme& programme) {
            guideLines << icon(QStringLiteral("video")) + label + QLatin1Char(' ') + GuideText::timeRange(programme)
                    + QLatin1Char(' ') + programme.title;
            // Line breaks and runs of spaces become single spaces, so the length below counts only
            // text that is shown.
            QString text = programme.description.simplified();
            // The result never exceeds 160 characters: 160 stay as they are, while 161 are cut to
            // 159 plus the ellipsis.
            if (text.size() > 160)
                text = text.left(159) + QChar(0x2026);
            if (!text.isEmpty())
                guideLines << text;
        };
        if (guide->hasNow)
            describe(tr("Now:"), guide->now);
        if (guide->hasNext)
            describe(tr("Next:"), guide->next);
    }

    // A provider's film: what the provider says of it.
    if (window && !window->playingDetails().isEmpty())
        guideLines = window->playingDetails() + guideLines;

    osd()->appendLineInit();
    // The guide lines are joined on at the end, so the fixed part keeps its order whether or not a
    // guide exists.
    show(QStringList{tr("Program information"),
          icon(QStringLiteral("audio")) + tr("Audio Stream:") + QLatin1Char(' ') + audio,
          icon(QStringLiteral("audio")) + tr("Audio Stereo Channels:") + QLatin1Char(' ') + channelText(channels),
          icon(QStringLiteral("video")) + tr("Video Stream:") + QLatin1Char(' ') + QString::number(video),
          icon(QStringLiteral("video")) + tr("Video Aspection:") + QLatin1Char(' ') + aspectionText(aspection),
          icon(QStringLiteral("video")) + tr("Video Size:") + QLatin1Char(' ') + size,
          icon(QStringLiteral("subtitle")) + tr("Subtitle Stream:") + QLatin1Char(' ') + subtitle,
          icon(QStringLiteral("video")) + tr("Hardware acceleration:") + QLatin1Char(' ')
              + (hwaccel ? tr("Enabled") : tr("Disabled")),
          icon(QStringLiteral("video")) + tr("Hardware acceleration device:") + QLatin1Char(' ')
              + (device.isEmpty() ? QStringLiteral("default") : device),
          icon(QStringLiteral("audio")) + tr("Audio output device:") + QLatin1Char(' ')
              + (output.isEmpty() ? QStringLiteral("default") : output),
          icon(QStringLiteral("video")) + tr("Picture output:") + QLatin1Char(' ')
              + (player()->outputKind() == CorePlayer::OutputKind::Raster ? tr("raster (without OpenGL)")
                                                                           : tr("OpenGL"))}
         + guideLines);
}

void ControlHelperInternal::internalShowControlWidget()
{
    auto* window = qobject_cast<MainWindow*>(ControlHelper::mainWindow);
    if (!window)
        return;
    window->controlWidget()->show();
    // show() alone would leave a bar that is already visible under other widgets; raise() brings
    // it to the top.
    window->controlWidget()->raise();
    show({glyph("fa-sliders") + tr("Show control bar")});
}

void ControlHelperInternal::internalToggleFavorite()
{
    auto* window = qobject_cast<MainWindow*>(ControlHelper::mainWindow);
    if (!window)
        return;
    // An empty address means that nothing has been played that could be marked, so the list is
    // left alone.
    if (window->currentPlayURL().isEmpty()) {
        show({glyph("fa-star") + tr("Nothing to add to the favorites")});
        return;
    }
    // Filled by position, so the order must match the members of ProgramListItem; the last two
    // strings stay empty.
    const ProgramListItem item{window->currentPlayName(), window->currentPlayURL(), QString(), QString()};
    // The list decides the direction, and its answer picks the filled or the hollow star and the
    // text that goes with it.
    const bool added = window->programDock()->programList()->toggleFavoriteProgram(item);
    show({glyph(added ? "fa-star" : "fa-star-o")
          + (added ? tr("Added to favorites:") : tr("Removed from favorites:")) + QLatin1Char(' ')
          + item.name});
}

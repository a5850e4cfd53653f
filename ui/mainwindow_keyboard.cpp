// The keyboard: the table of bindable commands and the key dispatcher, the
// channel commands and the channel number typed digit by digit.

#include "mainwindow.h"

#include "application.h"
#include "controlhelper.h"
#include "epgchannelkey.h"
#include "guidetext.h"
#include "logging.h"

#include <QDebug>
#include <QKeyEvent>
#include <QKeySequence>

namespace {

using ControlCommand = void (*)(QString&);

// A row runs either a command of ControlHelper or an action of the window
// (found by its object name). A holdable action moves on while its key is
// held, and acts once the key is let go.
struct ShortcutDefine {
    const char* configKey;
    const char* description;
    ControlCommand command;
    const char* action = nullptr;
    bool holdable = false;
};

const char kNextChannel[] = "nextChannelAction";
const char kPreviousChannel[] = "previousChannelAction";
const char kChannelBack[] = "channelBackAction";
const char kGuide[] = "guideAction";
const char kBackToLive[] = "backToLiveAction";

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
    {"shortcut.record_toggle", "Start/stop recording", ControlHelper::helperToggleRecording},
    {"shortcut.timeshift_live", "Back to live", nullptr, kBackToLive},
    {"shortcut.show_control_widget", "Show control bar", ControlHelper::helperShowControlWidget},
    {"shortcut.toggle_favorite", "Add to or remove from favorites", ControlHelper::helperToggleFavorite},
    {"shortcut.guide", "Programme guide", nullptr, kGuide},
    {"shortcut.channel_next", "Next channel", nullptr, kNextChannel, true},
    {"shortcut.channel_next_alt", "Next channel", nullptr, kNextChannel, true},
    {"shortcut.channel_previous", "Previous channel", nullptr, kPreviousChannel, true},
    {"shortcut.channel_previous_alt", "Previous channel", nullptr, kPreviousChannel, true},
    {"shortcut.channel_back", "Channel watched before", nullptr, kChannelBack},
};

// The configured sequence of a row: the user's, or the application's when
// the user's is empty or "default".
QKeySequence configuredSequence(const ShortcutDefine& row)
{
    const QString value = Application::instance()->config().effectiveValue(QLatin1String(row.configKey));
    return QKeySequence::fromString(value, QKeySequence::PortableText);
}

const ShortcutDefine* matching(const QKeySequence& pressed)
{
    for (const ShortcutDefine& row : PlayerShortcutDefines) {
        if (configuredSequence(row) == pressed)
            return &row;
    }
    return nullptr;
}

QList<QKeySequence> sequencesOf(const char* action)
{
    QList<QKeySequence> sequences;
    for (const ShortcutDefine& row : PlayerShortcutDefines) {
        if (row.action && qstrcmp(row.action, action) == 0) {
            const QKeySequence sequence = configuredSequence(row);
            if (!sequence.isEmpty())
                sequences << sequence;
        }
    }
    return sequences;
}

int digitOf(const QKeyEvent* event)
{
    // With Ctrl, Alt or Meta a digit is a shortcut of its own.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return -1;
    const int key = event->key();
    return key >= Qt::Key_0 && key <= Qt::Key_9 ? key - Qt::Key_0 : -1;
}

} // namespace

QStringList MainWindow::shortcutCommandKeys()
{
    QStringList keys;
    for (const ShortcutDefine& row : PlayerShortcutDefines)
        keys << QLatin1String(row.configKey);
    return keys;
}

void MainWindow::createChannelActions()
{
    // Not added to a widget: their keys reach them through keyPressEvent,
    // which tells the zapper while a key is held. (An action in a menu bar
    // would take its key itself, and a held key would open every channel
    // it passes.)
    m_nextChannelAction = new QAction(tr("Next channel"), this);
    m_nextChannelAction->setObjectName(QLatin1String(kNextChannel));
    connect(m_nextChannelAction, &QAction::triggered, this, [this] { m_zapper.step(1); });
    m_previousChannelAction = new QAction(tr("Previous channel"), this);
    m_previousChannelAction->setObjectName(QLatin1String(kPreviousChannel));
    connect(m_previousChannelAction, &QAction::triggered, this, [this] { m_zapper.step(-1); });
    m_channelBackAction = new QAction(tr("Channel watched before"), this);
    m_channelBackAction->setObjectName(QLatin1String(kChannelBack));
    connect(m_channelBackAction, &QAction::triggered, this, [this] { m_zapper.back(); });
    m_guideAction = new QAction(tr("Programme guide"), this);
    m_guideAction->setObjectName(QLatin1String(kGuide));
    connect(m_guideAction, &QAction::triggered, this, &MainWindow::showGuide);
    m_backToLiveAction = new QAction(tr("Back to live"), this);
    m_backToLiveAction->setObjectName(QLatin1String(kBackToLive));
    connect(m_backToLiveAction, &QAction::triggered, this, &MainWindow::backToLive);
    updateChannelShortcuts();
}

void MainWindow::updateChannelShortcuts()
{
    m_nextChannelAction->setShortcuts(sequencesOf(kNextChannel));
    m_previousChannelAction->setShortcuts(sequencesOf(kPreviousChannel));
    m_channelBackAction->setShortcuts(sequencesOf(kChannelBack));
    m_guideAction->setShortcuts(sequencesOf(kGuide));
    m_backToLiveAction->setShortcuts(sequencesOf(kBackToLive));
}

void MainWindow::connectZapping()
{
    connect(m_dock.programList(), &ProgramList::entryChosen, this,
            [this](ProgramListModel::Group group, int position) {
                if (group == ProgramListModel::Iptv)
                    m_zapper.chosenFrom(ZapChannel::Iptv, position);
                else if (group == ProgramListModel::Favorite)
                    m_zapper.chosenFrom(ZapChannel::Favorites, position);
            });
    connect(&m_zapper, &ChannelZapper::selected, &m_banner, &ChannelBanner::showChannel);
    connect(&m_zapper, &ChannelZapper::playRequested, this, &MainWindow::stopStartPlay);
    connect(&m_zapper, &ChannelZapper::numberChanged, this, [this](const QString& digits) {
        if (digits.isEmpty()) {
            m_osd.clearTimeout();
            return;
        }
        m_osd.appendLine(QString(), tr("Channel %1").arg(digits + QLatin1Char('_')));
        m_osd.present();
        m_osd.clearLater();
    });
    connect(&m_zapper, &ChannelZapper::numberUnknown, this, [this](int number) {
        m_osd.appendLine(QString(), tr("There is no channel %1").arg(number));
        m_osd.present();
        m_osd.clearLater();
    });
    ProgramListModel* model = m_dock.programList()->programModel();
    m_banner.setLogoSource([model](const QString& logoUrl) { return model->logoPixmap(logoUrl); });

    // The banner's programme lines come from the guide's in-memory now and
    // next; a channel not held yet is asked for and filled in when it comes.
    auto bannerKey = [](const ZapChannel& channel) {
        return epgChannelKey(channel.item.tvgId, channel.item.tvgName, channel.item.name);
    };
    auto fillBanner = [this, bannerKey](const ZapChannel& channel) {
        const QString key = bannerKey(channel);
        const EpgStore::NowNext* guide = m_epg.cachedNowNext(key);
        if (!guide) {
            m_epg.requestNowNext({key});
            return;
        }
        m_banner.setGuide(GuideText::nowLine(*guide),
                          guide->hasNow ? GuideText::progress(guide->now, m_epg.now()) : -1.0,
                          GuideText::nextLine(*guide));
    };
    connect(&m_banner, &ChannelBanner::channelShown, this, fillBanner);
    connect(&m_epg, &EpgService::nowNextChanged, this, [this, bannerKey, fillBanner](const QStringList& keys) {
        if (m_banner.isVisible() && keys.contains(bannerKey(m_banner.channel())))
            fillBanner(m_banner.channel());
    });
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // A channel number being typed takes the digits, Return, Backspace and
    // Escape first: Return is a shortcut too.
    if (m_zapper.numberPending()) {
        const int digit = digitOf(event);
        if (digit >= 0) {
            m_zapper.typeDigit(digit);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_zapper.commitNumber();
            return;
        case Qt::Key_Backspace:
            m_zapper.eraseDigit();
            return;
        case Qt::Key_Escape:
            m_zapper.cancelNumber();
            return;
        default:
            break;
        }
    }

    // Read on every press, so a changed binding works at once. A binding
    // with modifiers matches exactly; otherwise the bare key does, so that
    // Shift+Right still seeks.
    const int modifiers = int(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier
                                                    | Qt::AltModifier | Qt::MetaModifier));
    const ShortcutDefine* row = modifiers ? matching(QKeySequence(event->key() | modifiers)) : nullptr;
    if (!row)
        row = matching(QKeySequence(event->key()));
    if (!row) {
        // A digit no shortcut takes begins a channel number.
        const int digit = digitOf(event);
        if (digit >= 0)
            m_zapper.typeDigit(digit);
        return;
    }
    if (row->command) {
        QString result;
        row->command(result);
        return;
    }
    auto* action = findChild<QAction*>(QLatin1String(row->action), Qt::FindDirectChildrenOnly);
    if (!action)
        return;
    if (row->holdable) {
        m_heldChannelKey = event->key();
        m_zapper.holdKey();
    }
    action->trigger();
}

void MainWindow::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats as presses and releases marked as repeats: only
    // the real release counts.
    if (event->isAutoRepeat() || event->key() != m_heldChannelKey) {
        QMainWindow::keyReleaseEvent(event);
        return;
    }
    m_heldChannelKey = 0;
    m_zapper.releaseKey();
}

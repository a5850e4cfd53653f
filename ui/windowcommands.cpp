/*
 * Builds one set of QActions and menus, and the context menu, the empty view's buttons and the
 * window's keys all end in the same slots. Commands that act on the player go through
 * ControlHelper. What the user opens goes to the window's openRequest() or, for the address of a
 * channel list, to the list updater, whose signals come back here. The table filled by addAction()
 * drives the texts and the displayed keys, so retranslate() and refreshShortcuts() can renew both
 * at any time. Menu contents and check marks are read afresh on aboutToShow, so they need no
 * updating while the menus are closed.
 */
#include "windowcommands.h"

#include "application.h"
#include "controlhelper.h"
#include "coreplayer.h"
#include "emptywindowview.h"
#include "iptvlistupdater.h"
#include "logging.h"
#include "mainwindow.h"
#include "onscreenmessage.h"
#include "prefdialog.h"
#include "programdock.h"
#include "programlist.h"
#include "shortcutlist.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QStandardPaths>

namespace {

// The Application must exist before this is called, since its instance is used unchecked.
ConfigFile& config()
{
    return Application::instance()->config();
}

// Reads a comma-separated setting into lower-case suffixes without blanks or duplicates: "MKV,
// ts,,mkv" gives mkv and ts. An empty setting gives an empty list, because its single empty part
// is skipped.
QStringList suffixes(const char* key)
{
    QStringList list;
    const QStringList parts = config().value(QStringLiteral("app.") + QLatin1String(key)).split(QLatin1Char(','));
    for (const QString& part : parts) {
        const QString suffix = part.trimmed().toLower();
        if (!suffix.isEmpty() && !list.contains(suffix))
            list << suffix;
    }
    return list;
}

// Turns suffixes into the space-separated form a file dialog filter takes: mkv, * and ts become
// "*.mkv *.ts". A lone "*" is left out, as it would become "*.*" and make a filter for one kind
// match nearly everything.
QString patterns(const QStringList& suffixes)
{
    QStringList globs;
    for (const QString& suffix : suffixes) {
        if (suffix != QLatin1String("*"))
            globs << QStringLiteral("*.") + suffix;
    }
    return globs.join(QLatin1Char(' '));
}

// The helpers write a reply into the string they are given. A menu entry has no place for it, so
// it is dropped here.
void runCommand(void (*command)(QString&))
{
    QString result;
    command(result);
}

} // namespace

// The order matters: the actions come first, then the menus that hold them, and retranslate()
// last, because it sets the texts and keys of both.
WindowCommands::WindowCommands(MainWindow* window)
    : QObject(window)
    , m_window(window)
    , m_emptyView(new EmptyWindowView(window->player()))
    , m_addressHistory(AddressHistory::defaultFilePath())
{
    // QT_TR_NOOP only marks the text for translation. The action stays without a text until
    // retranslate() runs at the end of the constructor.
    m_openFile = addAction(QStringLiteral("openFileAction"), QT_TR_NOOP("Open File…"));
    m_openFile->setShortcut(QKeySequence::Open);
    m_openAddress = addAction(QStringLiteral("openAddressAction"), QT_TR_NOOP("Open Address…"));
    m_openAddress->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_openFolder = addAction(QStringLiteral("openFolderAction"), QT_TR_NOOP("Open Folder…"));
    m_addChannelList = addAction(QStringLiteral("addChannelListAction"), QT_TR_NOOP("Add Channel List…"));
    m_shortcutList = addAction(QStringLiteral("shortcutListAction"), QT_TR_NOOP("Keyboard shortcuts"));
    m_shortcutList->setShortcuts({QKeySequence(Qt::Key_F1), QKeySequence(QStringLiteral("?"))});
    // Live on the window: these keys belong to no configurable command.
    window->addActions({m_openFile, m_openAddress, m_shortcutList});

    // A third argument names the setting that holds the key. refreshShortcuts() fills it in, so no
    // shortcut is set here.
    m_playPause = addAction(QStringLiteral("playPauseAction"), QT_TR_NOOP("Play/Pause"), "shortcut.play_pause_toggle");
    m_fullScreen = addAction(QStringLiteral("fullScreenAction"), QT_TR_NOOP("Full screen"), "shortcut.fullscreen_toggle");
    m_screenshot = addAction(QStringLiteral("screenshotAction"), QT_TR_NOOP("Screenshot"), "shortcut.screenshot");
    m_programList = addAction(QStringLiteral("programListAction"), QT_TR_NOOP("Programme list"));
    m_programList->setCheckable(true);
    m_preferences = addAction(QStringLiteral("preferencesAction"), QT_TR_NOOP("Preferences…"));
    m_quit = addAction(QStringLiteral("quitAction"), QT_TR_NOOP("Quit"), "shortcut.quit_program");
    m_originalAspect = addAction(QStringLiteral("originalAspectAction"), QT_TR_NOOP("Original"));
    m_crop43 = addAction(QStringLiteral("crop43Action"), QT_TR_NOOP("Crop to 4:3"), "shortcut.video_aspection_toggle");
    m_fullScreen->setCheckable(true);
    m_originalAspect->setCheckable(true);
    m_crop43->setCheckable(true);
    // The group is exclusive, so checking one aspect unchecks the other. Choosing the one already
    // checked still emits triggered(), which is why chooseAspect compares before it toggles.
    auto* aspects = new QActionGroup(this);
    aspects->addAction(m_originalAspect);
    aspects->addAction(m_crop43);

    connect(m_openFile, &QAction::triggered, this, &WindowCommands::showOpenFileDialog);
    connect(m_openAddress, &QAction::triggered, this, &WindowCommands::showOpenAddressDialog);
    connect(m_openFolder, &QAction::triggered, this, &WindowCommands::showOpenFolderDialog);
    connect(m_addChannelList, &QAction::triggered, this, &WindowCommands::showAddChannelListDialog);
    connect(m_shortcutList, &QAction::triggered, this, &WindowCommands::showShortcutList);
    connect(m_playPause, &QAction::triggered, this, [] { runCommand(ControlHelper::helperTogglePlayPause); });
    connect(m_fullScreen, &QAction::triggered, this, [] { runCommand(ControlHelper::helperToggleFullscreen); });
    connect(m_screenshot, &QAction::triggered, this, [] { runCommand(ControlHelper::helperTakeScreenshot); });
    connect(m_programList, &QAction::triggered, this, [] { ControlHelper::helperToggleShowProgramList(); });
    connect(m_quit, &QAction::triggered, this, [] { runCommand(ControlHelper::helperQuitProgram); });
    // The dialog lives on the stack and exec() returns when it is closed, so a new one is built
    // each time.
    connect(m_preferences, &QAction::triggered, this, [this] {
        PrefDialog dialog(m_window);
        dialog.exec();
    });
    // The crop is one toggle in the player: toggled only when the choice
    // differs from what it shows.
    auto chooseAspect = [this](bool crop) {
        // With the aspect at 43, choosing the crop compares true with true and does nothing, while
        // choosing the original compares true with false and toggles once.
        if ((m_window->player()->getVideoAspection() == 43) != crop)
            runCommand(ControlHelper::helperToggleVideoAspection);
    };
    // chooseAspect is captured by copy: it is a local of the constructor, and a reference would
    // dangle by the time the action is triggered.
    connect(m_originalAspect, &QAction::triggered, this, [chooseAspect] { chooseAspect(false); });
    connect(m_crop43, &QAction::triggered, this, [chooseAspect] { chooseAspect(true); });

    m_contextMenu.setObjectName(QStringLiteral("pictureContextMenu"));
    m_recentMenu.setObjectName(QStringLiteral("recentMenu"));
    m_audioMenu.setObjectName(QStringLiteral("audioTrackMenu"));
    m_videoMenu.setObjectName(QStringLiteral("videoTrackMenu"));
    m_subtitleMenu.setObjectName(QStringLiteral("subtitleTrackMenu"));
    m_aspectMenu.setObjectName(QStringLiteral("aspectMenu"));
    m_contextMenu.addActions({m_openFile, m_openAddress, m_openFolder, m_addChannelList});
    m_contextMenu.addMenu(&m_recentMenu);
    m_contextMenu.addSeparator();
    m_contextMenu.addAction(m_playPause);
    m_contextMenu.addMenu(&m_audioMenu);
    m_contextMenu.addMenu(&m_subtitleMenu);
    m_contextMenu.addMenu(&m_videoMenu);
    m_aspectMenu.addActions({m_originalAspect, m_crop43});
    m_contextMenu.addMenu(&m_aspectMenu);
    m_contextMenu.addSeparator();
    m_contextMenu.addActions({m_fullScreen, m_screenshot, m_programList, m_shortcutList, m_preferences});
    m_contextMenu.addSeparator();
    m_contextMenu.addAction(m_quit);

    // The menus are filled when they open. The track menus read m_tracks at that moment, so
    // setTrackSource() may be called long after construction.
    connect(&m_recentMenu, &QMenu::aboutToShow, this, &WindowCommands::fillRecentMenu);
    connect(&m_audioMenu, &QMenu::aboutToShow, this,
            [this] { TrackMenu::fill(&m_audioMenu, TrackKind::Audio, m_tracks, m_window); });
    connect(&m_videoMenu, &QMenu::aboutToShow, this,
            [this] { TrackMenu::fill(&m_videoMenu, TrackKind::Video, m_tracks, m_window); });
    connect(&m_subtitleMenu, &QMenu::aboutToShow, this,
            [this] { TrackMenu::fill(&m_subtitleMenu, TrackKind::Subtitle, m_tracks, m_window); });
    // Brings the check marks in line with the real state, which keys and other parts can change as
    // well. setChecked() does not emit triggered(), so this runs no command.
    connect(&m_contextMenu, &QMenu::aboutToShow, this, [this] {
        m_fullScreen->setChecked(m_window->isFullScreen());
        m_programList->setChecked(ControlHelper::helperIsProgramListVisible());
        const bool crop = m_window->player()->getVideoAspection() == 43;
        m_crop43->setChecked(crop);
        m_originalAspect->setChecked(!crop);
    });
    // Filled now too, so their entries exist before the first showing.
    fillRecentMenu();
    // m_tracks is still null here, so the track menus get their line for no streams until they are
    // next opened.
    for (QMenu* menu : {&m_audioMenu, &m_videoMenu, &m_subtitleMenu})
        Q_EMIT menu->aboutToShow();

    CorePlayer* player = window->player();
    // The position comes in the coordinates of the widget that was clicked, so each connection
    // keeps its own area to map it to the screen.
    for (QWidget* area : {static_cast<QWidget*>(player), static_cast<QWidget*>(m_emptyView)}) {
        area->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(area, &QWidget::customContextMenuRequested, this,
                [this, area](const QPoint& pos) { m_contextMenu.popup(area->mapToGlobal(pos)); });
    }
    connect(m_emptyView, &EmptyWindowView::openFileClicked, this, &WindowCommands::showOpenFileDialog);
    connect(m_emptyView, &EmptyWindowView::openAddressClicked, this, &WindowCommands::showOpenAddressDialog);
    connect(m_emptyView, &EmptyWindowView::addChannelListClicked, this, &WindowCommands::showAddChannelListDialog);
    m_emptyView->setGeometry(player->rect());
    // Under the control bar, over the picture.
    window->controlWidget()->raise();
    // eventFilter() needs both: the player for its resizes, the window for a change of language.
    player->installEventFilter(this);
    window->installEventFilter(this);

    // The window may have no updater; then there are no fetch results to listen for.
    if (IptvListUpdater* updater = window->iptvListUpdater()) {
        connect(updater, &IptvListUpdater::listFetched, this, &WindowCommands::onListFetched);
        connect(updater, &IptvListUpdater::mediumFetched, this, [this](const QString& url) {
            m_window->openRequest({{url}});
        });
        connect(updater, &IptvListUpdater::listFetchFailed, this, [this](const QString&, const QString& reason) {
            showMessage(tr("Channel list not loaded: %1").arg(reason));
        });
    }
    // A key changed in the settings shows in the menus at once, without a restart.
    connect(&config(), &ConfigFile::userConfigChanged, this, &WindowCommands::refreshShortcuts);
    retranslate();
}

WindowCommands::~WindowCommands() = default;

// Creates an action owned by this object and enters it in m_translated. The text and the setting
// key are kept as bare pointers, so they must outlive this object, as string literals do. Without
// a setting key, refreshShortcuts() leaves the action's shortcut alone.
QAction* WindowCommands::addAction(const QString& objectName, const char* text, const char* settingKey)
{
    auto* action = new QAction(this);
    action->setObjectName(objectName);
    m_translated << Translated{action, text, settingKey};
    return action;
}

// Runs once at construction and again whenever the window's language changes. The texts are looked
// up from the untranslated source each time, not from what the action shows now, so any number of
// language changes works.
void WindowCommands::retranslate()
{
    for (const Translated& entry : qAsConst(m_translated))
        entry.action->setText(tr(entry.text));
    m_recentMenu.setTitle(tr("Recent"));
    m_audioMenu.setTitle(tr("Audio track"));
    m_subtitleMenu.setTitle(tr("Subtitle track"));
    m_videoMenu.setTitle(tr("Video track"));
    m_aspectMenu.setTitle(tr("Aspect ratio"));
    refreshShortcuts();
}

void WindowCommands::refreshShortcuts()
{
    // Shown in the menus only: these actions sit in popup menus alone, so
    // their keys never fire there; the window's dispatcher runs them.
    for (const Translated& entry : qAsConst(m_translated)) {
        // Actions without a setting key are skipped and so keep the fixed keys given in the
        // constructor.
        if (entry.settingKey)
            entry.action->setShortcut(ShortcutListDialog::configuredKey(QLatin1String(entry.settingKey)));
    }
    // A closed dialog can linger hidden until its deferred deletion, so the pointer alone does not
    // tell whether the list is on screen.
    if (m_shortcutDialog && m_shortcutDialog->isVisible())
        m_shortcutDialog->refresh();
}

// Subtitle leaves the switch for the final return, so every path returns a menu. A kind added to
// the enum without a case here would also get the subtitle menu.
QMenu* WindowCommands::trackMenu(TrackKind kind)
{
    switch (kind) {
    case TrackKind::Audio:
        return &m_audioMenu;
    case TrackKind::Video:
        return &m_videoMenu;
    case TrackKind::Subtitle:
        break;
    }
    return &m_subtitleMenu;
}

QStringList WindowCommands::fileDialogFilters()
{
    const QStringList playable = suffixes("localfileslist.suffix");
    const QStringList lists = suffixes("iptvlist.suffix");
    const QStringList images = suffixes("diskimagelist.suffix");
    QStringList all = playable;
    // suffixes() removes duplicates within one setting; this removes them between settings.
    // Playable mkv, ts and lists m3u, ts give mkv, ts, m3u.
    for (const QString& suffix : lists + images) {
        if (!all.contains(suffix))
            all << suffix;
    }
    // The dialog starts with the first filter selected, so the combined one has to stay in front.
    QStringList filters{
        tr("Media and channel lists (%1)").arg(patterns(all)),
        tr("Media files (%1)").arg(patterns(playable)),
        channelListFilter(),
        tr("Disc images (%1)").arg(patterns(images)),
    };
    // "*" among the playable suffixes: any file plays.
    filters << tr("All files (*)");
    return filters;
}

// Shared by the general file dialog and the one for adding a list, so both offer the same
// suffixes.
QString WindowCommands::channelListFilter()
{
    return tr("Channel lists (%1)").arg(patterns(suffixes("iptvlist.suffix")));
}

QList<ProgramListItem> WindowCommands::recentItems(const QList<ProgramListItem>& history, int limit)
{
    // The history keeps the newest last, and an item once.
    QList<ProgramListItem> items;
    // Walks from the newest end until limit items are found. Only the address is compared: for a,
    // b, a the result is a, b, and of two names for one address the newer one stays. A limit of 0
    // gives an empty list.
    for (int i = history.size() - 1; i >= 0 && items.size() < limit; --i) {
        bool seen = false;
        for (const ProgramListItem& item : qAsConst(items))
            seen = seen || item.url == history[i].url;
        if (!seen)
            items << history[i];
    }
    return items;
}

void WindowCommands::fillRecentMenu()
{
    // clear() deletes the entries the menu created itself, and their connections go with them, so
    // refilling does not pile up handlers.
    m_recentMenu.clear();
    const auto items = recentItems(m_window->programDock()->programList()->programLists().history());
    if (items.isEmpty()) {
        m_recentMenu.addAction(tr("(nothing played yet)"))->setEnabled(false);
        return;
    }
    for (const ProgramListItem& item : items) {
        QAction* action = m_recentMenu.addAction(item.name.isEmpty() ? item.url : item.name);
        // The item is captured by copy because the list it comes from ends with this function.
        connect(action, &QAction::triggered, this, [this, item] { m_window->stopStartPlay(item.name, item.url); });
    }
}

void WindowCommands::showMessage(const QString& text)
{
    OnScreenMessage* osd = m_window->onScreenMessage();
    osd->appendLine(QString(), text);
    osd->present();
    osd->clearLater();
}

void WindowCommands::showOpenFileDialog()
{
    // The movies folder is used only until something has been chosen. m_lastFolder is shared by
    // the file, folder and channel list dialogs, so each one starts where the last left off.
    const QString folder = m_lastFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)
        : m_lastFolder;
    const QStringList files = QFileDialog::getOpenFileNames(m_window, tr("Open File"), folder,
                                                            fileDialogFilters().join(QStringLiteral(";;")));
    // An empty list means the dialog was cancelled; the remembered folder then stays as it was.
    if (files.isEmpty())
        return;
    m_lastFolder = QFileInfo(files.first()).absolutePath();
    MainWindow::StartRequest request;
    request.items = files;
    request.playFirst = true;
    m_window->openRequest(request);
}

void WindowCommands::showOpenFolderDialog()
{
    const QString folder = QFileDialog::getExistingDirectory(m_window, tr("Open Folder"), m_lastFolder);
    if (folder.isEmpty())
        return;
    // The chosen folder itself is remembered here, while the file dialogs remember the folder that
    // holds the file.
    m_lastFolder = folder;
    // Walked off the GUI thread, breadth-first, as a dropped folder is.
    m_window->openRequest({{folder}});
}

void WindowCommands::showAddChannelListDialog()
{
    const QString file = QFileDialog::getOpenFileName(m_window, tr("Add Channel List"), m_lastFolder,
                                                      channelListFilter() + QStringLiteral(";;")
                                                          + tr("All files (*)"));
    if (file.isEmpty())
        return;
    m_lastFolder = QFileInfo(file).absolutePath();
    // Alone, as a dropped list: its channels replace those of the dock.
    m_window->openRequest({{file}});
}

void WindowCommands::showOpenAddressDialog()
{
    QInputDialog dialog(m_window);
    dialog.setObjectName(QStringLiteral("openAddressDialog"));
    dialog.setWindowTitle(tr("Open Address"));
    dialog.setLabelText(tr("Address of a stream or a channel list (headers after \"|\", e.g. "
                           "|User-Agent=…):"));
    dialog.setComboBoxEditable(true);
    dialog.setComboBoxItems(m_addressHistory.entries());
    // Clears the edit field after the history is filled in; otherwise the first entry of the
    // history would stand there as if typed.
    dialog.setTextValue(QString());
    dialog.resize(640, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted)
        return;
    openAddress(dialog.textValue());
}

// Sorts the text by OpenAddress::classify() and sends it down one of three ways. Only channel
// lists and playable addresses enter the history; local paths do not.
void WindowCommands::openAddress(const QString& text)
{
    const QString address = text.trimmed();
    switch (OpenAddress::classify(address)) {
    case OpenAddress::Invalid:
        // Confirming an empty field is passed over silently; only a text that was really typed
        // gets the message.
        if (!address.isEmpty())
            showMessage(tr("This address cannot be opened."));
        return;
    case OpenAddress::Local:
        m_window->openRequest({{address}});
        return;
    case OpenAddress::ChannelList:
        // Entered before the fetch, so an address whose list fails to load is still offered next
        // time. The outcome arrives later through the updater signals connected in the
        // constructor.
        m_addressHistory.add(address);
        if (IptvListUpdater* updater = m_window->iptvListUpdater())
            updater->fetchList(address);
        return;
    case OpenAddress::Play:
        m_addressHistory.add(address);
        m_window->openRequest({{address}});
        return;
    }
}

void WindowCommands::onListFetched(const QString&, const QList<ProgramListItem>& channels,
                                   const QMap<QString, QString>& header)
{
    // Asked for by the user: the channels of the list replace the dock's,
    // as a list file opened on its own does, and the first one plays.
    ProgramList* list = m_window->programDock()->programList();
    // The channels must be in place before getDefaultPlayProgram() is asked, or it would pick from
    // the old ones.
    list->replaceIPTVChannels(channels, header);
    m_window->programDock()->showNormal();
    ProgramListItem first;
    if (list->getDefaultPlayProgram(first))
        m_window->stopStartPlay(first.name, first.url);
}

void WindowCommands::showShortcutList()
{
    // The dialog deletes itself when closed and the QPointer then becomes null, so the next call
    // builds a new one. While it is open, the same dialog is only brought to the front.
    if (!m_shortcutDialog) {
        m_shortcutDialog = new ShortcutListDialog(m_window);
        m_shortcutDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_shortcutDialog->show();
    m_shortcutDialog->raise();
    m_shortcutDialog->activateWindow();
}

void WindowCommands::setIdle(bool idle)
{
    // Fitted to the player before it becomes visible, so it does not appear at an outdated size
    // first.
    if (idle)
        m_emptyView->setGeometry(m_window->player()->rect());
    m_emptyView->setVisible(idle);
}

bool WindowCommands::eventFilter(QObject* watched, QEvent* event)
{
    // When the resize event arrives the player already has its new size, so rect() is current. The
    // view is fitted even while hidden.
    if (watched == m_window->player() && event->type() == QEvent::Resize)
        m_emptyView->setGeometry(m_window->player()->rect());
    else if (watched == m_window && event->type() == QEvent::LanguageChange)
        retranslate();
    // The events are only observed: the base filter returns false, so the player and the window
    // still handle them.
    return QObject::eventFilter(watched, event);
}

#pragma once

#include "channelbanner.h"
#include "channelzapper.h"
#include "controlwidget.h"
#include "coreplayer.h"
#include "epgupdater.h"
#include "epgservice.h"
#include "iptvlistupdater.h"
#include "mediascan.h"
#include "onscreenmessage.h"
#include "playbackmonitor.h"
#include "playertracksource.h"
#include "programlist_accountfeed.h"
#include "programdock.h"
#include "programlist.h"
#include "programlogoloader.h"
#include "programlist_item.h"
#include "runmarker.h"
#include "screensaverinhibitor.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMainWindow>

class GuideWindow;
class WindowCommands;
#include <QTimer>

// The player's window: the picture fills it, the dock sits on the left,
// short messages appear over the picture. It is the one entry point of play
// requests and remembers what was played between runs.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // What the command line asks for at start.
    struct StartRequest {
        // Files, folders, channel lists or stream addresses; the item chosen
        // last plays (as with a drop).
        QStringList items;
        // Where the item started now begins, in seconds; negative: where it
        // was left the last time.
        int64_t startSeconds = -1;
        // The sound level (0 to 100) from the start; negative: the configured one.
        int volume = -1;
        // The first item chosen plays instead of the last (files picked
        // together in the file dialog).
        bool playFirst = false;
    };

    // Takes the item to play from the process arguments (the last one).
    explicit MainWindow(QWidget* parent = nullptr);
    explicit MainWindow(const StartRequest& request, QWidget* parent = nullptr);
    ~MainWindow() override;

    static QString getProgramTitleString(const QString& name);
    static QString getNameMD5(const QString& text);
    static QString basePath();
    // The configuration keys of the keyboard commands, in matching order.
    static QStringList shortcutCommandKeys();

    void savePlayState(const QString& url, bool = false);
    void resumePlayState(const QString& url);
    // The position saved for url, in whole seconds (0 when none is).
    static int64_t savedPosition(const QString& url);
    void saveWindowState();
    void restoreWindowState();

    // Where the programme guide is kept (the cache folder).
    static QString guideDatabasePath();
    // The cache folder of the guide: its database and downloads.
    static QString guideFolder();
    // The stored guide, as the views ask it.
    EpgService* epgService() { return &m_epg; }
    // The now and next of the channel that plays, when the guide holds them.
    const EpgStore::NowNext* playingGuide() const;

    CorePlayer* player() { return &m_player; }
    OnScreenMessage* onScreenMessage() { return &m_osd; }
    ProgramDock* programDock() { return &m_dock; }
    IptvListUpdater* iptvListUpdater() { return m_iptvUpdater; }
    // The provider accounts in the dock.
    ProviderAccountFeed* accountFeed() { return m_accountFeed; }
    // What the provider says of the film that plays (the information
    // screen shows it); empty for anything else.
    const QStringList& playingDetails() const { return m_playingDetails; }
    // The programme guide: its database, and guideChanged() when a new one
    // is in place.
    EpgUpdater* epgUpdater() { return m_epgUpdater; }
    ControlWidget* controlWidget() { return &m_controlWidget; }
    const QString& currentPlayURL() const { return m_currentPlayURL; }
    const QString& currentPlayName() const { return m_currentPlayName; }
    PlaybackMonitor* playbackMonitor() { return &m_monitor; }
    ChannelZapper* channelZapper() { return &m_zapper; }
    ChannelBanner* channelBanner() { return &m_banner; }
    // The channel commands. Their shortcuts (two keys each for next and
    // previous) come from the settings; the window's key dispatcher
    // triggers them, and so may the desktop's media keys and menus.
    QAction* nextChannelAction() { return m_nextChannelAction; }
    QAction* previousChannelAction() { return m_previousChannelAction; }
    QAction* channelBackAction() { return m_channelBackAction; }
    // Opens the programme guide (key, control bar, the dock's menu).
    QAction* guideAction() { return m_guideAction; }
    // Back to live: the live edge of the timeshift buffer, or from an
    // archive programme back to its channel.
    QAction* backToLiveAction() { return m_backToLiveAction; }
    // The guide window, made when first asked for.
    GuideWindow* guideWindow();
    // The open commands, the context menu, the empty window and the list of keys.
    WindowCommands* windowCommands() { return m_commands; }
    // Closes the item and keeps it as the current one (to be played again).
    void stopPlay();

    // Items named on a command line, handed over by a second start or
    // asked for over the bus: stream addresses are played, local files and
    // folders are taken as a drop of them. Folders are walked on a worker
    // thread; the item chosen last plays when the walk is done, at
    // request.startSeconds when given, and request.volume (when given) is
    // the sound level from now on. Guide files (.xml, .xml.gz, .xml.xz) are
    // read into the programme guide instead. False when no other item is a
    // stream address, a file or a folder.
    bool openRequest(const StartRequest& request);
    bool openArguments(const QStringList& arguments) { return openRequest({arguments}); }

    // Whether the next playable file of the folder plays when a local file
    // ends (the default), or nothing.
    void setPlayNextAtEnd(bool on) { m_playNextAtEnd = on; }
    // Where a file that ended cleared its saved position: removes the
    // play-state file of url.
    static void forgetPlayState(const QString& url);
    // How often the position of what plays is saved, so that a crash loses
    // no more than this.
    static constexpr int kPlayStateSaveMs = 30000;

Q_SIGNALS:
    // A past programme of a channel with an archive was chosen in the
    // guide (the archive's address is the receiver's to make).
    void catchupRequested(const ProgramListItem& channel, const EpgProgramme& programme);
    // What the start asked for (the command line's items, else the last
    // item) is being opened, or there was nothing to open.
    void startUpFinished(bool playing);

public Q_SLOTS:
    void stopStartPlay(QString playName, QString playURL);
    // Plays a past programme from the channel's archive, or says why not.
    void playCatchup(const ProgramListItem& channel, const EpgProgramme& programme);
    void on_playFinished(QString url);
    void reloadUserConfig();
    void hideMousePointerTimerStart();
    // Keeps the screen saver off while a picture plays, and lets it be
    // otherwise.
    void keepDisplayOnTimerStart();
    // Shows the guide over the channels the dock's filter lets through.
    void showGuide();
    void backToLive();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void placeControlWidget();
    // The channel commands and what zapping tells the window.
    void createChannelActions();
    // The guide kept up to date from the channel lists and the settings.
    void createEpgUpdater();
    void createAccountFeed();
    // Hands the guide files among items (.xml, .xml.gz, .xml.xz) to the
    // guide; returns the others.
    QStringList takeGuideFiles(const QStringList& items);
    void updateChannelShortcuts();
    void connectZapping();
    void showPlayMessage(const QString& label, const QString& name, const QString& detail = QString());
    // "Playing: Channel — Title, 18:00–18:30" once the input is open.
    void showPlayingMessage();
    QString playingGuideKey() const;
    void onOpened(const QString& url);
    // The input could not be opened, or failed while playing.
    void onFailed(const QString& url, const QString& error);
    void startUp(const StartRequest& request);
    int dockAutoShow() const;

    // A request's files, once its folders are walked: each goes to the list
    // its suffix belongs to, each list saved once; the item chosen last is
    // the one the request plays.
    void onMediaScanned(const MediaScanResult& result);
    void appendPlayableFiles(const QList<ProgramListItem>& files);
    void appendDiskImageFiles(const QList<ProgramListItem>& images);
    // A channel list opened on its own replaces the channels (when it
    // holds any); true when it did.
    bool appendIPTVListFile(const MediaScanResult& result);
    void onNextFileFound(const QString& finished, const QString& next);
    void savePlayStateNow();
    // The empty window shows while nothing is open.
    void updateIdle();

    QString m_currentPlayURL;
    QString m_currentPlayName;
    // The next play is a programme from an archive, of this many seconds
    // (0 when the guide gave it no end): the player spans those, not the
    // archive's stream.
    bool m_archiveRequested = false;
    double m_archiveSeconds = 0;
    // The channel of the archive programme that plays (under the name it
    // plays as): the key for live goes back to it.
    ProgramListItem m_catchupChannel;
    QString m_catchupPlayName;
    // What plays is kept neither in the history nor as the item to start
    // with: an archive's programme, or an address that carries a login.
    bool m_keepOutOfLists = false;
    // The current item is open in the player, or being opened: asking for it
    // again leaves it alone. Cleared when it fails or ends, so that it can be
    // chosen again.
    bool m_currentOpen = false;
    // Where the next item opened begins instead of its saved position, once.
    int64_t m_startOverride = -1;
    QTimer m_hideMousePointerTimer;
    OnScreenMessage m_osd;
    CorePlayer m_player;
    RunMarker m_runMarker;
    EpgService m_epg{guideDatabasePath()};
    ProgramDock m_dock;
    // "Playing:" was shown before the guide answered for the channel: it
    // is shown again with the programme when the answer comes soon after.
    QElapsedTimer m_playingWithoutGuide;
    // Why the live channel playing has no timeshift buffer: said under
    // "Playing:".
    QString m_timeshiftNote;
    // Channel logos for the program list, fetched as their entries show.
    ProgramLogoLoader m_logoLoader;
    MediaScanner m_scanner;
    // What the newest open request asks for besides its items.
    struct PendingOpen {
        int request = 0;
        int64_t startSeconds = -1;
        int volume = -1;
        // The start's request: the last item plays when it chooses nothing.
        bool startUp = false;
        bool playFirst = false;
        ProgramListItem fallback;
    } m_pendingOpen;
    bool m_playNextAtEnd = true;
    // Saves the position of what plays now and then.
    QTimer m_playStateTimer;
    bool m_dragging = false;
    QPoint m_dragOffset;
    QTimer m_keepDisplayOnTimer;
    IptvListUpdater* m_iptvUpdater = nullptr;
    ProviderAccountFeed* m_accountFeed = nullptr;
    QStringList m_playingDetails;
    EpgUpdater* m_epgUpdater = nullptr;
    ControlWidget m_controlWidget;
    PlaybackMonitor m_monitor{&m_player};
    ScreenSaverInhibitor m_screenSaver;
    ChannelZapper m_zapper{m_dock.programList()->programLists()};
    ChannelBanner m_banner{&m_player};
    QAction* m_nextChannelAction = nullptr;
    QAction* m_previousChannelAction = nullptr;
    QAction* m_channelBackAction = nullptr;
    QAction* m_guideAction = nullptr;
    QAction* m_backToLiveAction = nullptr;
    GuideWindow* m_guideWindow = nullptr;
    // The key of a channel step being held (0: none): its release lets the
    // channel selected open.
    int m_heldChannelKey = 0;
    WindowCommands* m_commands = nullptr;
    // The track menus (context menu, subtitle button) ask the player.
    PlayerTrackSource m_trackSource{&m_player};
};

/*
 * Builds the main window around the player and leads what the user chooses into playback. The
 * dock, the guide, the last run's item and the next file or episode all go through
 * stopStartPlay(), which saves the old item's place, closes it and opens the new one. The result
 * comes later as a signal carrying its address, which onOpened() and onFailed() compare with
 * m_currentPlayURL to drop late ones. m_currentOpen tells whether that address is open or opening,
 * as the address itself stays after a stop or a failure. m_startOverride and m_archiveRequested
 * hold for one open and are then reset.
 */
#include "mainwindow.h"

#include "application.h"
#include "controlhelper.h"
#include "coreplayer_address.h"
#include "epgchannelkey.h"
#include "guidetext.h"
#include "guidewindow.h"
#include "logging.h"
#include "openaddress.h"
#include "programlist.h"
#include "windowcommands.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QThreadPool>

namespace {

ConfigFile& config()
{
    return Application::instance()->config();
}

QString stateFolder()
{
    return MainWindow::basePath() + QDir::separator() + QStringLiteral("state");
}

MainWindow::StartRequest requestFromArguments()
{
    MainWindow::StartRequest request;
    const QStringList arguments = QCoreApplication::arguments();
    // The first argument is the program itself, so there is something to open only from two on. Of
    // several, only the last is taken.
    if (arguments.size() >= 2)
        request.items = QStringList{arguments.last()};
    return request;
}

// Live channels opened from now on: the buffer on disk the settings ask for.
void applyTimeshiftSettings(CorePlayer& player, const ConfigFile& config)
{
    // Minutes become seconds, and MiB become bytes. The cast comes before the multiplication
    // because 4096 MiB is already 4294967296 bytes, more than a 32-bit int holds.
    player.setTimeshift(config.effectiveInt(QStringLiteral("timeshift.minutes")) * 60.0,
                        qint64(config.effectiveInt(QStringLiteral("timeshift.max_mib"))) * 1024 * 1024);
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : MainWindow(requestFromArguments(), parent) {}

MainWindow::MainWindow(const StartRequest& request, QWidget* parent)
    : QMainWindow(parent)
    , m_osd(this)
    , m_player(this)
    , m_runMarker(stateFolder())
    , m_dock(this)
    , m_logoLoader(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/logos"))
    , m_controlWidget(&m_player)
{
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // The name is also the file name of the saved layout, so it has to be set before
    // restoreWindowState() looks for it.
    setObjectName(QStringLiteral("MainWindow"));
    setFocusPolicy(Qt::StrongFocus);
    setWindowIcon(QIcon(QStringLiteral(":/share/images/logo")));
    ControlHelper::initialize(this, &m_dock, &m_player, &m_osd);
    // Timeshift buffers a run that crashed left in the cache (a walk of the
    // disk: not on this thread).
    QThreadPool::globalInstance()->start([] { CorePlayerTimeshift::removeStale(); });

    m_controlWidget.setCorePlayer(&m_player);
    setWindowTitle(getProgramTitleString(QString()));
    setCentralWidget(&m_player);
    m_player.installEventFilter(this);
    m_osd.setCorePlayer(&m_player);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Half the screen's width but at least 800, with the height in the screen's proportion:
    // 1920x1080 gives 960x540, and 1366x768 gives 800x449 rather than a width of 683.
    const int w = qMax(800, screen.width() / 2);
    const int h = int(qint64(w) * screen.height() / qMax(1, screen.width()));
    resize(w, h);
    qCDebug(lcUi) << Q_FUNC_INFO << " w=" << w << ", h=" << h;

    addDockWidget(Qt::LeftDockWidgetArea, &m_dock);
    setAcceptDrops(true);
    setMouseTracking(true);
    m_player.setMouseTracking(true);
    setFocus();
    // Comes after addDockWidget(), since restoreState() can only place docks the window already
    // has.
    restoreWindowState();

    connect(m_dock.programList(), &ProgramList::stopStartPlaySignal, this, &MainWindow::stopStartPlay);
    m_dock.programList()->setEpgService(&m_epg);
    connect(m_dock.programList(), &ProgramList::guideRequested, this, &MainWindow::showGuide);
    connect(&m_controlWidget, &ControlWidget::guideRequested, this, &MainWindow::showGuide);
    connect(&m_epg, &EpgService::nowNextChanged, this, [this](const QStringList& keys) {
        // The guide's answer may arrive after "Playing:" was shown without a programme. Within 3
        // seconds the message is shown again with it; later it would only disturb. The timer's
        // validity is tested first because elapsed() means nothing on an invalid one, and
        // showPlayingMessage() invalidates it, so the message is repeated once at most.
        if (m_playingWithoutGuide.isValid() && m_playingWithoutGuide.elapsed() < 3000 && m_currentOpen
            && keys.contains(playingGuideKey())) {
            const EpgStore::NowNext* guide = playingGuide();
            if (guide && guide->hasNow)
                showPlayingMessage();
        }
    });
    connect(m_dock.programList(), &ProgramList::logoWanted, &m_logoLoader, &ProgramLogoLoader::request);
    // The picture becomes a QPixmap here, in the window's thread. The banner is repainted only
    // when it shows a channel with this same logo address.
    connect(&m_logoLoader, &ProgramLogoLoader::logoLoaded, this, [this](const QString& logoUrl, const QImage& image) {
        m_dock.programList()->setLogo(logoUrl, QPixmap::fromImage(image));
        if (m_banner.isVisible() && m_banner.channel().item.logo == logoUrl)
            m_banner.update();
    });
    connect(&m_logoLoader, &ProgramLogoLoader::logoDropped, m_dock.programList(), &ProgramList::forgetLogoRequest);
    createChannelActions();
    connectZapping();
    connect(&m_player, &CorePlayer::playFinished, this, &MainWindow::on_playFinished);
    connect(&m_player, &CorePlayer::opened, this, &MainWindow::onOpened);
    connect(&m_player, &CorePlayer::openFailed, this, &MainWindow::onFailed);
    connect(&m_player, &CorePlayer::playFailed, this, &MainWindow::onFailed);
    // (Told before the input counts as opened, so "Playing:" carries it.)
    connect(&m_player, &CorePlayer::timeshiftUnavailable, this, [this](const QString& url, const QString& error) {
        // A report for an item replaced meanwhile is dropped. The note stays with the current item
        // until stopStartPlay() clears it for the next.
        if (url == m_currentPlayURL)
            m_timeshiftNote = tr("No timeshift buffer, the channel plays live only: %1").arg(error);
    });
    connect(&m_scanner, &MediaScanner::finished, this, &MainWindow::onMediaScanned);
    connect(&m_scanner, &MediaScanner::nextFileFound, this, &MainWindow::onNextFileFound);
    connect(&m_playStateTimer, &QTimer::timeout, this, &MainWindow::savePlayStateNow);
    // Saving at intervals means that a crash or a kill, which never reaches the destructor, loses
    // only the progress since the last save.
    m_playStateTimer.start(kPlayStateSaveMs);
    m_iptvUpdater = new IptvListUpdater(basePath() + QStringLiteral("/state/iptvlists"), this);
    connect(m_iptvUpdater, &IptvListUpdater::channelsChanged, m_dock.programList(),
            [this](const QList<ProgramListItem>& channels, const QMap<QString, QString>& header) {
                m_dock.programList()->replaceIPTVChannels(channels, header);
            });
    connect(m_iptvUpdater, &IptvListUpdater::fetchFailed, this, [this](const QString& url, const QString& reason) {
        // The address itself may carry the user's password: only its number
        // in the IPTV tab and its server are shown.
        const int number = m_iptvUpdater->settings().urls.indexOf(url) + 1;
        // indexOf() counts from 0, so the first address is shown as number 1.
        m_osd.appendLine(QString(), tr("Channel list %1 from %2 not updated: %3")
                                        .arg(number)
                                        .arg(HttpFetcher::displayAddress(QUrl(url)), reason));
        m_osd.present();
        m_osd.clearLater();
    });
    connect(&config(), &ConfigFile::userConfigChanged, m_iptvUpdater,
            [this] { m_iptvUpdater->setSettings(IptvListUpdater::settingsFrom(config())); });
    // The first settings are given after the signals are connected, so that whatever they set off
    // finds its receivers.
    m_iptvUpdater->setSettings(IptvListUpdater::settingsFrom(config()));
    // Has to stand before startUp(), because stopStartPlay() uses m_accountFeed without testing it
    // for null.
    createAccountFeed();
    createEpgUpdater();
    connect(this, &MainWindow::catchupRequested, this, &MainWindow::playCatchup);
    m_commands = new WindowCommands(this);
    m_commands->setTrackSource(&m_trackSource);
    m_controlWidget.setTrackSource(&m_trackSource);
    // Set before startUp(), so that a channel opened there already gets its buffer.
    applyTimeshiftSettings(m_player, config());
    startUp(request);
    // startUp() may open nothing at all, and the commands still need to be told the idle state
    // once.
    updateIdle();

    connect(&m_keepDisplayOnTimer, &QTimer::timeout, this, &MainWindow::keepDisplayOnTimerStart);
    connect(&m_monitor, &PlaybackMonitor::playbackStatusChanged, this, &MainWindow::keepDisplayOnTimerStart);
    connect(&m_monitor, &PlaybackMonitor::mediumChanged, this, &MainWindow::keepDisplayOnTimerStart);
    // Changes of status or medium act at once through the two connections above; the timer repeats
    // the same call every 25 seconds in between.
    m_keepDisplayOnTimer.start(25000);
    connect(&config(), &ConfigFile::userConfigChanged, this, &MainWindow::reloadUserConfig);
    m_hideMousePointerTimer.setSingleShot(true);
    connect(&m_hideMousePointerTimer, &QTimer::timeout, this, &MainWindow::hideMousePointerTimerStart);
    setCursor(Qt::BlankCursor);
}

MainWindow::~MainWindow()
{
    setCursor(Qt::ArrowCursor);
    m_hideMousePointerTimer.stop();
    saveWindowState();
    // Must come before the player is closed: savePlayState() asks the player for its position, and
    // with nothing open there is none to save.
    if (!m_currentPlayURL.isEmpty())
        savePlayState(m_currentPlayURL, false);
    m_player.close();
    ControlHelper::finalize();
    setMouseTracking(false);
    m_player.setMouseTracking(false);
    m_keepDisplayOnTimer.stop();
    m_playStateTimer.stop();
    // What held for this run only goes with it.
    config().setRunOverride(QStringLiteral("user.hwaccel.enable"), QString());
    // Stands last, so a crash in one of the steps above still leaves the run marked as not ended.
    m_runMarker.end();
}

QString MainWindow::basePath()
{
    return ConfigFile::userBasePath();
}

QString MainWindow::getProgramTitleString(const QString& name)
{
    // An item known only by its address shows it without a login.
    return QStringLiteral("Zentavo (") + QCoreApplication::applicationVersion()
        + QStringLiteral(") ") + CorePlayerAddress::masked(name);
}

// Turns an address, with its slashes and other signs, into 32 hex digits that can serve as a file
// name. Saved places are found by it again, so another way of forming it would lose them, and two
// spellings of one address have separate places.
QString MainWindow::getNameMD5(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

void MainWindow::startUp(const StartRequest& request)
{
    const QString lastPlayFile = basePath() + QStringLiteral("/data/lastplay.txt");
    QHash<QString, QString> last;
    ConfigFile::loadConfigFileToHash(lastPlayFile, last);
    const QString lastUrl = last.value(QStringLiteral("url"));
    const QString lastName = last.value(QStringLiteral("name"));
    qCDebug(lcUi) << Q_FUNC_INFO << "playing url=" << CorePlayerAddress::masked(lastUrl);

    bool autoStart = config().effectiveFlag(QStringLiteral("auto_start_play"));

    // A player before this one crashed (or was killed): maybe in what this
    // one would do first. This run only decodes in software and resumes
    // nothing; the user's settings stay as they are.
    if (m_runMarker.begin()) {
        config().setRunOverride(QStringLiteral("user.hwaccel.enable"), QStringLiteral("0"));
        autoStart = false;
        m_osd.appendLine(QString(), tr("The player did not end cleanly last time: nothing was resumed, "
                                       "and hardware decoding is off for this run."));
        m_osd.present();
        m_osd.clearLater();
    }

    for (int i = 0; i < request.items.size(); ++i)
        qCDebug(lcUi) << "arguments[" << i << "]=" << CorePlayerAddress::masked(request.items.at(i));
    // A negative volume means that none was given.
    if (request.volume >= 0)
        m_player.setStartVolume(request.volume);
    // A file, folder, channel list or stream address named on the command
    // line goes before the item of the last run, which plays only when
    // they choose nothing.
    StartRequest items = request;
    // The volume has been handed to the player above, so the copy that goes on is marked as having
    // none.
    items.volume = -1;
    if (!request.items.isEmpty() && openRequest(items)) {
        // The choice is not settled yet when openRequest() returns true, so the last run's item
        // only goes along as a fallback, and only with auto start on. startUpFinished is not
        // emitted from here on this path.
        m_pendingOpen.startUp = true;
        if (autoStart && !lastUrl.isEmpty())
            m_pendingOpen.fallback = ProgramListItem{lastName, lastUrl, QString(), QString()};
        return;
    }
    if (autoStart && !lastUrl.isEmpty()) {
        // The requested start applies to the last run's item as well; a negative value leaves the
        // choice to its saved place.
        m_startOverride = request.startSeconds;
        stopStartPlay(lastName, lastUrl);
    }
    // Told once the window is up and connected.
    QTimer::singleShot(0, this, [this] { Q_EMIT startUpFinished(!m_currentPlayURL.isEmpty()); });
}

void MainWindow::showPlayMessage(const QString& label, const QString& name, const QString& detail)
{
    Application* app = Application::instance();
    const QChar glyph = app->iconFont()[config().value(QStringLiteral("app.iconfont.icon.video"))];
    // An item without a name of its own may carry its address instead, so the name is masked
    // before it reaches the screen.
    m_osd.appendLine(QString(), QString(glyph) + QStringLiteral("  ") + label + QLatin1Char(' ')
                                        + CorePlayerAddress::masked(name));
    if (!detail.isEmpty())
        m_osd.appendLine(QString(), detail);
    m_osd.present();
    m_osd.clearLater();
}

GuideWindow* MainWindow::guideWindow()
{
    // The window is built at first use together with its connections. Later calls return the same
    // one, so nothing is connected twice.
    if (m_guideWindow)
        return m_guideWindow;
    m_guideWindow = new GuideWindow(m_dock.programList()->programLists(), &m_epg, this);
    connect(m_guideWindow, &GuideWindow::channelChosen, this, [this](int position) {
        const QList<ProgramListItem>& channels = m_dock.programList()->programLists().iptvChannels();
        // The position dates from when the guide's rows were built, and the channel list can have
        // become shorter since.
        if (position < 0 || position >= channels.size())
            return;
        // A copy, not a reference: the list can be replaced while stopStartPlay() waits for the
        // answer to its recording question.
        const ProgramListItem item = channels.at(position);
        // Told before stopStartPlay(), which gives the zapper only the address. Where the same
        // address stands in the list twice, that alone would not say which was chosen.
        m_zapper.chosenFrom(ZapChannel::Iptv, position);
        stopStartPlay(item.name, item.url);
    });
    connect(m_guideWindow, &GuideWindow::catchupChosen, this, [this](int position, const EpgProgramme& programme) {
        const QList<ProgramListItem>& channels = m_dock.programList()->programLists().iptvChannels();
        if (position >= 0 && position < channels.size())
            Q_EMIT catchupRequested(channels.at(position), programme);
    });
    // The rows follow the channel list while the window is open.
    ProgramListModel* model = m_dock.programList()->programModel();
    const auto follow = [this] {
        if (m_guideWindow->isVisible())
            m_guideWindow->rebuild();
    };
    connect(model, &QAbstractItemModel::rowsInserted, m_guideWindow, follow);
    connect(model, &QAbstractItemModel::rowsRemoved, m_guideWindow, follow);
    connect(model, &QAbstractItemModel::layoutChanged, m_guideWindow, follow);
    return m_guideWindow;
}

void MainWindow::showGuide()
{
    // The guide opens with the filter that the channel list has at this moment.
    guideWindow()->showGuide(m_dock.programList()->programModel()->filter());
}

QString MainWindow::guideDatabasePath()
{
    // Where the guide updater keeps it (EpgUpdater::databasePath()).
    return guideFolder() + QStringLiteral("/guide.sqlite");
}

QString MainWindow::guideFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/guide");
}

QString MainWindow::playingGuideKey() const
{
    // An empty key means that no channel is playing, and the callers test for it before they ask
    // the guide.
    if (!m_zapper.channelPlaying())
        return QString();
    const ProgramListItem& item = m_zapper.current().item;
    return epgChannelKey(item.tvgId, item.tvgName, item.name);
}

const EpgStore::NowNext* MainWindow::playingGuide() const
{
    const QString key = playingGuideKey();
    return key.isEmpty() ? nullptr : m_epg.cachedNowNext(key);
}

void MainWindow::showPlayingMessage()
{
    const EpgStore::NowNext* guide = playingGuide();
    if (guide && guide->hasNow) {
        // The programme is being shown now, so a later answer of the guide need not repeat the
        // message.
        m_playingWithoutGuide.invalidate();
        showPlayMessage(tr("Playing:"),
                        m_currentPlayName + QStringLiteral(" \u2014 ") + GuideText::titleAndTimes(guide->now),
                        m_timeshiftNote);
        return;
    }
    // The wait for the guide starts only for an item with a key; without one no answer could ever
    // match it.
    if (!playingGuideKey().isEmpty())
        m_playingWithoutGuide.start();
    showPlayMessage(tr("Playing:"), m_currentPlayName, m_timeshiftNote);
}

void MainWindow::stopStartPlay(QString playName, QString playURL)
{
    if (playURL.isEmpty())
        return;
    // Done first, while the old item is still open and its position can be read. This holds even
    // when one of the returns below leaves it playing.
    if (!m_currentPlayURL.isEmpty())
        savePlayState(m_currentPlayURL, false);
    // Choosing the item that is already open changes nothing. After a stop or a failure
    // m_currentOpen is false, so the same address can be opened again.
    if (playURL == m_currentPlayURL && m_currentOpen)
        return;
    // The question comes before anything is closed: with any answer but Yes the recording and the
    // item go on untouched.
    if (m_player.isRecording()
        && QMessageBox::question(this, tr("Recording"),
                                 tr("%1 is being recorded. Stop the recording and play %2?")
                                     .arg(m_currentPlayName, playName))
            != QMessageBox::Yes)
        return;
    m_player.close();
    // A provider's film tells more of itself on the information screen.
    m_playingDetails.clear();
    m_accountFeed->requestFilmInfo(playURL);
    // A channel (of the IPTV list or the favourites) says which it is.
    m_zapper.playStarted(playURL);
    if (m_zapper.channelPlaying())
        m_banner.showChannel(m_zapper.current());
    else
        m_banner.hide();

    // An archive address is no place to start from next time, and an
    // address that carries a login is kept in no file: neither is
    // remembered as the item to start with.
    m_keepOutOfLists = m_archiveRequested || OpenAddress::carriesCredentials(playURL);
    // The length goes with an archive programme only; other items are opened with 0. Both members
    // are cleared right after being read, or the next ordinary item would be taken for an archive
    // one and left out of the history.
    const double length = m_archiveRequested ? m_archiveSeconds : 0;
    m_archiveRequested = false;
    m_archiveSeconds = 0;
    if (!m_keepOutOfLists) {
        // Written before the open, so the next start tries this item even if it fails now.
        QHash<QString, QString> last{{QStringLiteral("name"), playName}, {QStringLiteral("url"), playURL}};
        ConfigFile::saveHashToConfigFile(basePath() + QStringLiteral("/data/lastplay.txt"), last);
    }
    qCDebug(lcUi) << Q_FUNC_INFO << " playName=" << CorePlayerAddress::masked(playName) << " playURL=" << CorePlayerAddress::masked(playURL);
    // Set before open(), because the player's signals are matched against this address, and one
    // that came early would otherwise be dropped.
    m_currentPlayURL = playURL;
    m_currentPlayName = playName;
    m_timeshiftNote.clear();
    setWindowTitle(getProgramTitleString(playName));

    showPlayMessage(tr("Openning:"), playName);
    // Asked for now, so that "Playing:" can carry the programme.
    m_playingWithoutGuide.invalidate();
    const QString guideKey = playingGuideKey();
    if (!guideKey.isEmpty())
        m_epg.requestNowNext({guideKey});
    // The saved position goes with the open, so the reader starts there and
    // nothing before it is heard, however fast the input opens. "Playing:"
    // and the history wait until the engine has opened the input.
    const int64_t start = m_startOverride >= 0 ? m_startOverride : savedPosition(playURL);
    // The override serves a single open. Since -1 stands for none, a 0 is a real request: it
    // starts from the beginning although a place may be saved.
    m_startOverride = -1;
    // A return of 0 only says that the open was accepted. Whether the input can be played is told
    // later, by opened or openFailed, and until then it counts as open.
    m_currentOpen = m_player.open(m_currentPlayURL, start, length) == 0;
    if (!m_currentOpen)
        showPlayMessage(tr("Failed to play:"), playName);
    updateIdle();
}

void MainWindow::stopPlay()
{
    if (!m_currentPlayURL.isEmpty())
        savePlayState(m_currentPlayURL, false);
    m_player.close();
    // The address is kept and only the flag is cleared, so choosing the same item again passes the
    // test in stopStartPlay().
    m_currentOpen = false;
    updateIdle();
}

void MainWindow::updateIdle()
{
    if (m_commands)
        m_commands->setIdle(!m_currentOpen);
}

void MainWindow::keepDisplayOnTimerStart()
{
    m_screenSaver.setInhibited(m_monitor.videoPlaying());
}

void MainWindow::onOpened(const QString& url)
{
    // An item replaced while it was opening may still report. Its signal must not announce the
    // current item or put it into the history.
    if (url != m_currentPlayURL)
        return;
    showPlayingMessage();
    if (!m_keepOutOfLists)
        m_dock.programList()->appendHistoryProgram({m_currentPlayName, m_currentPlayURL, QString(), QString()});
}

void MainWindow::onFailed(const QString& url, const QString& error)
{
    if (url != m_currentPlayURL)
        return;
    // The saved place is not forgotten here, unlike after a normal end, so a later try goes on
    // from it.
    m_player.close();
    m_currentOpen = false;
    updateIdle();
    showPlayMessage(tr("Failed to play:"), m_currentPlayName, error);
}

void MainWindow::savePlayState(const QString& url, bool)
{
    // Negative when the place is unknown: nothing open (the item failed or
    // ended), the player busy, or its clock without a value yet. The place
    // saved before is then better than a 0.
    const int64_t pos = m_player.currentPosition();
    qCDebug(lcUi) << Q_FUNC_INFO << "pos=" << pos;
    if (pos < 0)
        return;
    QHash<QString, QString> state{
        {QStringLiteral("pos"), QString::number(pos)},
        {QStringLiteral("audio"), QString::number(m_player.currentAudioIndex())},
        {QStringLiteral("video"), QString::number(m_player.currentVideoIndex())},
        {QStringLiteral("subtitle"), QString::number(m_player.currentSubtitleIndex())},
    };
    const QString folder = stateFolder() + QStringLiteral("/playstate");
    QDir().mkpath(folder);
    ConfigFile::saveHashToConfigFile(folder + QLatin1Char('/') + getNameMD5(url), state);
}

int64_t MainWindow::savedPosition(const QString& url)
{
    QHash<QString, QString> state;
    ConfigFile::loadConfigFileToHash(stateFolder() + QStringLiteral("/playstate/") + getNameMD5(url),
                                     state);
    // Without a saved file the hash stays empty, and the empty text converts to 0: an unknown item
    // starts from the beginning.
    return int64_t(state.value(QStringLiteral("pos")).toULongLong());
}

void MainWindow::resumePlayState(const QString& url)
{
    m_player.seek(savedPosition(url), 0, 0);
}

void MainWindow::forgetPlayState(const QString& url)
{
    // remove() merely returns false when nothing was saved, so this can be called for any item.
    QFile::remove(stateFolder() + QStringLiteral("/playstate/") + getNameMD5(url));
}

void MainWindow::savePlayStateNow()
{
    // After a stop or a failure the address is still set, so the flag is needed to tell that
    // something is open.
    if (m_currentOpen && !m_currentPlayURL.isEmpty())
        savePlayState(m_currentPlayURL, false);
}

void MainWindow::on_playFinished(QString url)
{
    qCDebug(lcUi) << Q_FUNC_INFO << "url=" << CorePlayerAddress::masked(url);
    // Closed before the place is forgotten. The position is then unknown, so a savePlayState()
    // that follows cannot write the file again.
    m_player.close();
    m_currentOpen = false;
    // Played to its end: the next time it starts from the beginning.
    forgetPlayState(url);
    // An episode of a provider's series: the next one of its season (the
    // next season's first after a season's last).
    ProgramListItem nextEpisode;
    if (m_playNextAtEnd && url == m_currentPlayURL && m_accountFeed->nextEpisode(url, &nextEpisode)) {
        qCDebug(lcUi) << Q_FUNC_INFO << "next episode";
        // With the address empty, stopStartPlay() does not try to save a place for the episode
        // that just ended.
        m_currentPlayURL.clear();
        stopStartPlay(nextEpisode.name, nextEpisode.url);
        return;
    }
    const QFileInfo finishedInfo(url);
    // A stream's address does not exist as a file, so only local files lead to a search for the
    // next one.
    if (!m_playNextAtEnd || !finishedInfo.exists()) {
        updateIdle();
        return;
    }
    // The next playable file is looked for on the worker thread.
    m_scanner.findNextFile(finishedInfo.absoluteFilePath(), MediaSuffixes::fromConfig(config()));
}

// The scanner hands back the absolute path it was given, so the current address is made absolute
// before the two are compared. A film opened by a relative name is recognised that way.
void MainWindow::onNextFileFound(const QString& finished, const QString& next)
{
    // on_playFinished() leaves the idle state untold while the search runs; it is brought up to
    // date here whatever the answer is.
    updateIdle();
    // Something else was asked for meanwhile: that holds.
    if (m_currentOpen || QFileInfo(m_currentPlayURL).absoluteFilePath() != finished || next.isEmpty())
        return;
    qCDebug(lcUi) << Q_FUNC_INFO << "nextPlayURL=" << CorePlayerAddress::masked(next);
    m_currentPlayURL.clear();
    stopStartPlay(QFileInfo(next).fileName(), next);
}

void MainWindow::saveWindowState()
{
    const QString folder = stateFolder() + QStringLiteral("/objectstate");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + objectName();
    qCDebug(lcUi) << Q_FUNC_INFO << "saving state to file: " << path;
    // Replaced whole or not at all: a kill in the middle of the write must
    // not leave a cut layout behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCDebug(lcUi) << Q_FUNC_INFO << "failed write: " << path;
        return;
    }
    QDataStream stream(&file);
    // The 0 is the layout's version and has to match the one given to restoreState(), which
    // otherwise refuses the data.
    stream << saveState(0);
    // When the stream has failed commit() is not reached, and QSaveFile then drops its temporary
    // file and leaves the old layout.
    if (stream.status() != QDataStream::Ok || !file.commit()) {
        qCDebug(lcUi) << Q_FUNC_INFO << "failed write: " << path << file.errorString();
        return;
    }
    qCDebug(lcUi) << Q_FUNC_INFO << "saving state done.";
}

void MainWindow::restoreWindowState()
{
    const QString path = stateFolder() + QStringLiteral("/objectstate/") + objectName();
    qCDebug(lcUi) << Q_FUNC_INFO << "loading state file: " << path;
    QFile file(path);
    if (!file.exists()) {
        qCDebug(lcUi) << Q_FUNC_INFO << "state file doesn't exist: " << path;
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray state;
    QDataStream stream(&file);
    stream >> state;
    // From a cut or empty file an empty array is read; restoreState() refuses it and the default
    // layout stays.
    restoreState(state, 0);
}

// Runs at each change of the user's settings and hands all of these over again, whichever of them
// changed.
void MainWindow::reloadUserConfig()
{
    QString device = config().value(QStringLiteral("user.audio.output_device"));
    if (device.isEmpty())
        device = QStringLiteral("default");
    m_player.setAudioPreferredOutputDevice(device);

    m_player.setAudioPreferredChannels(
        config().effectiveFlag(QStringLiteral("audio.force_stereo_channels")) ? 2 : 0);
    m_player.setHWAccelDeviceEnable(config().effectiveFlag(QStringLiteral("hwaccel.enable")));
    applyTimeshiftSettings(m_player, config());
    updateChannelShortcuts();
}

void MainWindow::hideMousePointerTimerStart()
{
    // The timer fires once per start, so the pointer stays hidden until a cursor is set again.
    setCursor(Qt::BlankCursor);
}

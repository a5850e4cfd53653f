// The programme guide's data side of the window: the updater fed with the
// IPTV channels, their list's header and the settings; its progress in the
// dock and its failures on the picture. The provider accounts' feed, whose
// guides are among the sources.

#include "mainwindow.h"

#include "application.h"
#include "catchupaddress.h"
#include "controlhelper.h"
#include "coreplayer_address.h"
#include "guidetext.h"
#include "programlist.h"
#include "provideraccountstore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Connects the account feed and the guide updater to the settings, the dock and the on-screen
// text, and plays recordings of past programmes. createAccountFeed has to run before
// createEpgUpdater, which connects to m_accountFeed and reads from it; takeGuideFiles in turn
// needs the updater. Settings are applied once by a direct call and again whenever the user's
// configuration changes. playCatchup leaves the channel and the play name in m_catchupChannel and
// m_catchupPlayName, and backToLive uses them to find the way back to the live channel.
ConfigFile& config()
{
    return Application::instance()->config();
}

} // namespace

void MainWindow::createEpgUpdater()
{
    m_epgUpdater = new EpgUpdater(guideFolder(), basePath() + QStringLiteral("/state/guidefiles.txt"), this);
    // The views read the new guide once it is in place.
    connect(m_epgUpdater, &EpgUpdater::guideChanged, &m_epg, &EpgService::reload);
    ProgramList* list = m_dock.programList();
    auto channelsChanged = [this, list] {
        // Both values are read from the list at the time of the call, so the same lambda serves
        // the signal and the first call at the end of this method.
        m_epgUpdater->setChannels(list->programLists().iptvChannels(), list->programLists().channelListAttributes());
    };
    // The updater is the context object: the connection ends with it, and the lambda cannot run on
    // a deleted updater.
    connect(list, &ProgramList::iptvChannelsChanged, m_epgUpdater, channelsChanged);
    // The accounts' channels and guides (xmltv.php) are sources too.
    auto accountsChanged = [this] {
        m_epgUpdater->setAccountSources(m_accountFeed->guideChannels(), m_accountFeed->guideSources());
    };
    connect(m_accountFeed, &ProviderAccountFeed::guidesChanged, m_epgUpdater, accountsChanged);
    connect(&config(), &ConfigFile::userConfigChanged, m_epgUpdater,
            [this] { m_epgUpdater->setSettings(EpgUpdater::settingsFrom(config())); });
    connect(m_epgUpdater, &EpgUpdater::progress, &m_dock, &ProgramDock::showGuideProgress);
    connect(m_epgUpdater, &EpgUpdater::updateFinished, &m_dock, &ProgramDock::hideGuideProgress);
    connect(m_epgUpdater, &EpgUpdater::failed, this, [this](const QString& reason) {
        m_osd.appendLine(QString(), reason);
        m_osd.present();
        m_osd.clearLater();
    });
    // Given before the channels and account sources below, so the updater already has its settings
    // when they arrive.
    m_epgUpdater->setSettings(EpgUpdater::settingsFrom(config()));
    // The channels read at start-up: the stored guide serves them at once,
    // and is read again only when a source changed.
    channelsChanged();
    // Called directly because whatever the feed announced before the connection was made would
    // otherwise be missed.
    accountsChanged();
}

void MainWindow::createAccountFeed()
{
    m_accountFeed = new ProviderAccountFeed(ProviderAccountStore::instance(), m_dock.programList()->programModel(),
                                            ProviderAccountFeed::defaultCacheFolder(), this);
    const auto applySettings = [this] {
        // The setting is in hours and the feed counts seconds: 6 hours become 21600.
        m_accountFeed->setRefreshIntervalSeconds(config().effectiveInt(QStringLiteral("iptv.accounts.refresh_hours"))
                                                 * 3600);
    };
    applySettings();
    connect(&config(), &ConfigFile::userConfigChanged, m_accountFeed, applySettings);
    connect(m_dock.programList(), &ProgramList::accountRefreshRequested, m_accountFeed, &ProviderAccountFeed::refresh);
    connect(m_accountFeed, &ProviderAccountFeed::message, this, [this](const QString& text) {
        m_osd.appendLine(QString(), text);
        m_osd.present();
        m_osd.clearLater();
    });
    connect(m_accountFeed, &ProviderAccountFeed::filmInfo, this,
            [this](const QString& url, const ProviderApi::FilmInfo& info) {
                // The answer comes some time after it was asked for, and another item may be
                // playing by then; its details must not be overwritten.
                if (url != m_currentPlayURL)
                    return;
                // Rebuilt from nothing, so a second answer for the same film replaces the lines
                // instead of doubling them.
                m_playingDetails.clear();
                if (!info.name.isEmpty())
                    m_playingDetails << info.name;
                QStringList facts;
                if (!info.year.isEmpty())
                    facts << info.year;
                if (!info.genre.isEmpty())
                    facts << info.genre;
                if (!info.rating.isEmpty())
                    facts << tr("Rating: %1").arg(info.rating);
                // Rounded up to whole minutes: 5400 seconds give 90, 5401 give 91. A length of 0
                // is taken as unknown and left out.
                if (info.durationSecs > 0)
                    facts << tr("%1 min").arg((info.durationSecs + 59) / 60);
                if (!facts.isEmpty())
                    m_playingDetails << facts.join(QStringLiteral(" \u00b7 "));
                // Line breaks and runs of spaces become single spaces first, so the limit counts
                // what is shown. A longer plot keeps 199 characters plus the ellipsis, 200 in all.
                QString plot = info.plot.simplified();
                if (plot.size() > 200)
                    plot = plot.left(199) + QChar(0x2026);
                if (!plot.isEmpty())
                    m_playingDetails << plot;
            });
    // Started last, with the interval set and the connections made, so no message or film details
    // are lost.
    m_accountFeed->start();
}

QStringList MainWindow::takeGuideFiles(const QStringList& items)
{
    QStringList others;
    for (const QString& item : items) {
        const QString path = CorePlayerAddress::classify(item) == CorePlayerAddress::FileUrl ? QUrl(item).toLocalFile()
            : CorePlayerAddress::classify(item) == CorePlayerAddress::LocalPath                ? item
                                                                                               : QString();
        // Streams and other addresses have an empty path and stay in the list, in their order. So
        // do a folder named like a guide and a file that does not exist, which openRequest then
        // judges like any other item.
        if (path.isEmpty() || !EpgUpdater::looksLikeGuideFile(path) || !QFileInfo(path).isFile()) {
            others.append(item);
            continue;
        }
        // A guide is read into the guide, never played.
        m_epgUpdater->addLocalGuide(path);
        m_osd.appendLine(QString(), tr("Reading the guide in %1").arg(QFileInfo(path).fileName()));
        m_osd.present();
        m_osd.clearLater();
    }
    return others;
}

void MainWindow::playCatchup(const ProgramListItem& channel, const EpgProgramme& programme)
{
    CatchupRequest request;
    request.channelUrl = channel.url;
    request.mode = channel.catchupMode;
    request.source = channel.catchupSource;
    request.days = channel.catchupDays;
    request.start = QDateTime::fromSecsSinceEpoch(programme.start, Qt::UTC);
    // A stop that is not after the start counts as unknown: the request gets an invalid time, and
    // m_archiveSeconds becomes 0 below. A programme from 1000 to 4600 gives 3600 seconds.
    request.stop = programme.stop > programme.start ? QDateTime::fromSecsSinceEpoch(programme.stop, Qt::UTC)
                                                     : QDateTime();
    request.now = QDateTime::currentDateTimeUtc();
    const CatchupAddress archive = buildCatchupAddress(request);
    if (!archive.ok()) {
        // The channel plays on as it did.
        m_osd.appendLine(QString(), tr("%1 — %2: %3").arg(channel.name, programme.title, archive.message()));
        m_osd.present();
        m_osd.clearLater();
        return;
    }
    // Set before stopStartPlay, and only once there is an address, so a refused programme leaves
    // the catch-up state as it was.
    m_archiveRequested = true;
    m_archiveSeconds = request.stop.isValid() ? double(programme.stop - programme.start) : 0;
    m_catchupChannel = channel;
    // This name is also the mark by which backToLive recognises the recording. Giving arg() all
    // texts at once keeps a "%1" inside a title from being taken for a placeholder.
    m_catchupPlayName = tr("%1 — %2 (catch-up, %3)").arg(channel.name, programme.title, GuideText::timeRange(programme));
    stopStartPlay(m_catchupPlayName, archive.url);
    // Not carried over to the next play when this one was not started (a
    // recording the viewer would not stop).
    m_archiveRequested = false;
    m_archiveSeconds = 0;
}

void MainWindow::backToLive()
{
    // The stored name alone is not enough, since it stays set when something else is played
    // afterwards. Only while it is also the current name does this return to the channel;
    // otherwise the timeshift command runs.
    if (!m_catchupPlayName.isEmpty() && m_currentPlayName == m_catchupPlayName) {
        // A copy, because the member is cleared before the channel is played.
        const ProgramListItem channel = m_catchupChannel;
        m_catchupChannel = ProgramListItem();
        m_catchupPlayName.clear();
        stopStartPlay(channel.name, channel.url);
        return;
    }
    QString result;
    ControlHelper::helperTimeshiftLive(result);
}

// The programme guide's data side of the window: the updater fed with the
// IPTV channels, their list's header and the settings; its progress in the
// dock and its failures on the picture.

#include "mainwindow.h"

#include "application.h"
#include "coreplayer_address.h"
#include "programlist.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {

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
        m_epgUpdater->setChannels(list->programLists().iptvChannels(), list->programLists().channelListAttributes());
    };
    connect(list, &ProgramList::iptvChannelsChanged, m_epgUpdater, channelsChanged);
    connect(&config(), &ConfigFile::userConfigChanged, m_epgUpdater,
            [this] { m_epgUpdater->setSettings(EpgUpdater::settingsFrom(config())); });
    connect(m_epgUpdater, &EpgUpdater::progress, &m_dock, &ProgramDock::showGuideProgress);
    connect(m_epgUpdater, &EpgUpdater::updateFinished, &m_dock, &ProgramDock::hideGuideProgress);
    connect(m_epgUpdater, &EpgUpdater::failed, this, [this](const QString& reason) {
        m_osd.appendLine(QString(), reason);
        m_osd.present();
        m_osd.clearLater();
    });
    m_epgUpdater->setSettings(EpgUpdater::settingsFrom(config()));
    // The channels read at start-up: the stored guide serves them at once,
    // and is read again only when a source changed.
    channelsChanged();
}

QStringList MainWindow::takeGuideFiles(const QStringList& items)
{
    QStringList others;
    for (const QString& item : items) {
        const QString path = CorePlayerAddress::classify(item) == CorePlayerAddress::FileUrl ? QUrl(item).toLocalFile()
            : CorePlayerAddress::classify(item) == CorePlayerAddress::LocalPath                ? item
                                                                                               : QString();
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

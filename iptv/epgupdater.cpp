/*
 * Keeps the stored guide up to date with its sources: addresses from the channel list, the account
 * and the settings, and guide files on disk. A round runs from Idle through Fetching to Importing
 * and back: updateNow starts the downloads, onDownloaded collects them, importIfChanged decides
 * whether an import is needed, and finish closes the round and sets the next refresh. Changes in a
 * burst are gathered by a short timer, and a request made during a round is remembered in m_again
 * and served after it. A signature of the files, settings and channels, kept beside the database,
 * spares an import that would give the same guide.
 */
#include "epgupdater.h"

#include "configfile.h"
#include "epgchannelkey.h"
#include "epgdownloader.h"
#include "epgimporter.h"
#include "epgsources.h"
#include "epgstore.h"
#include "logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>

#include <sys/stat.h>

namespace {

const QString kGuideUrlsKey = QStringLiteral("iptv.guide_urls");

// What a file is now, to tell whether it changed since a guide was made of
// it: its size, its change time to the nanosecond and its inode (a guide
// downloaded again is a new file).
QByteArray fileStamp(const QString& path)
{
    struct stat info {};
    // A file that cannot be examined gets a fixed stamp, so its coming or going changes the
    // signature like any other change.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArrayLiteral("missing");
    return QByteArray::number(qint64(info.st_size)) + ' ' + QByteArray::number(qint64(info.st_ino)) + ' '
        + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(info.st_mtim.tv_nsec));
}

// A file that cannot be opened reads as empty. For the list of guide files that means none, and
// for the signature it means one that matches nothing, so an import follows.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

EpgUpdater::EpgUpdater(const QString& cacheFolder, const QString& localGuidesFile, QObject* parent)
    : QObject(parent)
    , m_cacheFolder(cacheFolder)
    , m_localGuidesFile(localGuidesFile)
    , m_fetcher(new HttpFetcher(this))
    , m_downloader(new EpgDownloader(m_fetcher, cacheFolder + QStringLiteral("/downloads"), this))
{
    // Stands in until setSettings brings the configured languages.
    m_settings.languages = QLocale().uiLanguages();
    // One path per line, as saveLocalGuides writes them; the empty piece after the last line break
    // is passed over.
    for (const QByteArray& line : readAll(localGuidesFile).split('\n')) {
        const QString path = QString::fromUtf8(line).trimmed();
        if (!path.isEmpty() && !m_localGuides.contains(path))
            m_localGuides.append(path);
    }
    connect(m_downloader, &EpgDownloader::downloaded, this, &EpgUpdater::onDownloaded);
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &EpgUpdater::updateNow);
    // The channels, the header and the settings come one after the other
    // at start-up: one update for all of them.
    m_kick.setSingleShot(true);
    m_kick.setInterval(200);
    connect(&m_kick, &QTimer::timeout, this, &EpgUpdater::updateNow);
}

EpgUpdater::~EpgUpdater()
{
    // The fetcher (a child) ends its transfers without a signal; the
    // importer's destructor stops its import and waits for it.
    delete m_importer;
    m_importer = nullptr;
}

// Each place in the list keeps its meaning: a lone dash holds the place of an entry without a
// guide. The value "a - b" gives three entries, the middle one empty.
QStringList EpgUpdater::providerGuideUrls(const ConfigFile& config)
{
    QStringList urls = config.effectiveValue(kGuideUrlsKey).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& url : urls) {
        if (url == QLatin1String("-"))
            url.clear();
    }
    return urls;
}

// The reverse of providerGuideUrls: "a", an empty entry and "b" become "a - b". A list of nothing
// but empty entries, or an empty list, becomes an empty text, not a row of dashes.
QString EpgUpdater::providerGuideText(const QStringList& urls)
{
    QStringList parts;
    for (const QString& url : urls)
        parts.append(url.isEmpty() ? QStringLiteral("-") : url);
    // No guide at all: nothing to keep.
    if (std::all_of(urls.cbegin(), urls.cend(), [](const QString& url) { return url.isEmpty(); }))
        return QString();
    return parts.join(QLatin1Char(' '));
}

QStringList EpgUpdater::guideLanguages(const ConfigFile& config)
{
    QStringList languages;
    // The program's own language goes first ("German" is de_DE by the
    // language table), then the desktop's.
    const QString chosen = config.effectiveValue(QStringLiteral("language"));
    const QString prefix = QStringLiteral("language.i18n.");
    if (!chosen.isEmpty()) {
        for (const QString& key : config.keys(QStringLiteral("app"))) {
            // Several codes may carry the chosen name, and each is taken: language.i18n.de_DE
            // gives de_DE.
            if (key.startsWith(prefix) && config.effectiveValue(key) == chosen)
                languages.append(key.mid(prefix.size()));
        }
        // Sorted so that the order does not hang on how the configuration lists its keys. The
        // order is part of the signature, and a mere reshuffle would cause a new import.
        languages.sort();
    }
    for (const QString& language : QLocale().uiLanguages()) {
        if (!languages.contains(language))
            languages.append(language);
    }
    return languages;
}

EpgUpdater::Settings EpgUpdater::settingsFrom(const ConfigFile& config)
{
    Settings settings;
    // Widened to qint64 before multiplying, here and for the megabytes: 4096 megabytes are
    // 4294967296 bytes, more than an int holds. 12 hours give 43200000 ms.
    settings.refreshMs = qint64(config.effectiveInt(QStringLiteral("epg.refresh_hours"))) * 3600 * 1000;
    settings.maxBytes = qint64(config.effectiveInt(QStringLiteral("epg.max_megabytes"))) * 1024 * 1024;
    settings.catchUpDays = config.effectiveInt(QStringLiteral("epg.catchup_days"));
    settings.languages = guideLanguages(config);
    for (const QString& text : providerGuideUrls(config)) {
        const QUrl url(text, QUrl::StrictMode);
        // Here the empty places are dropped: the update needs just the distinct addresses, in
        // their order.
        if (!text.isEmpty() && url.isValid() && !settings.providerGuides.contains(url))
            settings.providerGuides.append(url);
    }
    return settings;
}

void EpgUpdater::setSettings(const Settings& settings)
{
    // These are the settings that shape what is fetched or stored, so a change in one of them
    // calls for an update. They are compared before m_settings is overwritten.
    const bool changed = settings.maxBytes != m_settings.maxBytes || settings.catchUpDays != m_settings.catchUpDays
        || settings.languages != m_settings.languages || settings.providerGuides != m_settings.providerGuides;
    const bool refreshChanged = settings.refreshMs != m_settings.refreshMs;
    m_settings = settings;
    if (changed)
        scheduleUpdate();
    else if (refreshChanged && m_refreshTimer.isActive())
        m_refreshTimer.start(int(qMin<qint64>(m_settings.refreshMs, std::numeric_limits<int>::max())));
}

// Turns list entries into the channels the guide reader matches against. The first entry with a
// given key supplies the id, the names and the shift; later ones with that key are passed over,
// and so are entries without a key. A shift of 2 hours becomes 7200 seconds.
QList<EpgChannel> EpgUpdater::epgChannels(const QList<ProgramListItem>& channels)
{
    QList<EpgChannel> result;
    QSet<QString> keys;
    for (const ProgramListItem& item : channels) {
        EpgChannel channel;
        channel.key = epgChannelKey(item.tvgId, item.tvgName, item.name);
        // An HD and an SD copy of a channel share their programmes.
        if (channel.key.isEmpty() || keys.contains(channel.key))
            continue;
        keys.insert(channel.key);
        channel.tvgId = item.tvgId;
        if (!item.tvgName.isEmpty())
            channel.names.append(item.tvgName);
        if (!item.name.isEmpty() && item.name != item.tvgName)
            channel.names.append(item.name);
        channel.shiftSeconds = qint64(item.tvgShiftHours * 3600);
        result.append(channel);
    }
    return result;
}

void EpgUpdater::setChannels(const QList<ProgramListItem>& channels, const QMap<QString, QString>& header)
{
    m_listChannels = channels;
    m_listHeader = header;
    applyChannels();
}

void EpgUpdater::setAccountSources(const QList<ProgramListItem>& channels, const QList<QUrl>& guides)
{
    // Stops an unchanged account early, before the channel list is built and compared again.
    if (guides == m_accountGuides && channels == m_accountChannels)
        return;
    m_accountChannels = channels;
    m_accountGuides = guides;
    applyChannels();
}

void EpgUpdater::applyChannels()
{
    // The list's channels come before the account's, so for a key found in both the list's entry
    // is the one used. The same order holds for the guides, where the earlier one wins a channel.
    QList<EpgChannel> wanted = epgChannels(m_listChannels + m_accountChannels);
    const QList<QUrl> guides = EpgSources::fromHeader(m_listHeader) + m_accountGuides;
    // Compares place by place, so a changed order counts as a change. It looks at the same fields
    // that signatureOf hashes; a field added to one belongs in the other.
    auto same = [](const QList<EpgChannel>& a, const QList<EpgChannel>& b) {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i) {
            if (a.at(i).key != b.at(i).key || a.at(i).tvgId != b.at(i).tvgId || a.at(i).names != b.at(i).names
                || a.at(i).shiftSeconds != b.at(i).shiftSeconds)
                return false;
        }
        return true;
    };
    // The same list loaded again stops here and causes no new round of downloads.
    if (guides == m_headerGuides && same(wanted, m_channels))
        return;
    m_channels = std::move(wanted);
    m_headerGuides = guides;
    scheduleUpdate();
}

bool EpgUpdater::looksLikeGuideFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName().toLower();
    return name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".xml.gz"))
        || name.endsWith(QLatin1String(".xml.xz"));
}

void EpgUpdater::addLocalGuide(const QString& path)
{
    // Made absolute so that the same file given in two ways is kept once, and so that the saved
    // path holds whatever folder the program is started from next time.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!m_localGuides.contains(absolute)) {
        m_localGuides.append(absolute);
        saveLocalGuides();
    }
    // Opened again: read again, even when the file looks the same.
    m_forceImport = true;
    updateNow();
}

void EpgUpdater::saveLocalGuides() const
{
    QDir().mkpath(QFileInfo(m_localGuidesFile).absolutePath());
    // QSaveFile puts the new list in place at commit, so a failed write leaves the former list as
    // it was.
    QSaveFile file(m_localGuidesFile);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcList) << "the guide files cannot be kept in" << m_localGuidesFile;
        return;
    }
    for (const QString& path : m_localGuides)
        file.write(path.toUtf8() + '\n');
    if (!file.commit())
        qCWarning(lcList) << "the guide files cannot be kept in" << m_localGuidesFile;
}

QList<QUrl> EpgUpdater::remoteSources() const
{
    // The order counts: the files are imported in it, and a channel takes its programmes from the
    // first guide that has any. The header's guides and the account's go before those of the
    // settings. Local files need no download and join in importIfChanged.
    QList<QUrl> sources;
    for (const QUrl& url : m_headerGuides + m_settings.providerGuides) {
        if (url.isLocalFile() || sources.contains(url))
            continue;
        sources.append(url);
    }
    return sources;
}

QString EpgUpdater::databasePath() const
{
    return m_cacheFolder + QStringLiteral("/guide.sqlite");
}

QString EpgUpdater::signaturePath() const
{
    return m_cacheFolder + QStringLiteral("/guide.sources");
}

bool EpgUpdater::hasGuide() const
{
    return QFileInfo::exists(databasePath());
}

void EpgUpdater::scheduleUpdate()
{
    // Starting a running timer sets it back to its full 200 ms, so a burst of changes ends in one
    // update after the last of them.
    m_kick.start();
}

void EpgUpdater::updateNow()
{
    m_kick.stop();
    if (m_state != State::Idle) {
        // One flag is enough however many requests come during a round, since the next round reads
        // the newest state anyway.
        m_again = true;
        return;
    }
    m_refreshTimer.stop();
    m_state = State::Fetching;
    m_again = false;
    Q_EMIT updateStarted();
    m_round = remoteSources();
    m_fetched.clear();
    // Filled before the first fetch: an answer that came while requests were still being made
    // would otherwise find nothing waiting and start the import too soon.
    m_waiting = QSet<QUrl>(m_round.cbegin(), m_round.cend());
    HttpFetcher::Limits limits = m_limits;
    limits.maxBytes = m_settings.maxBytes;
    m_fetcher->setLimits(limits);
    // With no address to fetch, no download would ever answer, so the round goes straight on to
    // the local files.
    if (m_round.isEmpty()) {
        importIfChanged();
        return;
    }
    for (const QUrl& url : qAsConst(m_round))
        m_downloader->fetch(url);
}

// Tells of a lasting trouble once, not at every refresh. The key names the source of it; once the
// key is removed after a success, the next failure is reported again.
void EpgUpdater::report(const QString& key, const QString& reason)
{
    if (m_reported.contains(key))
        return;
    m_reported.insert(key);
    qCDebug(lcList) << "guide:" << reason;
    Q_EMIT failed(reason);
}

void EpgUpdater::onDownloaded(const QUrl& url, const QString& path, bool changed, const QString& errorText)
{
    // Drops answers that belong to no running round, and a second answer for the same address.
    if (m_state != State::Fetching || !m_waiting.remove(url))
        return;
    // The stamps in signatureOf tell whether a file changed since the last import that was stored.
    // The flag speaks of this download alone and would miss a change whose import had failed.
    Q_UNUSED(changed)
    if (!path.isEmpty())
        m_fetched.insert(url, path);
    // Path and error are judged apart: an answer carrying both has its file used and its error
    // reported.
    const QString key = url.toString();
    if (errorText.isEmpty())
        m_reported.remove(key);
    else
        report(key, errorText);
    if (m_waiting.isEmpty())
        importIfChanged();
}

QByteArray EpgUpdater::signatureOf(const QStringList& files) const
{
    // Everything that shapes the stored guide.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The refresh interval is left out, as it does not alter what is stored.
    hash.addData(QByteArray::number(m_settings.catchUpDays) + ' ' + QByteArray::number(m_settings.maxBytes) + ' '
                 + m_settings.languages.join(QLatin1Char(',')).toUtf8() + '\n');
    // Hashed in the order of import, because that order decides which guide fills a channel.
    for (const QString& file : files)
        hash.addData(file.toUtf8() + ' ' + fileStamp(file) + '\n');
    for (const EpgChannel& channel : m_channels) {
        hash.addData(channel.key.toUtf8() + '\t' + channel.tvgId.toUtf8() + '\t'
                     + channel.names.join(QLatin1Char('\t')).toUtf8() + '\t'
                     + QByteArray::number(channel.shiftSeconds) + '\n');
    }
    return hash.result().toHex();
}

// Gathers the files of the round and imports them unless the signature shows that the stored guide
// was already made of just these. Each way out goes through finish, or the state would stay busy
// and later updates would merely be noted in m_again.
void EpgUpdater::importIfChanged()
{
    QStringList files;
    // Goes by the order of m_round, not by the order in which downloads ended. Otherwise the speed
    // of a server would decide which guide fills a channel, and would change the signature.
    for (const QUrl& url : qAsConst(m_round)) {
        const QString path = m_fetched.value(url);
        if (!path.isEmpty())
            files.append(path);
    }
    for (const QUrl& url : qAsConst(m_headerGuides)) {
        if (url.isLocalFile() && !files.contains(url.toLocalFile()))
            files.append(url.toLocalFile());
    }
    for (const QString& path : qAsConst(m_localGuides)) {
        if (QFileInfo::exists(path))
            files.append(path);
        else
            report(path, tr("Guide file %1 is gone").arg(QFileInfo(path).fileName()));
    }
    // Without channels there is nothing to match programmes against. The stored guide stays as it
    // is.
    if (files.isEmpty() || m_channels.isEmpty()) {
        finish(false);
        return;
    }
    const QByteArray signature = signatureOf(files);
    // Read from disk when first needed, so a restart with unchanged sources does not import again.
    if (m_signature.isEmpty())
        m_signature = readAll(signaturePath()).trimmed();
    // The signature file can outlast the database, so the guide itself must be there too.
    if (signature == m_signature && hasGuide() && !m_forceImport) {
        qCDebug(lcList) << "guide: no source changed";
        finish(false);
        return;
    }

    if (!m_importer) {
        QDir().mkpath(m_cacheFolder);
        m_importer = new EpgImporter(databasePath(), this);
        connect(m_importer, &EpgImporter::progress, this,
                [this](qint64 bytes, qint64 kept) { Q_EMIT progress(bytes, m_totalBytes, kept); });
    }
    m_importer->setCatchUpDays(m_settings.catchUpDays);
    m_importer->setMaxBytes(m_settings.maxBytes);
    m_importer->setLanguages(m_settings.languages);
    // The sizes of the files on disk, summed up front so that progress across all of them has one
    // fixed total.
    m_totalBytes = 0;
    for (const QString& file : qAsConst(files))
        m_totalBytes += QFileInfo(file).size();
    m_state = State::Importing;
    m_forceImport = false;
    Q_EMIT progress(0, m_totalBytes, 0);
    // The handler below carries the signature of its own import. Were the former one left
    // connected, it would run as well, record an outdated signature and finish the round twice.
    disconnect(m_importer, &EpgImporter::finished, this, nullptr);
    connect(m_importer, &EpgImporter::finished, this, [this, signature](const EpgStore::ImportResult& result) {
        // The signature is recorded only for a stored guide, so a failed import is tried again at
        // the next round. If its file cannot be written, the copy in memory still serves this run,
        // and the next start imports once more.
        if (result.stored) {
            m_signature = signature;
            QSaveFile file(signaturePath());
            if (!file.open(QIODevice::WriteOnly) || file.write(signature) != signature.size() || !file.commit())
                qCWarning(lcList) << "guide: what it was made of cannot be kept";
            // Cleared before the reports below, so a guide read in part is reported after each
            // such import, while repeated failures are told once.
            m_reported.remove(QStringLiteral("import"));
            qCDebug(lcList) << "guide: stored," << result.kept << "programmes";
        }
        if (!result.stored) {
            report(QStringLiteral("import"), tr("Guide not updated: %1").arg(result.errorText));
        } else if (!result.errorText.isEmpty()) {
            // Stored all the same: a guide cut off keeps what came before
            // the fault.
            report(QStringLiteral("import"), tr("Guide read in part: %1").arg(result.errorText));
        }
        finish(result.stored);
    });
    if (!m_importer->importFiles(files, m_channels)) {
        // Cannot happen while the state is kept; said plainly if it does.
        report(QStringLiteral("import"), tr("Guide not updated: an import is already running"));
        finish(false);
    }
}

void EpgUpdater::finish(bool stored)
{
    // Idle is set and the timer started before the signals go out: a slot that calls updateNow
    // then begins a new round, which stops the timer again.
    m_state = State::Idle;
    if (m_settings.refreshMs > 0)
        m_refreshTimer.start(int(qMin<qint64>(m_settings.refreshMs, std::numeric_limits<int>::max())));
    Q_EMIT updateFinished(stored);
    if (stored)
        Q_EMIT guideChanged();
    // Goes through the short timer, so the new round starts from the event loop and not from
    // within this one's last step.
    if (m_again)
        scheduleUpdate();
}

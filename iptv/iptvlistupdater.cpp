/*
 * Fetches channel lists over HTTP and hands on their channels merged in address order. Each
 * address is a source that goes from Loading through Idle, Fetching and Reading back to Idle; an
 * event that arrives in the wrong state is dropped. Setting the settings adds and removes sources,
 * and a timer per source starts its next fetch. Parsing and disk access run on one worker thread,
 * which works on copies and posts its results back, so the source table is touched on the object's
 * own thread only. A list opened by hand takes a separate path with no source, retry or kept copy.
 */
#include "iptvlistupdater.h"

#include "configfile.h"
#include "coreplayer_address.h"
#include "logging.h"
#include "programlist_files.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <cctype>
#include <limits>

namespace {

const QString kUrlsKey = QStringLiteral("iptv.list_urls");
const QString kEnableKey = QStringLiteral("iptv.auto_download");
const QString kIntervalKey = QStringLiteral("iptv.check_interval_seconds");


// A missing file or key gives empty validators. The Latin-1 conversion mirrors the one in keep().
HttpFetcher::Validators readValidators(const QString& path)
{
    QHash<QString, QString> table;
    if (QFileInfo::exists(path))
        ConfigFile::loadConfigFileToHash(path, table);
    return {table.value(QStringLiteral("etag")).toLatin1(), table.value(QStringLiteral("last_modified")).toLatin1()};
}

// The channels are written before their validators, and the old validators
// go first: whatever stops the writing, the validators on the disk never
// claim channels that are not there (without them the next fetch is whole).
bool keep(const QString& channelsPath, const QString& validatorsPath, const QList<ProgramListItem>& channels,
          const QMap<QString, QString>& header, bool channelsChanged, const HttpFetcher::Validators& validators)
{
    // Called with channelsChanged false when only the validators differ; the channel file then
    // stays as it is and just the validators are replaced.
    QFile::remove(validatorsPath);
    if (channelsChanged && !ProgramListFiles::updateProgramListFile(channels, channelsPath, header))
        return false;
    // With nothing to store, the validators file stays removed, and that counts as success.
    if (validators.isEmpty())
        return true;
    const QHash<QString, QString> table{{QStringLiteral("etag"), QString::fromLatin1(validators.etag)},
                                        {QStringLiteral("last_modified"), QString::fromLatin1(validators.lastModified)}};
    return ConfigFile::saveHashToConfigFile(validatorsPath, table);
}

bool looksLikeM3u(const QByteArray& body, const QUrl& url)
{
    // Skips a UTF-8 byte order mark and leading blanks, so that a marker behind them is still
    // found.
    int start = body.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // The cast matters: std::isspace is undefined for the negative values a plain char can have.
    while (start < body.size() && std::isspace(static_cast<unsigned char>(body.at(start))))
        ++start;
    // Without the marker the path's suffix decides: "/tv/List.M3U8?id=1" has the suffix "m3u8" and
    // counts, as the query is not part of the path. Anything else is read as TXT.
    return body.mid(start, 7) == "#EXTM3U" || QFileInfo(url.path()).suffix().toLower().startsWith(QLatin1String("m3u"));
}

} // namespace

// What was kept of a list at the last run.
struct IptvListUpdater::Kept {
    QList<ProgramListItem> channels;
    QMap<QString, QString> header;
    HttpFetcher::Validators validators;
};

// What the worker hands to onRead(). The validators and the changed flag are filled in only when
// ok is true, the reason only when it is false.
struct IptvListUpdater::ReadResult {
    bool ok = false;
    bool changed = false;
    QList<ProgramListItem> channels;
    QMap<QString, QString> header;
    HttpFetcher::Validators validators;
    QString reason;
};

IptvListUpdater::IptvListUpdater(const QString& keepFolder, QObject* parent)
    : QObject(parent), m_keepFolder(keepFolder)
{
    // One worker: the lists of one address are read and kept in order.
    m_worker.setMaxThreadCount(1);
}

IptvListUpdater::~IptvListUpdater()
{
    // Tasks not yet started are dropped and the running one is waited for, because it posts its
    // result to this object and must not outlive it.
    m_worker.clear();
    m_worker.waitForDone();
}

QStringList IptvListUpdater::listUrls(const ConfigFile& config)
{
    // Skipping empty parts keeps doubled blanks from producing empty addresses. Repeated addresses
    // are still in the result.
    return config.effectiveValue(kUrlsKey).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

IptvListUpdater::Settings IptvListUpdater::settingsFrom(const ConfigFile& config)
{
    Settings settings;
    settings.urls = listUrls(config);
    // The first occurrence keeps its place. A repeated address would have its channels appended
    // twice by publish().
    settings.urls.removeDuplicates();
    settings.enabled = config.effectiveFlag(kEnableKey);
    // Widened before the multiplication: 3,000,000 seconds make 3,000,000,000 ms, more than a
    // 32-bit int holds.
    settings.intervalMs = qint64(config.effectiveInt(kIntervalKey)) * 1000;
    return settings;
}

void IptvListUpdater::setTiming(const Timing& timing)
{
    m_timing = timing;
}

QString IptvListUpdater::keptPath(const QString& url, const char* suffix) const
{
    // The hex digest also keeps characters such as '/' out of the file name. Changing how the name
    // is made would leave the files already kept unfound.
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex();
    return m_keepFolder + QLatin1Char('/') + QString::fromLatin1(hash) + QLatin1String(suffix);
}

bool IptvListUpdater::isFetching() const
{
    // A source still loading its kept channels does not count, nor does a transfer started by
    // fetchList(), which has no source.
    for (const Source& source : m_sources) {
        if (source.state == State::Fetching || source.state == State::Reading)
            return true;
    }
    return false;
}

qint64 IptvListUpdater::nextFetchDelay(const QString& url) const
{
    const auto it = m_sources.constFind(url);
    return it == m_sources.constEnd() ? -1 : it->nextDelay;
}

void IptvListUpdater::setSettings(const Settings& settings)
{
    // The new settings are stored first because fetch(), schedule() and publish() read m_settings;
    // the old ones serve only to see what changed.
    const Settings old = m_settings;
    m_settings = settings;

    bool lostChannels = false;
    // A copy of the keys, since removeSource() changes the table during the loop.
    const QStringList known = m_sources.keys();
    for (const QString& url : known) {
        if (!settings.urls.contains(url)) {
            // Has to be looked up before the source is removed. A list that never had channels
            // needs no new publishing.
            lostChannels = lostChannels || !m_sources.value(url).channels.isEmpty();
            removeSource(url);
        }
    }
    QStringList added;
    for (const QString& url : settings.urls) {
        // The second test covers settings that repeat an address; two sources for one address
        // would replace each other in the table.
        if (!m_sources.contains(url) && !added.contains(url))
            added << url;
    }

    for (auto it = m_sources.begin(); it != m_sources.end(); ++it) {
        Source& source = *it;
        // A list in the Reading state is left to finish: onRead() still takes and publishes it,
        // but schedule() sets no timer while the switch is off.
        if (!settings.enabled) {
            source.timer->stop();
            source.nextDelay = -1;
            if (source.state == State::Fetching) {
                if (source.fetch)
                    source.fetch->abort();
                source.state = State::Idle;
            }
        } else if (source.state == State::Idle && !old.enabled) {
            // The switch has just been turned on. Sources still loading are fetched by
            // sourcesLoaded(), and those being read set their own timer when done.
            fetch(it.key());
        } else if (source.state == State::Idle && settings.intervalMs != old.intervalMs && source.timer->isActive()) {
            // A shorter interval takes effect at once, a longer one at the
            // next fetch.
            schedule(source, qMin<qint64>(source.timer->remainingTime(), settings.intervalMs));
        }
    }
    // Comes after the loop, so new sources are not handled twice; they start as Loading and are
    // fetched once their kept channels are in.
    if (!added.isEmpty())
        addSources(added);
    if (lostChannels && settings.enabled)
        publish();
}

void IptvListUpdater::addSources(const QStringList& urls)
{
    // The paths are worked out here so that the worker needs neither the source table nor the
    // folder member.
    QList<QPair<QString, QPair<QString, QString>>> paths;
    for (const QString& url : urls) {
        Source source;
        // Answers meant for an earlier source with this address carry a lower number and are
        // dropped.
        source.serial = ++m_serials;
        source.timer = new QTimer(this);
        source.timer->setSingleShot(true);
        connect(source.timer, &QTimer::timeout, this, [this, url] { fetch(url); });
        m_sources.insert(url, source);
        paths.append({url, {keptPath(url, ".txt"), keptPath(url, ".validators")}});
    }
    // The kept channels are read before the first fetch: its request is
    // conditional on them.
    m_worker.start([this, paths] {
        QHash<QString, Kept> kept;
        for (const auto& entry : paths) {
            Kept list;
            if (ProgramListFiles::loadProgramListFileTXT(entry.second.first, list.channels, &list.header)) {
                // Validators are read only along with channels that loaded; alone they could bring
                // a "not modified" answer for a list that is not there.
                list.validators = readValidators(entry.second.second);
                kept.insert(entry.first, list);
            }
        }
        QMetaObject::invokeMethod(this, [this, kept, paths] {
            // Addresses without a kept list get an empty entry. Each source must leave Loading, or
            // it would never be fetched and publish() would wait for it for good.
            QHash<QString, Kept> all = kept;
            for (const auto& entry : paths)
                all.insert(entry.first, kept.value(entry.first));
            sourcesLoaded(all);
        }, Qt::QueuedConnection);
    });
}

void IptvListUpdater::sourcesLoaded(const QHash<QString, Kept>& kept)
{
    for (auto it = kept.constBegin(); it != kept.constEnd(); ++it) {
        const auto source = m_sources.find(it.key());
        if (source == m_sources.end() || source->state != State::Loading)
            continue; // removed, or removed and added again meanwhile
        source->channels = it->channels;
        source->header = it->header;
        if (!source->channels.isEmpty())
            m_fetcher.setValidators(QUrl(it.key()), it->validators);
        // Must come before fetch(), which turns away a source that is not Idle. With the switch
        // off the source rests here.
        source->state = State::Idle;
        if (m_settings.enabled)
            fetch(it.key());
    }
    // Kept channels alone announce nothing; this only makes up for a publish() that was put off
    // while sources were loading.
    if (m_publishPending)
        publish();
}

void IptvListUpdater::removeSource(const QString& url)
{
    // Taken out of the table before the abort, so onFetched() finds no source and ignores the
    // ending. The files on disk stay, and an address added again starts from them.
    Source source = m_sources.take(url);
    if (source.fetch)
        source.fetch->abort();
    delete source.timer;
    m_fetcher.setValidators(QUrl(url), {});
}

void IptvListUpdater::checkNow()
{
    if (!m_settings.enabled)
        return;
    for (const QString& url : qAsConst(m_settings.urls))
        fetch(url);
}

void IptvListUpdater::fetch(const QString& url)
{
    const auto source = m_sources.find(url);
    // Only an Idle source may start, which keeps each address to one fetch at a time whether the
    // timer, checkNow() or the settings ask for it.
    if (source == m_sources.end() || source->state != State::Idle || !m_settings.enabled)
        return;
    // A fetch asked for early replaces the scheduled one.
    source->timer->stop();
    source->nextDelay = -1;
    source->state = State::Fetching;
    m_fetcher.setLimits(m_timing.limits);
    HttpFetcher::Request request;
    request.url = QUrl(url);
    // Without channels there is nothing that could be unchanged.
    request.conditional = !source->channels.isEmpty();
    HttpFetch* fetch = m_fetcher.get(request);
    source->fetch = fetch;
    const quint64 serial = source->serial;
    connect(fetch, &HttpFetch::finished, this, [this, url, serial, fetch] { onFetched(url, serial, fetch); });
}

void IptvListUpdater::onFetched(const QString& url, quint64 serial, HttpFetch* fetch)
{
    const auto source = m_sources.find(url);
    // The address may have been removed, added anew or switched off since the request went out.
    if (source == m_sources.end() || source->serial != serial || source->state != State::Fetching)
        return;
    source->fetch = nullptr;
    switch (fetch->result()) {
    case HttpFetch::Result::NotModified:
        // "Not modified" is a success only if there are channels it can refer to.
        if (source->channels.isEmpty())
            failed(url, *source, tr("the server sent no list"));
        else
            succeeded(url, *source);
        return;
    case HttpFetch::Result::Failed:
    case HttpFetch::Result::Pending:
        failed(url, *source, fetch->errorText());
        return;
    case HttpFetch::Result::Fetched:
        break;
    }

    // Read (and kept) off the window's thread: a list of tens of thousands
    // of channels takes a while.
    source->state = State::Reading;
    const QByteArray body = fetch->body();
    const bool m3u = looksLikeM3u(body, fetch->finalUrl());
    const QList<ProgramListItem> previous = source->channels;
    const QMap<QString, QString> previousHeader = source->header;
    // Read here because the fetcher is not to be used from the worker. The lambda below captures
    // copies, which Qt's shared containers make cheap.
    const HttpFetcher::Validators previousValidators = m_fetcher.validators(QUrl(url));
    const HttpFetcher::Validators validators = fetch->validators();
    const QString channelsPath = keptPath(url, ".txt");
    const QString validatorsPath = keptPath(url, ".validators");
    m_worker.start([=] {
        ReadResult result;
        QBuffer buffer;
        buffer.setData(body);
        buffer.open(QIODevice::ReadOnly);
        result.ok = m3u ? ProgramListFiles::readProgramListM3U(&buffer, result.channels, &result.header)
                        : ProgramListFiles::readProgramListTXT(&buffer, result.channels, &result.header);
        // A body that parses but holds no channels is a failure too, so an empty answer never
        // replaces the last good list.
        if (!result.ok || result.channels.isEmpty()) {
            result.ok = false;
            result.reason = tr("no channels in it");
        } else {
            result.changed = result.channels != previous || result.header != previousHeader;
            result.validators = validators;
            // When neither channels nor validators differ, nothing is written to the disk.
            if ((result.changed || !(validators == previousValidators))
                && !keep(channelsPath, validatorsPath, result.channels, result.header, result.changed,
                         validators)) {
                // Only logged: the result still goes to onRead(), so the channels are used in this
                // run.
                qCWarning(lcList) << "the channels of a list could not be kept in" << QFileInfo(channelsPath).path();
            }
        }
        QMetaObject::invokeMethod(this, [this, url, serial, result] { onRead(url, serial, result); },
                                  Qt::QueuedConnection);
    });
}

void IptvListUpdater::onRead(const QString& url, quint64 serial, const ReadResult& result)
{
    const auto source = m_sources.find(url);
    if (source == m_sources.end() || source->serial != serial || source->state != State::Reading)
        return;
    if (!result.ok) {
        // The validators stay those of the channels kept.
        failed(url, *source, result.reason);
        return;
    }
    // Set only once the list has been read, so that a conditional request always speaks of the
    // channels held here.
    m_fetcher.setValidators(QUrl(url), result.validators);
    if (result.changed) {
        source->channels = result.channels;
        source->header = result.header;
    }
    // Frees the source and sets its next fetch before publishing, so fetchFinished comes ahead of
    // channelsChanged.
    succeeded(url, *source);
    if (result.changed)
        publish();
}

void IptvListUpdater::fetchList(const QString& address)
{
    // The parsed address and headers serve the request, while the signals return the address
    // exactly as it was passed in.
    const CorePlayerAddress parsed = CorePlayerAddress::parse(address.trimmed().toUtf8());
    m_fetcher.setLimits(m_timing.limits);
    HttpFetcher::Request request;
    request.url = QUrl(QString::fromUtf8(parsed.url));
    request.headers = parsed.headers;
    HttpFetch* fetch = m_fetcher.get(request);
    connect(fetch, &HttpFetch::finished, this, [this, address, fetch] { onListFetched(address, fetch); });
}

void IptvListUpdater::onListFetched(const QString& address, HttpFetch* fetch)
{
    if (fetch->result() != HttpFetch::Result::Fetched) {
        const QString reason =
            fetch->result() == HttpFetch::Result::Failed ? fetch->errorText() : tr("the server sent no list");
        // The address may carry credentials: it stays out of the log.
        qCDebug(lcList) << "opened channel list not fetched:" << reason;
        Q_EMIT listFetchFailed(address, reason);
        return;
    }
    const QByteArray body = fetch->body();
    // An HLS playlist has tags of its own that channel lists never carry.
    if (body.contains("#EXT-X-")) {
        Q_EMIT mediumFetched(address);
        return;
    }
    const bool m3u = looksLikeM3u(body, fetch->finalUrl());
    // Shares the single worker, so it waits behind configured lists being read. Nothing is written
    // to the keep folder or merged into the published channels.
    m_worker.start([=] {
        QList<ProgramListItem> channels;
        QMap<QString, QString> header;
        QBuffer buffer;
        buffer.setData(body);
        buffer.open(QIODevice::ReadOnly);
        const bool ok = m3u ? ProgramListFiles::readProgramListM3U(&buffer, channels, &header)
                            : ProgramListFiles::readProgramListTXT(&buffer, channels, &header);
        QMetaObject::invokeMethod(
            this,
            [this, address, channels, header, ok] {
                if (ok && !channels.isEmpty())
                    Q_EMIT listFetched(address, channels, header);
                else
                    Q_EMIT listFetchFailed(address, tr("no channels in it"));
            },
            Qt::QueuedConnection);
    });
}

void IptvListUpdater::succeeded(const QString& url, Source& source)
{
    qCDebug(lcList) << "channel list" << HttpFetcher::displayAddress(QUrl(url)) << "fetched:"
                    << source.channels.size() << "channels";
    // Clearing both makes the next failure start again from the first retry delay and be reported
    // again.
    source.failures = 0;
    source.reported = false;
    source.state = State::Idle;
    schedule(source, m_settings.intervalMs);
    Q_EMIT fetchFinished(url);
}

void IptvListUpdater::failed(const QString& url, Source& source, const QString& reason)
{
    qCDebug(lcList) << "channel list" << HttpFetcher::displayAddress(QUrl(url)) << "not fetched:" << reason;
    source.state = State::Idle;
    ++source.failures;
    // 1, 2, 4, ... times the first delay, never longer than the interval.
    qint64 delay = m_timing.firstRetryMs;
    // With a first delay of 60 s and an interval of 300 s the waits are 60, 120, 240 and then 300
    // s. Stopping at the interval also keeps the doubling from overflowing after many failures.
    for (int i = 1; i < source.failures && delay < m_settings.intervalMs; ++i)
        delay *= 2;
    // An interval of 0 makes this 0, which schedule() takes as no retry.
    schedule(source, qMin(delay, m_settings.intervalMs));
    // All changes to the source are made before the signals, and it is not touched after them, as
    // a slot may change the settings and remove it.
    const bool report = !source.reported;
    source.reported = true;
    if (report)
        Q_EMIT fetchFailed(url, reason);
    Q_EMIT fetchFinished(url);
}

void IptvListUpdater::schedule(Source& source, qint64 delayMs)
{
    source.timer->stop();
    source.nextDelay = -1;
    // Switched off or without a positive delay, the timer stays stopped and the delay stays at -1.
    if (!m_settings.enabled || delayMs <= 0)
        return;
    source.nextDelay = delayMs;
    // QTimer takes an int of milliseconds, about 24.8 days at most; a longer delay is cut to that
    // for the timer, while nextDelay keeps the full value.
    source.timer->start(int(qMin<qint64>(delayMs, std::numeric_limits<int>::max())));
}

void IptvListUpdater::publish()
{
    // One source still loading puts the whole publishing off; otherwise its kept channels would be
    // missing from the merged list until a later change.
    for (const Source& source : qAsConst(m_sources)) {
        if (source.state == State::Loading) {
            m_publishPending = true;
            return;
        }
    }
    m_publishPending = false;
    QList<ProgramListItem> all;
    QMap<QString, QString> header;
    // Follows the settings because a QHash has no order of its own.
    for (const QString& url : qAsConst(m_settings.urls)) {
        const auto source = m_sources.constFind(url);
        if (source == m_sources.constEnd())
            continue;
        all += source->channels;
        // Each list's guides are wanted; of the other attributes the first
        // list's count.
        for (auto it = source->header.cbegin(); it != source->header.cend(); ++it) {
            const bool guide = it.key() == QLatin1String("x-tvg-url") || it.key() == QLatin1String("url-tvg");
            // Inserts an empty value for a new key, which the first non-empty one then fills.
            // Guides "a" and "b" under the same key become "a b"; the two guide keys are not
            // merged with each other.
            QString& value = header[it.key()];
            if (value.isEmpty())
                value = it.value();
            else if (guide && !it.value().isEmpty())
                value += QLatin1Char(' ') + it.value();
        }
    }
    Q_EMIT channelsChanged(all, header);
}

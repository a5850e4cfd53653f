/*
 * Downloads channel lists and turns their bodies into channels for the program list. The timer or
 * a change of settings starts a round with one request per configured address; the round is over
 * when m_replies is empty, and finishRound() joins the last good channels in the order of the
 * addresses. Lists opened one by one share get(), failure() and parse() but wait in m_singles and
 * end in a signal, leaving the program list alone. onReplyFinished() receives both sorts and tells
 * them apart by which of the two lists holds the reply.
 */
#include "iptvlistupdater.h"
#include "logging.h"

#include "configfile.h"
#include "coreplayer_address.h"
#include "programlist.h"
#include "programlist_files.h"

#include <QDebug>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace {

const QString kUrlsKey = QStringLiteral("iptv.list_urls");
const QString kEnableKey = QStringLiteral("iptv.auto_download");
const QString kIntervalKey = QStringLiteral("iptv.check_interval_seconds");

} // namespace

IptvListUpdater::IptvListUpdater(ProgramList* list, ConfigFile* config, QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_config(config)
    , m_network(new QNetworkAccessManager(this))
{
    // The application proxy (the user's proxy setting) applies to this
    // manager as to every other.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    connect(m_network, &QNetworkAccessManager::finished, this, &IptvListUpdater::onReplyFinished);
    connect(&m_timer, &QTimer::timeout, this, &IptvListUpdater::checkNow);
    connect(m_config, &ConfigFile::userConfigChanged, this, &IptvListUpdater::reloadUserConfig);
    reloadUserConfig();
}

IptvListUpdater::~IptvListUpdater()
{
    // Aborted transfers report nothing: the list may be gone already.
    m_network->disconnect(this);
    for (QNetworkReply* reply : m_replies + m_singles) {
        reply->disconnect(this);
        reply->abort();
    }
}

QStringList IptvListUpdater::listUrls(ConfigFile* config)
{
    return config->value(QStringLiteral("user.") + kUrlsKey).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void IptvListUpdater::reloadUserConfig()
{
    const QStringList urls = listUrls(m_config);
    const bool enabled = m_config->effectiveFlag(kEnableKey);
    const int interval = m_config->effectiveInt(kIntervalKey);
    // Compared with the old values, so this stands before the members are overwritten. m_enabled
    // is false at first, so the call from the constructor starts a round whenever the switch is on
    // and addresses are there.
    const bool startNow = enabled && (!m_enabled || urls != m_urls);
    m_urls = urls;
    m_enabled = enabled;
    // Addresses no longer listed take their channels with them.
    for (auto it = m_lastGood.begin(); it != m_lastGood.end();) {
        if (urls.contains(it.key()))
            ++it;
        else
            it = m_lastGood.erase(it);
    }
    if (!enabled || urls.isEmpty()) {
        m_timer.stop();
        return;
    }
    // A running timer with the same interval is left alone; restarting it at each change of some
    // other setting would keep pushing the next check back.
    if (m_timer.interval() != interval * 1000 || !m_timer.isActive())
        m_timer.start(interval * 1000);
    if (startNow)
        checkNow();
}

void IptvListUpdater::checkNow()
{
    // isFetching() looks at m_replies only, so a single list being opened does not hold up a
    // round.
    if (!m_enabled || m_urls.isEmpty() || isFetching())
        return;
    m_roundChanged = false;
    for (const QString& url : qAsConst(m_urls)) {
        QNetworkReply* reply = get(url);
        // The address as configured is the key into m_lastGood; the reply's own URL can differ
        // after a redirect.
        reply->setProperty("listUrl", url);
        m_replies << reply;
    }
}

QNetworkReply* IptvListUpdater::get(const QString& url, const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (const auto& header : headers)
        request.setRawHeader(header.first, header.second);
    QNetworkReply* reply = m_network->get(request);
    // A list larger than the limit is given up as soon as it shows.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The total is -1 while the server names no length, so the bytes received are tested as
        // well. The mark is set before abort(), because that reports the end at once and failure()
        // then reads it.
        if (received > kMaxBytes || total > kMaxBytes) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    return reply;
}

void IptvListUpdater::fetchList(const QString& address)
{
    const CorePlayerAddress parsed = CorePlayerAddress::parse(address.trimmed().toUtf8());
    QNetworkReply* reply = get(QString::fromUtf8(parsed.url), parsed.headers);
    // Kept as it was given, not trimmed, so the signals hand the caller back its own text.
    reply->setProperty("listUrl", address);
    m_singles << reply;
}

QString IptvListUpdater::failure(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Asked first: an abort for size and a timeout both end as OperationCanceledError, and only
    // the mark tells them apart.
    if (reply->property("tooLarge").toBool())
        return tr("larger than %1 MB").arg(kMaxBytes / (1024 * 1024));
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return tr("no answer within %1 seconds").arg(kTimeoutMs / 1000);
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    // A status of 0 means there is none, as with an address that is not HTTP. Of the HTTP ones
    // only 200 passes, so a 204 counts as a failure.
    if (status != 0 && status != 200)
        return tr("HTTP status %1").arg(status);
    return QString();
}

void IptvListUpdater::finishSingle(QNetworkReply* reply)
{
    const QString address = reply->property("listUrl").toString();
    QString reason = failure(reply);
    if (reason.isEmpty()) {
        // The test for a medium comes before parse(), since an HLS playlist also begins with
        // "#EXTM3U" and would be taken for a channel list.
        const QByteArray body = reply->readAll();
        // An HLS playlist has tags of its own that channel lists never carry.
        if (body.contains("#EXT-X-")) {
            Q_EMIT mediumFetched(address);
            return;
        }
        QList<ProgramListItem> channels;
        if (parse(QString::fromUtf8(CorePlayerAddress::parse(address.toUtf8()).url), body, channels, &reason)) {
            Q_EMIT listFetched(address, channels);
            return;
        }
    }
    // The address may carry credentials: it stays out of the log.
    qCDebug(lcList) << Q_FUNC_INFO << "opened channel list not fetched:" << reason;
    Q_EMIT listFetchFailed(address, reason);
}

bool IptvListUpdater::parse(const QString& url, const QByteArray& body, QList<ProgramListItem>& channels,
                            QString* reason) const
{
    // The readers work on files: the body goes to a scratch file named
    // after its form (an M3U playlist or a text list).
    const bool m3u = body.trimmed().startsWith("#EXTM3U")
        || QFileInfo(QUrl(url).path()).suffix().toLower().startsWith(QLatin1String("m3u"));
    QTemporaryDir dir;
    const QString path = dir.filePath(m3u ? QStringLiteral("list.m3u") : QStringLiteral("list.txt"));
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(body) != body.size()) {
        *reason = tr("cannot write a scratch file");
        return false;
    }
    // The bytes may still be in QFile's buffer, so the file is closed before the readers open it
    // by its path. The folder is removed on return, when they are done with it.
    file.close();
    const bool read = m3u ? ProgramListFiles::loadProgramListFileM3U(path, channels)
                          : ProgramListFiles::loadProgramListFileTXT(path, channels);
    // A body that reads well but holds no channels is a failure too, so an empty answer cannot
    // take the place of good channels.
    if (!read || channels.isEmpty()) {
        *reason = tr("no channels in it");
        return false;
    }
    return true;
}

void IptvListUpdater::onReplyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (m_singles.removeOne(reply)) {
        finishSingle(reply);
        return;
    }
    if (!m_replies.removeOne(reply))
        return;
    const QString url = reply->property("listUrl").toString();
    QList<ProgramListItem> channels;
    QString reason = failure(reply);
    if (reason.isEmpty())
        parse(url, reply->readAll(), channels, &reason);

    if (reason.isEmpty()) {
        m_reportedFailures.remove(url);
        // The same channels as last time leave m_roundChanged alone, and a round without changes
        // does not replace the group.
        if (m_lastGood.value(url) != channels || !m_lastGood.contains(url)) {
            m_lastGood.insert(url, channels);
            m_roundChanged = true;
        }
    } else {
        qCDebug(lcList) << Q_FUNC_INFO << "channel list not fetched:" << url << reason;
        if (!m_reportedFailures.contains(url)) {
            m_reportedFailures.insert(url);
            Q_EMIT fetchFailed(url, reason);
        }
    }
    if (m_replies.isEmpty())
        finishRound();
}

void IptvListUpdater::finishRound()
{
    // Without channels for every address the group would lose some it
    // shows now: it stays as it is.
    QList<ProgramListItem> all;
    bool complete = true;
    for (const QString& url : qAsConst(m_urls)) {
        auto it = m_lastGood.constFind(url);
        if (it == m_lastGood.constEnd()) {
            complete = false;
            break;
        }
        all += *it;
    }
    // With A fetched and B failing from the start, nothing is replaced. When B first succeeds in a
    // later round it marks the change, and A's held channels are joined before B's.
    if (complete && m_roundChanged) {
        m_list->replaceIPTVChannels(all);
        Q_EMIT listUpdated(all.size());
    }
    Q_EMIT checkFinished();
}

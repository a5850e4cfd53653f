/*
 * Puts the player on the D-Bus session bus as an MPRIS media player and passes what arrives there
 * on to the main window and its player. The service object holds the shared state, and three
 * adaptors, its children, translate the bus interfaces into calls on it. Changes travel the other
 * way: signals of the monitor and the player end in notifyChanged, which stays silent until
 * registerOnBus has chosen a name. handOver is the client side: its message reaches
 * OpenWithOptions in a player already running. Times are seconds inside and microseconds on the
 * bus.
 */
#include "mprisservice.h"

#include "controlhelper.h"
#include "coreplayer_address.h"
#include "logging.h"
#include "mainwindow.h"
#include "playbackmonitor.h"
#include "programlist.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QUrl>

#include <cmath>

const QString MprisService::kServiceName = QStringLiteral("org.mpris.MediaPlayer2.zentavo");
const QString MprisService::kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
// Has to equal the "D-Bus Interface" class info of ZentavoOpenAdaptor, because handOver addresses
// its call by this name.
const QString MprisService::kOpenInterface = QStringLiteral("org.zentavo.Player");

namespace {

const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
// Names the interface in the change signals, so it must match the class info of
// MprisPlayerAdaptor.
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

constexpr double kMicroseconds = 1000000.0;

// The picture of an entry of the program lists with this address, if any.
QString logoOf(MainWindow* window, const QString& url)
{
    const ProgramListFiles& lists = window->programDock()->programList()->programLists();
    // The order decides when several lists know the address: channels first, then favorites, then
    // history. An entry without a logo does not end the search, so a later list can still supply
    // one.
    for (const QList<ProgramListItem>* list : {&lists.iptvChannels(), &lists.favorites(), &lists.history()}) {
        for (const ProgramListItem& item : *list) {
            if (item.url == url && !item.logo.isEmpty())
                return item.logo;
        }
    }
    return QString();
}

QString asUrl(const QString& address)
{
    if (CorePlayerAddress::classify(address) != CorePlayerAddress::LocalPath)
        return address;
    return QUrl::fromLocalFile(address).toString();
}

} // namespace

MprisService::MprisService(MainWindow* window, PlaybackMonitor* monitor, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_monitor(monitor)
{
    // The adaptors must exist before registerOnBus, which exports the adaptors it finds among this
    // object's children. Being children, they are also deleted with it.
    new MprisRootAdaptor(this);
    auto* player = new MprisPlayerAdaptor(this);
    new ZentavoOpenAdaptor(this);

    connect(monitor, &PlaybackMonitor::playbackStatusChanged, this, [this](const QString& status) {
        notifyChanged(kPlayerInterface, {{QStringLiteral("PlaybackStatus"), status}});
    });
    // A new item (its duration known later, when the medium has opened).
    connect(window->player(), &CorePlayer::opened, this, [this] {
        // Counted up before metadata() is built, so that the signal already carries the new track
        // id.
        ++m_track;
        // Has to agree with canGoNext(), which clients read when they ask for the property instead
        // of waiting for the signal.
        const bool channel = m_window->channelZapper()->channelPlaying();
        notifyChanged(kPlayerInterface, {{QStringLiteral("Metadata"), metadata()},
                                         {QStringLiteral("CanGoNext"), channel},
                                         {QStringLiteral("CanGoPrevious"), channel}});
    });
    // m_track stays as it is here: clients get fresh details under the same track id.
    connect(monitor, &PlaybackMonitor::mediumChanged, this, [this] {
        notifyChanged(kPlayerInterface, {{QStringLiteral("Metadata"), metadata()}});
    });
    // The adaptor is the context object, so the connection ends with it. A jump to 12.5 s is
    // announced as 12500000.
    connect(monitor, &PlaybackMonitor::positionJumped, player, [player](double position) {
        Q_EMIT player->Seeked(qlonglong(std::llround(position * kMicroseconds)));
    });
}

// The variable is tested first because sessionBus() connects on first use. registerOnBus and
// handOver both ask here before they touch the bus.
bool MprisService::sessionBusAvailable()
{
    // Without an address libdbus may try to start a bus of its own.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && QDBusConnection::sessionBus().isConnected();
}

bool MprisService::registerOnBus()
{
    if (!sessionBusAvailable())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object goes on the bus before the name is taken, so a client that sees the name appear
    // finds the object already there.
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcDesktop) << "cannot put the player on the session bus:" << bus.lastError().message();
        return false;
    }
    m_serviceName = kServiceName;
    // With process id 4711 the second choice is "org.mpris.MediaPlayer2.zentavo.instance4711".
    // handOver looks for the plain name only, so a player under such a name is not handed items.
    if (!bus.registerService(m_serviceName)) {
        // Another player holds the name: one of its own, as is the custom.
        m_serviceName = kServiceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(m_serviceName)) {
            qCWarning(lcDesktop) << "cannot take a name on the session bus:" << bus.lastError().message();
            return false;
        }
    }
    qCDebug(lcDesktop) << "on the session bus as" << m_serviceName;
    return true;
}

bool MprisService::handOver(const QStringList& items, int64_t startSeconds, int volume)
{
    if (!sessionBusAvailable())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.interface()->isServiceRegistered(kServiceName))
        return false;
    // The running player has another working folder: names are made whole.
    QStringList whole;
    for (const QString& item : items) {
        const QFileInfo info(item);
        const bool path = CorePlayerAddress::classify(item) == CorePlayerAddress::LocalPath;
        // Only a path that exists from here is made absolute: "a.mkv" started in /tmp becomes
        // "/tmp/a.mkv". Stream addresses and names that match no file go over as typed.
        whole << (path && info.exists() ? info.absoluteFilePath() : item);
    }
    // What the command line asks for besides the items goes with them.
    QVariantMap options;
    // Zero is a real request and is sent; a negative value means not asked for, and then the key
    // is left out.
    if (startSeconds >= 0)
        options.insert(QStringLiteral("start"), qlonglong(startSeconds));
    if (volume >= 0)
        options.insert(QStringLiteral("volume"), volume);
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kOpenInterface,
                                                       QStringLiteral("OpenWithOptions"));
    call << whole << options;
    // Blocks this process until the other player answers, for at most 10000 ms.
    const QDBusReply<bool> reply = bus.call(call, QDBus::Block, 10000);
    // Only a failed call counts as a refusal. The bool in the reply is not looked at, so true
    // means that the items were delivered.
    if (!reply.isValid()) {
        qCWarning(lcDesktop) << "the running player did not take the items:" << reply.error().message();
        return false;
    }
    return true;
}

// After the third medium has opened the id is "/org/zentavo/track/3". SetPosition compares against
// it to recognise requests meant for another item.
QDBusObjectPath MprisService::trackId() const
{
    if (m_window->currentPlayURL().isEmpty())
        return QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    return QDBusObjectPath(QStringLiteral("/org/zentavo/track/%1").arg(m_track));
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    const QString url = m_window->currentPlayURL();
    // With nothing to play the map holds the track id alone.
    if (url.isEmpty())
        return map;
    map.insert(QStringLiteral("xesam:title"), m_window->currentPlayName());
    map.insert(QStringLiteral("xesam:url"), asUrl(url));
    const double duration = m_monitor->status().duration;
    // The length is left out while it is unknown or the medium has none; 83.45 s becomes 83450000.
    if (duration > 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(duration * kMicroseconds)));
    const QString logo = logoOf(m_window, url);
    if (!logo.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), asUrl(logo));
    return map;
}

// Qt does not announce property changes of adaptors by itself, so the standard PropertiesChanged
// signal is put together by hand.
void MprisService::notifyChanged(const QString& interface, const QVariantMap& changed)
{
    if (m_serviceName.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The order of the arguments is fixed by the D-Bus standard. The last one lists properties
    // whose values are not sent along; it is empty because the new values are in changed.
    signal << interface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
}

bool MprisRootAdaptor::fullscreen() const
{
    return m_service->window()->isFullScreen();
}

void MprisRootAdaptor::setFullscreen(bool on)
{
    if (on)
        m_service->window()->showFullScreen();
    else
        m_service->window()->showNormal();
}

QStringList MprisRootAdaptor::supportedUriSchemes() const
{
    return QStringList{QStringLiteral("file")} + CorePlayerAddress::streamSchemes();
}

QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    return {QStringLiteral("video/mp4"),        QStringLiteral("video/x-matroska"), QStringLiteral("video/webm"),
            QStringLiteral("video/mp2t"),       QStringLiteral("video/mpeg"),       QStringLiteral("video/x-msvideo"),
            QStringLiteral("video/quicktime"),  QStringLiteral("audio/mpeg"),       QStringLiteral("audio/flac"),
            QStringLiteral("audio/ogg"),        QStringLiteral("audio/x-wav"),      QStringLiteral("audio/mp4"),
            QStringLiteral("audio/x-mpegurl"),  QStringLiteral("application/vnd.apple.mpegurl")};
}

void MprisRootAdaptor::Raise()
{
    MainWindow* window = m_service->window();
    // Shown first, since a hidden window can be neither raised nor activated.
    window->show();
    window->raise();
    window->activateWindow();
}

void MprisRootAdaptor::Quit()
{
    // Closing the window, rather than ending the application directly, lets its own close handling
    // run.
    m_service->window()->close();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
    setAutoRelaySignals(false);
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_service->monitor()->playbackStatus();
}

double MprisPlayerAdaptor::volume() const
{
    return m_service->window()->player()->getVolume() / 100.0;
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    // The bus counts from 0.0 to 1.0, the player from 0 to 100. Out of range values are clamped
    // (1.3 gives 100), and rounding keeps 0.29 from ending up as 28.
    ControlHelper::helperSetAudioVolume(int(std::lround(qBound(0.0, volume, 1.0) * 100)));
}

qlonglong MprisPlayerAdaptor::position() const
{
    return qlonglong(std::llround(m_service->monitor()->status().position * kMicroseconds));
}

bool MprisPlayerAdaptor::canGoNext() const
{
    return m_service->window()->channelZapper()->channelPlaying();
}

// The channel commands themselves, as the keys trigger them; with no
// channel playing they do nothing.
void MprisPlayerAdaptor::Next()
{
    m_service->window()->nextChannelAction()->trigger();
}

void MprisPlayerAdaptor::Previous()
{
    m_service->window()->previousChannelAction()->trigger();
}

void MprisPlayerAdaptor::Pause()
{
    // PlayPause toggles, so without this test a Pause sent to a paused player would resume it.
    if (playbackStatus() == QLatin1String("Playing"))
        PlayPause();
}

void MprisPlayerAdaptor::PlayPause()
{
    // Play and PlayPause call each other without looping: Play comes back here only when paused,
    // and this branch is taken only when stopped.
    if (playbackStatus() == QLatin1String("Stopped")) {
        Play();
        return;
    }
    QString result;
    ControlHelper::helperTogglePlayPause(result);
    // playbackStatus() and the status signal both draw on the monitor, so it is called right after
    // the change, as in Stop.
    m_service->monitor()->check();
}

void MprisPlayerAdaptor::Stop()
{
    m_service->window()->stopPlay();
    m_service->monitor()->check();
}

void MprisPlayerAdaptor::Play()
{
    const QString status = playbackStatus();
    if (status == QLatin1String("Paused")) {
        PlayPause();
    } else if (status == QLatin1String("Stopped")) {
        MainWindow* window = m_service->window();
        window->stopStartPlay(window->currentPlayName(), window->currentPlayURL());
    }
}

void MprisPlayerAdaptor::Seek(qlonglong offset)
{
    // The offset is signed and the division is done in double: -1500000 goes back 1.5 s.
    m_service->window()->player()->seekRelative(offset / kMicroseconds);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position)
{
    // A request can arrive after the item has changed; its old track id then keeps it from moving
    // the new one.
    if (m_service->trackId() != track)
        return;
    const double duration = m_service->monitor()->status().duration;
    const double seconds = position / kMicroseconds;
    // A position outside the item is ignored, not clamped. The duration test also protects the
    // division below.
    if (duration <= 0 || seconds < 0 || seconds > duration)
        return;
    // The player wants a fraction of the whole: 30 s of 120 s is 0.25.
    m_service->window()->player()->seekNormalized(seconds / duration);
}

void MprisPlayerAdaptor::OpenUri(const QString& uri)
{
    m_service->window()->openArguments({uri});
}

ZentavoOpenAdaptor::ZentavoOpenAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
}

bool ZentavoOpenAdaptor::Open(const QStringList& items)
{
    return OpenWithOptions(items, QVariantMap());
}

bool ZentavoOpenAdaptor::OpenWithOptions(const QStringList& items, const QVariantMap& options)
{
    MainWindow* window = m_service->window();
    MainWindow::StartRequest request;
    request.items = items;
    bool ok = false;
    // A missing key yields an invalid QVariant, for which ok becomes false; the request then keeps
    // its default. Open relies on this when it passes an empty map.
    const qlonglong start = options.value(QStringLiteral("start")).toLongLong(&ok);
    if (ok && start >= 0)
        request.startSeconds = start;
    const int volume = options.value(QStringLiteral("volume")).toInt(&ok);
    // A level such as 150 is dropped rather than cut to 100.
    if (ok && volume >= 0 && volume <= 100)
        request.volume = volume;
    // The window comes forward whatever the answer is; the caller gets the answer afterwards.
    const bool chose = window->openRequest(request);
    window->show();
    window->raise();
    window->activateWindow();
    return chose;
}

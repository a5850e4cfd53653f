#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

class MainWindow;
class PlaybackMonitor;

// The player on the session bus as a media player the desktop knows: its
// media keys and media widgets reach it through these two interfaces, and
// a second start of the program hands it what to play.
class MprisService : public QObject
{
    Q_OBJECT

public:
    static const QString kServiceName;
    static const QString kObjectPath;
    static const QString kOpenInterface;

    MprisService(MainWindow* window, PlaybackMonitor* monitor, QObject* parent = nullptr);
    // Puts the object on the bus under the player's name (or, when another
    // player holds it, a name of its own); false without a session bus.
    bool registerOnBus();

    MainWindow* window() const { return m_window; }
    PlaybackMonitor* monitor() const { return m_monitor; }
    QVariantMap metadata() const;
    // The current item's id in the metadata ("NoTrack" when nothing plays).
    QDBusObjectPath trackId() const;

    // Asks a running player to play items, from startSeconds and at the
    // sound level volume when they are not negative; false when none
    // answered.
    static bool handOver(const QStringList& items, int64_t startSeconds = -1, int volume = -1);
    // The session bus, when there is one: never started on demand.
    static bool sessionBusAvailable();

private:
    void notifyChanged(const QString& interface, const QVariantMap& changed);

    MainWindow* m_window;
    PlaybackMonitor* m_monitor;
    QString m_serviceName;
    // Grows with every medium opened: the track's identity.
    int m_track = 0;
};

class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool CanSetFullscreen READ canSetFullscreen)
    Q_PROPERTY(bool Fullscreen READ fullscreen WRITE setFullscreen)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisService* service);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool canSetFullscreen() const { return true; }
    bool fullscreen() const;
    void setFullscreen(bool on);
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Zentavo"); }
    QString desktopEntry() const { return QStringLiteral("org.zentavo.Zentavo"); }
    QStringList supportedUriSchemes() const;
    QStringList supportedMimeTypes() const;

public Q_SLOTS:
    void Raise();
    void Quit();

private:
    MprisService* m_service;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanSeek READ canControl)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    explicit MprisPlayerAdaptor(MprisService* service);

    QString playbackStatus() const;
    double rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap metadata() const { return m_service->metadata(); }
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    // While a channel plays, next and previous change the channel.
    bool canGoNext() const;
    bool canGoPrevious() const { return canGoNext(); }
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    void OpenUri(const QString& uri);

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    MprisService* m_service;
};

// What a second start of the program hands over: the items to play.
class ZentavoOpenAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zentavo.Player")

public:
    explicit ZentavoOpenAdaptor(MprisService* service);

public Q_SLOTS:
    // Plays the items as if dropped on the window, and brings it forward.
    bool Open(const QStringList& items);
    // The same with what the command line asked for besides: "start"
    // (seconds, where the item chosen begins) and "volume" (0 to 100).
    bool OpenWithOptions(const QStringList& items, const QVariantMap& options);

private:
    MprisService* m_service;
};

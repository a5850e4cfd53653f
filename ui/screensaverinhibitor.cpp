/*
 * Holds at most one inhibition, through blocking session bus calls. The cookie from the Inhibit
 * reply is kept and handed back with UnInhibit, and the flag is set only once a cookie has
 * arrived, so the two calls pair up. Destruction releases what is still held.
 */
#include "screensaverinhibitor.h"

#include "logging.h"
#include "mprisservice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage screenSaverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent)
    : QObject(parent)
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    setInhibited(false);
}

void ScreenSaverInhibitor::setInhibited(bool inhibited)
{
    if (inhibited == isInhibited() || !MprisService::sessionBusAvailable())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (inhibited) {
        QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
        call << QStringLiteral("zentavo") << tr("Playing a video");
        // Short: a desktop without the service must not hold up playing.
        const QDBusReply<uint> reply = bus.call(call, QDBus::Block, 2000);
        // After a failed call the flag stays false, so the next setInhibited(true) tries again.
        if (reply.isValid()) {
            m_cookie = reply.value();
            m_inhibited = true;
        }
        else
            qCDebug(lcDesktop) << "no screen saver to inhibit:" << reply.error().message();
        return;
    }
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << m_cookie;
    // Cleared whatever the service answers, as the reply is not read.
    m_inhibited = false;
    bus.call(call, QDBus::Block, 2000);
}

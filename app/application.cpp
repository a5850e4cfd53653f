/*
 * Starts the application from its stored settings. The constructor registers the settings store,
 * creates the per-user folders, then passes the stored language, proxy and theme to static
 * setters. The language and theme setters hand over to ConfigFile, which changes the running
 * application. The destructor withdraws the registration.
 */
#include "application.h"

#include "logging.h"

#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QIcon>
#include <QMimeData>
#include <QNetworkProxy>
#include <QTextCodec>

// QApplication is built first because the store's default paths use applicationDirPath(), which
// needs the application object.
Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_config(&m_configLock)
    , m_iconFont(&m_config)
{
    // Must precede setAppTheme(): for an empty or "default" theme, setTheme() looks up
    // app.theme.default through ConfigFile::instance().
    ConfigFile::setInstance(&m_config);

    setApplicationVersion(QStringLiteral("1.7.6"));
    setOrganizationName(QStringLiteral("Zentavo"));
    setOrganizationDomain(QStringLiteral("Zentavo"));

    checkAppConfigPath();
    setAppTextCodec();
    setAppLanguage(this, m_config.value(QStringLiteral("user.language")));
    setAppFont(this);

    // Only user.conf carries the proxy; nothing in the player writes it.
    bool portOk = false;
    // A missing or non-numeric port leaves portOk false and goes on as 0, which setAppHTTPProxy()
    // ignores.
    const int port = m_config.value(QStringLiteral("user.proxy.port")).toInt(&portOk);
    setAppHTTPProxy(this, m_config.value(QStringLiteral("user.proxy.ip")), portOk ? port : 0);

    setAppTheme(this, m_config.value(QStringLiteral("user.theme")));
    setWindowIcon(QIcon(QStringLiteral(":/share/images/logo")));
}

Application::~Application()
{
    // m_config dies after this body, so its pointer must not stay registered; a different store
    // registered since is left alone.
    if (ConfigFile::instance() == &m_config)
        ConfigFile::setInstance(nullptr);
}

Application* Application::instance()
{
    // Null when no application object exists or it is of another class.
    return qobject_cast<Application*>(QCoreApplication::instance());
}

QStringList Application::userFolders()
{
    const QString base = ConfigFile::userBasePath();
    const QChar sep = QDir::separator();
    const QString share = base + sep + QStringLiteral("share");
    return {
        base,
        base + sep + QStringLiteral("etc"),
        base + sep + QStringLiteral("data"),
        base + sep + QStringLiteral("state"),
        share,
        // Where the skin lookup and the control bar's style sheet
        // lookup look first, below share/themes.
        share + sep + QStringLiteral("themes") + sep + QStringLiteral("skins"),
        share + sep + QStringLiteral("themes") + sep + QStringLiteral("widgets"),
    };
}

void Application::checkAppConfigPath()
{
    // A folder that cannot be made is not reported here: the first write
    // into it reports its own failure.
    for (const QString& folder : userFolders())
        QDir().mkpath(folder);
}

void Application::setAppTextCodec()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
}

void Application::setAppLanguage(QApplication*, const QString& language)
{
    QString applied;
    ConfigFile::setLanguage(language, applied);
}

void Application::setAppTheme(QApplication*, const QString& theme)
{
    QString applied;
    ConfigFile::setTheme(theme, applied);
}

void Application::setAppFont(QApplication*)
{
}

void Application::setAppHTTPProxy(QApplication*, const QString& host, int port)
{
    // Checked before the narrowing to quint16, where 65537 would wrap to port 1.
    if (host.isEmpty() || port <= 0 || port > 65535)
        return;
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port)));
}

bool Application::event(QEvent* e)
{
    if (e->type() == QEvent::Clipboard) {
        // mimeData() may be null; an empty list is logged then.
        const QMimeData* mime = clipboard()->mimeData();
        qCDebug(lcApp) << Q_FUNC_INFO << "clipboard event: " << (mime ? mime->urls() : QList<QUrl>());
    }
    return QApplication::event(e);
}

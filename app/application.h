#pragma once

#include "configfile.h"
#include "iconfont.h"

#include <QApplication>
#include <QReadWriteLock>

// The process's application object: owns the settings store, prepares the
// per-user folders and applies codec, language, proxy and skin before any
// window is built.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* instance();
    ConfigFile& config() { return m_config; }
    IconFont& iconFont() { return m_iconFont; }

    // Creates home/.config/zentavo and its etc, data, state, share,
    // share/skins and share/widgets folders.
    static void checkAppConfigPath();
    static QStringList userFolders();

    static void setAppTextCodec();
    static void setAppLanguage(QApplication* app, const QString& language);
    static void setAppTheme(QApplication* app, const QString& theme);
    static void setAppFont(QApplication* app);
    static void setAppHTTPProxy(QApplication* app, const QString& host, int port);

protected:
    bool event(QEvent* e) override;

private:
    // Declared before the store: it guards the store's tables.
    QReadWriteLock m_configLock;
    ConfigFile m_config;
    IconFont m_iconFont; // after the store: it reads its paths there
};

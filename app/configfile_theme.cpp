// Skins and translations: applied to the running QApplication.

#include "configfile.h"

#include "logging.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QTranslator>
#include <QUrl>

namespace {

QString skinFolderBelow(const QString& root)
{
    const QChar sep = QDir::separator();
    return root + sep + QStringLiteral("share") + sep + QStringLiteral("themes") + sep
        + QStringLiteral("skins");
}

// Where a skin is looked for, first match wins: the user's own skins, then
// those installed beside the executable, then the built-in ones.
QStringList skinFolders()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QChar sep = QDir::separator();
    return {
        skinFolderBelow(ConfigFile::userBasePath()),
        skinFolderBelow(exeDir),
        skinFolderBelow(exeDir + sep + QStringLiteral("..")),
        QStringLiteral(":/share/themes") + sep + QStringLiteral("skins") + QStringLiteral("/"),
    };
}

QString languageFile(const QString& root, const QString& language)
{
    const QChar sep = QDir::separator();
    return root + sep + QStringLiteral("share") + sep + QStringLiteral("languages") + sep
        + language + QStringLiteral(".qm");
}

// The one translator in force. A new language replaces it, and a language
// without a file leaves none, so the source (English) texts come back.
QPointer<QTranslator> installedTranslator;

void removeInstalledTranslator()
{
    if (!installedTranslator)
        return;
    QCoreApplication::removeTranslator(installedTranslator);
    delete installedTranslator;
}

} // namespace

void ConfigFile::setTheme(QString theme, QString& applied)
{
    QString defaultTheme;
    if (ConfigFile* store = instance())
        defaultTheme = store->value(QStringLiteral("app.theme.default"));
    if (defaultTheme.isEmpty())
        defaultTheme = QStringLiteral("system");
    if (theme.isEmpty() || theme == QLatin1String("default"))
        theme = defaultTheme;
    qCDebug(lcApp) << Q_FUNC_INFO << "defaultTheme=" << defaultTheme << " newTheme=" << theme;

    if (theme == QLatin1String("system")) {
        applied = theme;
        // The toolkit's own look: no style sheet, and its style's palette in
        // place of the one an earlier skin set.
        qApp->setStyleSheet(QString());
        qApp->setPalette(qApp->style()->standardPalette());
        return;
    }
    applied = theme;
    qCDebug(lcApp) << Q_FUNC_INFO << " theme=" << theme;

    const QStringList folders = skinFolders();
    QString filePath;
    for (int i = 0; i < folders.size(); ++i) {
        const QString candidate = QDir(folders[i]).filePath(theme + QStringLiteral(".css"));
        if (QFileInfo::exists(candidate)) {
            filePath = candidate;
            break;
        }
        qCDebug(lcApp) << Q_FUNC_INFO << " theme file not exists: " << candidate;
        if (i + 1 < folders.size())
            qCDebug(lcApp) << Q_FUNC_INFO << " try " << folders[i + 1];
    }
    if (filePath.isEmpty())
        return;

    const QFileInfo info(filePath);
    qCDebug(lcApp) << Q_FUNC_INFO << "theme file absolutePath: " << info.absolutePath();
    qCDebug(lcApp) << Q_FUNC_INFO << " load theme: " << filePath;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcApp) << Q_FUNC_INFO << "can't open theme file.";
        return;
    }
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QString sheet = QString::fromLatin1(bytes);

    // A skin starts with "QPalette{background:#rrggbb": the palette colour.
    // A file too short for it, or without a colour there, still gives its
    // style sheet but leaves the palette as it was.
    const QString paletteColor = styleSheetPaletteColor(sheet);
    if (paletteColor.isEmpty())
        qCDebug(lcConfig) << Q_FUNC_INFO << "no palette colour at characters 20 to 26 of" << filePath;

    const QString home = QDir::homePath();
    sheet.replace(QLatin1String("$HOME"), home);
    sheet.replace(QLatin1String("${HOME}"), home);
    sheet.replace(QLatin1String("~"), home);

    // Relative image references ("./skin/x.png") point into the skin's folder.
    QString resourcePath = QUrl::fromLocalFile(info.absolutePath()).toString() + QStringLiteral("/");
    resourcePath.remove(QStringLiteral("file:"));
    qCDebug(lcApp) << Q_FUNC_INFO << "resource path: " << resourcePath;
    sheet.replace(QLatin1String("./"), resourcePath);

    if (!paletteColor.isEmpty())
        qApp->setPalette(QPalette(QColor(paletteColor)));
    qApp->setStyleSheet(sheet);
}

QString ConfigFile::styleSheetPaletteColor(const QString& sheet)
{
    static const QRegularExpression color(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const QString text = sheet.mid(20, 7);
    return color.match(text).hasMatch() ? text : QString();
}

void ConfigFile::setLanguage(QString language, QString& applied)
{
    const QString systemLanguage = QLocale::languageToString(QLocale::system().language());
    qCDebug(lcApp) << Q_FUNC_INFO << "default local language: " << systemLanguage;
    applied = (language.isEmpty() || language == QLatin1String("default")) ? systemLanguage
                                                                            : language;
    qCDebug(lcApp) << Q_FUNC_INFO << " language=" << applied;

    removeInstalledTranslator();

    const QString exeDir = QCoreApplication::applicationDirPath();
    QString filePath = languageFile(exeDir, applied);
    qCDebug(lcApp) << Q_FUNC_INFO << "load language file: " << filePath;
    if (!QFileInfo::exists(filePath)) {
        qCDebug(lcApp) << Q_FUNC_INFO << "can't find languageFilePath=" << filePath;
        filePath = languageFile(exeDir + QDir::separator() + QStringLiteral(".."), applied);
        qCDebug(lcApp) << Q_FUNC_INFO << "try languageFilePath=" << filePath;
        if (!QFileInfo::exists(filePath)) {
            qCDebug(lcApp) << Q_FUNC_INFO << " language file not exists: " << filePath;
            return;
        }
    }
    auto* translator = new QTranslator(qApp);
    if (!translator->load(filePath)) {
        qCDebug(lcApp) << Q_FUNC_INFO << "can't load language file: " << filePath;
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installedTranslator = translator;
}

void ConfigFile::setFont(QString, QString&)
{
}

/*
 * Loads an icon font and its alias table once, in the constructor, and then turns aliases into
 * characters of that font. The alias file fills a hash of hexadecimal strings, and operator[]
 * parses one on each lookup. If a path or its file is missing, both stay unloaded and lookups give
 * the character 0.
 */
#include "iconfont.h"

#include "logging.h"

#include <QDebug>
#include <QFile>
#include <QFontDatabase>

IconFont::IconFont(ConfigFile* config)
{
    const QString fontPath = config ? config->value(QStringLiteral("app.iconfont.font_path")) : QString();
    const QString aliasPath = config ? config->value(QStringLiteral("app.iconfont.font_alias")) : QString();
    qCDebug(lcApp) << Q_FUNC_INFO << "fontFilePath=" << fontPath;
    qCDebug(lcApp) << Q_FUNC_INFO << "fontFileAlias=" << aliasPath;
    qCDebug(lcApp) << Q_FUNC_INFO << " loading icon font: ";
    if (fontPath.isEmpty() || aliasPath.isEmpty() || !QFile::exists(fontPath)
        || !QFile::exists(aliasPath)) {
        qCDebug(lcApp) << Q_FUNC_INFO << "can't find font path or font alias in config";
        return;
    }
    qCDebug(lcApp) << Q_FUNC_INFO << "load font: " << fontPath;
    qCDebug(lcApp) << Q_FUNC_INFO << "font alias file: " << aliasPath;
    ConfigFile::loadConfigFileToHash(aliasPath, aliases);
    fontId = QFontDatabase::addApplicationFont(fontPath);
    // A font that cannot be loaded gets the id -1, for which Qt returns an empty list, so fontName
    // stays empty.
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    // A font that registers no family leaves the default font in place.
    fontName = families.value(0);
    qCDebug(lcApp) << Q_FUNC_INFO << "fontId = " << fontId;
    qCDebug(lcApp) << Q_FUNC_INFO << "fontName = " << fontName;
    if (!fontName.isEmpty())
        font = QFont(fontName);
}

QChar IconFont::operator[](const QString& alias)
{
    const QString value = aliases[alias];
    if (value.isEmpty()) {
        qCDebug(lcApp) << Q_FUNC_INFO << "font alias not found: " << alias;
        return QChar(0);
    }
    bool ok = false;
    // The value is read as hexadecimal: "f03d" gives 0xf03d. Anything above 0xffff would not fit
    // the 16 bits of a QChar.
    const uint code = value.toUInt(&ok, 16);
    if (!ok || code > 0xffff) {
        qCDebug(lcApp) << Q_FUNC_INFO << "font value wrong: " << alias + QLatin1Char('=') + value;
        return QChar(0);
    }
    return QChar(ushort(code));
}

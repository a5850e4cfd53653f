#pragma once

#include "configfile.h"

#include <QChar>
#include <QFont>
#include <QHash>
#include <QString>

// The icon font (Font Awesome 4.7) and its table of glyph aliases
// ("fa-video-camera" and so on). Icons are looked up by alias; the alias of
// an icon name comes from the "app.iconfont.icon." settings.
class IconFont
{
public:
    // Loads the font and alias file that the store's settings name.
    explicit IconFont(ConfigFile* config = ConfigFile::instance());

    // The glyph of an alias, or the character 0.
    QChar operator[](const QString& alias);

    QFont font;
    QHash<QString, QString> aliases;
    int fontId = 0;
    QString fontName;
};

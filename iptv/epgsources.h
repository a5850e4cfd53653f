#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

// Where the guides of a channel list come from.
namespace EpgSources {

// The guide addresses an M3U header names ("x-tvg-url", "url-tvg"; the
// attribute names in lower case, as the list reader keeps them): one or
// several, separated by commas or white space, each once, in their order.
// Only http, https and local file addresses are taken.
QList<QUrl> fromHeader(const QMap<QString, QString>& headerAttributes);

} // namespace EpgSources

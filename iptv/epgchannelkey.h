#pragma once

#include <QString>

// The key a channel's programmes are filed under in the guide's store. Two
// channels of a list that carry the same tvg-id (an HD and an SD copy) share
// their programmes; a channel without one is filed under its guide name
// (tvg-name, else its name), case and spaces ignored as the guide's
// display names are matched.
QString epgChannelKey(const QString& tvgId, const QString& tvgName, const QString& name);

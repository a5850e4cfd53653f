#pragma once

#include <QString>

// One entry of a program list: what to show, what to open, its picture and
// the group it was listed under.
struct ProgramListItem {
    QString name;
    QString url;
    QString logo;
    QString group;
    // The channel's own number as its list gives it ("tvg-chno"); 0 when
    // it has none.
    int number = 0;

    bool operator==(const ProgramListItem& other) const
    {
        return name == other.name && url == other.url && logo == other.logo && group == other.group
            && number == other.number;
    }
    bool operator!=(const ProgramListItem& other) const { return !(*this == other); }
};

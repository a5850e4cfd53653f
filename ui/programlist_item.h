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
    // What ties the channel to the programme guide: "tvg-id", "tvg-name"
    // and "tvg-shift" (hours; the header's when the channel has none).
    QString tvgId{};
    QString tvgName{};
    double tvgShiftHours = 0;
    // The provider's archive: "catchup" mode, "catchup-source" template and
    // "catchup-days" (or the older "timeshift"), the channel's own or the
    // header's. Empty mode and 0 days: no archive.
    QString catchupMode{};
    QString catchupSource{};
    int catchupDays = 0;

    bool operator==(const ProgramListItem& other) const
    {
        return name == other.name && url == other.url && logo == other.logo && group == other.group
            && number == other.number && tvgId == other.tvgId && tvgName == other.tvgName
            && tvgShiftHours == other.tvgShiftHours && catchupMode == other.catchupMode
            && catchupSource == other.catchupSource && catchupDays == other.catchupDays;
    }
    bool operator!=(const ProgramListItem& other) const { return !(*this == other); }
};

#pragma once

#include <QString>

// One entry of a program list: what to show and what to open.
struct ProgramListItem {
    QString name;
    QString url;
    QString logo;
};

#pragma once

#include "epgstore.h"

#include <QString>

// How a programme of the guide reads wherever the window shows one: times
// in the local time zone, hours and minutes.
namespace GuideText {

// "18:00–18:30".
QString timeRange(const EpgProgramme& programme);
// "News at Six, 18:00–18:30".
QString titleAndTimes(const EpgProgramme& programme);
// "Now: 18:00–18:30 News at Six", "Next: …"; empty when it is not known.
QString nowLine(const EpgStore::NowNext& nowNext);
QString nextLine(const EpgStore::NowNext& nowNext);
// Both on a line each; empty when neither is known.
QString nowNextLines(const EpgStore::NowNext& nowNext);
// How far into the programme now is, 0 to 1.
double progress(const EpgProgramme& programme, qint64 now);

} // namespace GuideText

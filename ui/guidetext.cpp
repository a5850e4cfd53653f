/*
 * Turns programmes and now/next pairs into display strings, the longer forms being put together
 * from timeRange, and works out how far a programme has run.
 */
#include "guidetext.h"

#include <QCoreApplication>
#include <QDateTime>

namespace GuideText {

namespace {

QString clock(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("HH:mm"));
}

} // namespace

QString timeRange(const EpgProgramme& programme)
{
    // A negative stop means that the end is not known, so the start stands alone.
    if (programme.stop < 0)
        return clock(programme.start);
    return clock(programme.start) + QChar(0x2013) + clock(programme.stop);
}

QString titleAndTimes(const EpgProgramme& programme)
{
    return programme.title + QStringLiteral(", ") + timeRange(programme);
}

QString nowLine(const EpgStore::NowNext& nowNext)
{
    if (!nowNext.hasNow)
        return QString();
    // Both values go into one arg call, so a "%1" inside a title is not taken for a placeholder.
    return QCoreApplication::translate("GuideText", "Now: %1 %2").arg(timeRange(nowNext.now), nowNext.now.title);
}

QString nextLine(const EpgStore::NowNext& nowNext)
{
    if (!nowNext.hasNext)
        return QString();
    return QCoreApplication::translate("GuideText", "Next: %1 %2").arg(timeRange(nowNext.next), nowNext.next.title);
}

QString nowNextLines(const EpgStore::NowNext& nowNext)
{
    QStringList lines;
    for (const QString& line : {nowLine(nowNext), nextLine(nowNext)}) {
        if (!line.isEmpty())
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

double progress(const EpgProgramme& programme, qint64 now)
{
    // Also keeps the division below from a zero length.
    if (programme.stop <= programme.start)
        return 0;
    // Ten minutes into 18:00–18:30 gives 600 / 1800, about 0.33; times outside the programme are
    // held at 0 or 1.
    return qBound(0.0, double(now - programme.start) / double(programme.stop - programme.start), 1.0);
}

} // namespace GuideText

/*
 * Turns a channel's address and a programme's times into the address of its recording.
 * buildCatchupAddress() first settles the mode and checks the times, then hands over to the code
 * for that mode: fillTemplate() for templates, flussonicAddress() or xtreamAddress() for rewritten
 * paths, or a plain query suffix. The helpers rely on those checks, so they can take the start to
 * be before both the end and now. Errors come back as a value in the result, which message() turns
 * into a sentence. Nothing is shared between calls.
 */
#include "catchupaddress.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

using Error = CatchupAddress::Error;

CatchupAddress failure(Error error, const QString& detail = QString())
{
    CatchupAddress result;
    result.error = error;
    result.detail = detail;
    return result;
}

QString twoDigits(int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

// Which time a placeholder name stands for; nullptr when none.
const QDateTime* namedTime(const QString& name, const CatchupRequest& request)
{
    // The pointers lead into the request, so they are good only as long as it lives.
    if (name == QLatin1String("utc") || name == QLatin1String("start"))
        return &request.start;
    if (name == QLatin1String("utcend") || name == QLatin1String("end"))
        return &request.stop;
    if (name == QLatin1String("lutc") || name == QLatin1String("now") || name == QLatin1String("timestamp"))
        return &request.now;
    return nullptr;
}

// One placeholder's value; false when it is not one we know.
bool placeholderValue(const QString& name, const QString& argument, bool hasArgument,
                      const CatchupRequest& request, QString* value)
{
    // Without a format the time becomes Unix seconds, e.g. {utc} gives 1700000000.
    if (const QDateTime* time = namedTime(name, request)) {
        *value = hasArgument ? formatCatchupTime(argument, *time) : QString::number(time->toSecsSinceEpoch());
        // An empty format, as in {utc:}, is refused. The value is already set then, but the caller
        // drops it on false.
        return !hasArgument || !argument.isEmpty();
    }
    if (name == QLatin1String("duration") || name == QLatin1String("offset")) {
        // Both are positive, as buildCatchupAddress() lets through only programmes that end after
        // they start and have started by now.
        const qint64 seconds = name == QLatin1String("duration") ? request.start.secsTo(request.stop)
                                                                 : request.start.secsTo(request.now);
        // One keeps plain seconds when no divisor is given. The division drops the remainder: for
        // a programme of 5430 seconds {duration:60} gives 90.
        qint64 divisor = 1;
        if (hasArgument) {
            bool number = false;
            divisor = argument.toLongLong(&number);
            // Zero has to be refused here, or the division below would fail.
            if (!number || divisor <= 0)
                return false;
        }
        *value = QString::number(seconds / divisor);
        return true;
    }
    // The single-letter parts take no format, so {Y:2} is an error.
    if (hasArgument)
        return false;
    const QDateTime start = request.start.toUTC();
    // Case matters in these names: m is the month and M the minute.
    if (name == QLatin1String("Y"))
        *value = QString::number(start.date().year());
    else if (name == QLatin1String("m"))
        *value = twoDigits(start.date().month());
    else if (name == QLatin1String("d"))
        *value = twoDigits(start.date().day());
    else if (name == QLatin1String("H"))
        *value = twoDigits(start.time().hour());
    else if (name == QLatin1String("M"))
        *value = twoDigits(start.time().minute());
    else if (name == QLatin1String("S"))
        *value = twoDigits(start.time().second());
    else
        return false;
    return true;
}

// The template with every placeholder filled in; BadTemplate names the first
// one that is not understood (or not closed).
CatchupAddress fillTemplate(const QString& source, const CatchupRequest& request)
{
    QString out;
    out.reserve(source.size() + 32);
    int i = 0;
    while (i < source.size()) {
        int open = -1;
        if (source.at(i) == QLatin1Char('{'))
            open = i + 1;
        else if (source.at(i) == QLatin1Char('$') && i + 1 < source.size() && source.at(i + 1) == QLatin1Char('{'))
            open = i + 2;
        // Ordinary text, including a $ that no brace follows, is copied as it is.
        if (open < 0) {
            out += source.at(i++);
            continue;
        }
        const int close = source.indexOf(QLatin1Char('}'), open);
        // Only the opening is named: what follows may be a token.
        if (close < 0)
            return failure(Error::BadTemplate, source.mid(i, open - i) + QChar(0x2026));
        const QString inner = source.mid(open, close - open);
        // Split at the first colon only, so a format may hold more of them: utc:HH:mm gives the
        // name utc and the format HH:mm.
        const int colon = inner.indexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? inner : inner.left(colon);
        const QString argument = colon < 0 ? QString() : inner.mid(colon + 1);
        QString value;
        if (!placeholderValue(name, argument, colon >= 0, request, &value))
            return failure(Error::BadTemplate, source.mid(i, close + 1 - i));
        out += value;
        // Goes on after the brace, so a filled-in value is not searched for placeholders.
        i = close + 1;
    }
    CatchupAddress result;
    result.url = out;
    return result;
}

// The path's segments, still percent-encoded, so user names and passwords
// with escapes come back as they were.
QStringList encodedSegments(const QUrl& url)
{
    // Splitting the encoded form keeps an escaped slash (%2F) inside its segment. Empty segments
    // go, so doubled or trailing slashes do not shift the positions the callers count on.
    return url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString withPath(QUrl url, const QStringList& segments)
{
    // The segments are already encoded; TolerantMode takes their escapes as escapes, where
    // DecodedMode would turn each % into %25. Server, port and query stay those of the channel's
    // address.
    url.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')), QUrl::TolerantMode);
    return url.toString(QUrl::FullyEncoded);
}

CatchupAddress flussonicAddress(const CatchupRequest& request)
{
    const QUrl url(request.channelUrl);
    QStringList segments = encodedSegments(url);
    if (!url.isValid() || url.isRelative() || segments.isEmpty())
        return failure(Error::BadChannelAddress);
    const QString start = QString::number(request.start.toSecsSinceEpoch());
    const QString last = segments.last();
    if (last.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive)) {
        // index.m3u8, video.m3u8, mono.m3u8… keep the playlist's kind.
        QString stem = last.left(last.size() - 5);
        // The segment was just ".m3u8", which leaves no name to put the times after.
        if (stem.isEmpty())
            stem = QStringLiteral("index");
        // For a one-hour programme starting at 1700000000, index.m3u8 becomes
        // index-1700000000-3600.m3u8.
        segments.last() = stem + QLatin1Char('-') + start + QLatin1Char('-')
            + QString::number(request.start.secsTo(request.stop)) + QLatin1String(".m3u8");
    } else if (last == QLatin1String("mpegts") || last.endsWith(QLatin1String(".ts"), Qt::CaseInsensitive)) {
        // Replaces the last segment, while a bare stream name below is kept and gets this one
        // after it. The address holds no length, so the end of the programme plays no part here.
        segments.last() = QLatin1String("timeshift_abs-") + start + QLatin1String(".ts");
    } else {
        // The bare stream name.
        segments << QLatin1String("timeshift_abs-") + start + QLatin1String(".ts");
    }
    CatchupAddress result;
    result.url = withPath(url, segments);
    return result;
}

CatchupAddress xtreamAddress(const CatchupRequest& request)
{
    const QUrl url(request.channelUrl);
    QStringList segments = encodedSegments(url);
    // The leading "live" is optional: /live/USER/PASS/5.ts and /USER/PASS/5 both come down to
    // three segments.
    if (!segments.isEmpty() && segments.first() == QLatin1String("live"))
        segments.removeFirst();
    if (!url.isValid() || url.isRelative() || segments.size() != 3)
        return failure(Error::BadChannelAddress);
    QString id = segments.at(2);
    const int dot = id.lastIndexOf(QLatin1Char('.'));
    // Cuts the extension, so 5.ts gives 5. A dot in first place is left alone, as cutting there
    // would leave nothing.
    if (dot > 0)
        id.truncate(dot);
    if (id.isEmpty())
        return failure(Error::BadChannelAddress);
    // Rounded up to whole minutes so the end is not cut off: 5400 seconds give 90, 5401 give 91.
    const qint64 minutes = (request.start.secsTo(request.stop) + 59) / 60;
    const QStringList path{QStringLiteral("timeshift"), segments.at(0), segments.at(1),
                           QString::number(minutes),
                           formatCatchupTime(QStringLiteral("YYYY-MM-DD:HH-mm"), request.start),
                           id + QLatin1String(".ts")};
    CatchupAddress result;
    result.url = withPath(url, path);
    return result;
}

} // namespace

QString formatCatchupTime(const QString& format, const QDateTime& time)
{
    // Converted first, so the caller may pass a time in any zone.
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    QString out;
    for (int i = 0; i < format.size();) {
        // Compared case-sensitively at each position, which keeps MM (month) apart from mm
        // (minute). 5 March 2024, 07:09 UTC in YYYY-MM-DD:HH-mm gives 2024-03-05:07-09.
        const QStringRef rest = format.midRef(i);
        if (rest.startsWith(QLatin1String("YYYY"))) {
            out += QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
            i += 4;
        } else if (rest.startsWith(QLatin1String("MM"))) {
            out += twoDigits(date.month());
            i += 2;
        } else if (rest.startsWith(QLatin1String("DD"))) {
            out += twoDigits(date.day());
            i += 2;
        } else if (rest.startsWith(QLatin1String("HH"))) {
            out += twoDigits(clock.hour());
            i += 2;
        } else if (rest.startsWith(QLatin1String("mm"))) {
            out += twoDigits(clock.minute());
            i += 2;
        } else if (rest.startsWith(QLatin1String("ss"))) {
            out += twoDigits(clock.second());
            i += 2;
        } else {
            // A lone letter such as a single Y matches no group above and is copied like
            // punctuation.
            out += format.at(i++);
        }
    }
    return out;
}

bool hasCatchup(const QString& mode, int days)
{
    // An empty mode counts as an archive here, since buildCatchupAddress() picks a mode for it.
    return days > 0 && mode.trimmed().compare(QLatin1String("disabled"), Qt::CaseInsensitive) != 0;
}

CatchupAddress buildCatchupAddress(const CatchupRequest& request)
{
    QString mode = request.mode.trimmed().toLower();
    if (request.days <= 0 || mode == QLatin1String("disabled"))
        return failure(Error::NoArchive);
    if (mode.isEmpty())
        mode = request.source.isEmpty() ? QStringLiteral("shift") : QStringLiteral("default");

    // Validity is tested before the comparisons, which mean nothing for invalid times.
    if (!request.start.isValid() || !request.now.isValid() || !request.stop.isValid()
        || request.stop <= request.start)
        return failure(Error::BadTimes);
    // Only the start has to be past, so a programme still running is accepted.
    if (request.start >= request.now)
        return failure(Error::NotYetStarted);
    // The limit is a moving one, counted back from now: with 3 days and now at noon on the 10th, a
    // start at noon on the 7th still passes and one a second earlier does not.
    if (request.start < request.now.addDays(-request.days))
        return failure(Error::OutsideArchive);

    if (mode == QLatin1String("default") || mode == QLatin1String("append")) {
        if (request.source.trimmed().isEmpty())
            return failure(Error::NoTemplate);
        CatchupAddress filled = fillTemplate(request.source.trimmed(), request);
        if (filled.ok() && mode == QLatin1String("append"))
            filled.url.prepend(request.channelUrl);
        // Checked only once filled in, since placeholders may stand anywhere in the template. With
        // "append" the channel's address comes first, so that is what gets the blame.
        if (filled.ok()) {
            const QUrl url(filled.url);
            if (!url.isValid() || url.isRelative())
                return failure(mode == QLatin1String("append") ? Error::BadChannelAddress : Error::BadTemplate);
        }
        return filled;
    }
    if (mode == QLatin1String("shift")) {
        QUrl url(request.channelUrl);
        if (!url.isValid() || url.isRelative())
            return failure(Error::BadChannelAddress);
        CatchupAddress result;
        // Added to the address as text; the parsed URL only tells whether a query is there
        // already. Without one the suffix starts with ?, otherwise with &.
        result.url = request.channelUrl + (url.hasQuery() ? QLatin1Char('&') : QLatin1Char('?'))
            + QLatin1String("utc=") + QString::number(request.start.toSecsSinceEpoch()) + QLatin1String("&lutc=")
            + QString::number(request.now.toSecsSinceEpoch());
        return result;
    }
    if (mode == QLatin1String("flussonic") || mode == QLatin1String("fs")
        || mode == QLatin1String("flussonic-hls") || mode == QLatin1String("flussonic-ts"))
        return flussonicAddress(request);
    if (mode == QLatin1String("xc"))
        return xtreamAddress(request);
    // Reached only when the times are good, so a wrong time is reported before an unknown mode.
    return failure(Error::UnknownMode);
}

QString CatchupAddress::message() const
{
    // There is no default case, so a compiler can warn when a new error has no sentence here.
    switch (error) {
    case Error::None:
        return QString();
    case Error::NoArchive:
        return QCoreApplication::translate("CatchupAddress", "This channel has no archive of past programmes.");
    case Error::UnknownMode:
        return QCoreApplication::translate("CatchupAddress", "The channel list names an archive kind this player does not know.");
    case Error::NoTemplate:
        return QCoreApplication::translate("CatchupAddress", "The channel list gives no archive address for this channel.");
    case Error::BadTemplate:
        return QCoreApplication::translate("CatchupAddress", "The channel's archive address has a part this player does not understand: %1")
            .arg(detail);
    case Error::BadTimes:
        return QCoreApplication::translate("CatchupAddress", "The programme has no valid start and end time.");
    case Error::NotYetStarted:
        return QCoreApplication::translate("CatchupAddress", "The programme has not started yet.");
    case Error::OutsideArchive:
        return QCoreApplication::translate("CatchupAddress", "The programme is older than the channel's archive keeps.");
    case Error::BadChannelAddress:
        return QCoreApplication::translate("CatchupAddress", "The channel's address cannot be turned into an archive address.");
    }
    return QString();
}

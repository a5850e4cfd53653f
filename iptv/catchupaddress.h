#pragma once

#include <QDateTime>
#include <QString>

// The address of a past programme in the provider's archive, built from the
// channel's address and the list's catch-up attributes.
//
// Modes:
//  default   the source template is the whole address
//  append    the filled-in template is appended to the channel's address
//  shift     "utc=START&lutc=NOW" is appended to the channel's address
//  flussonic the channel's path ends in …/timeshift_abs-START.ts (MPEG-TS)
//  fs        or …/index-START-DURATION.m3u8 (HLS); both names mean the same
//  xc        /timeshift/USER/PASS/MINUTES/YYYY-MM-DD:HH-MM/ID.ts on the
//            channel's server, from a /live/USER/PASS/ID.ts address
// An empty mode with archive days means "default" when there is a template
// and "shift" when there is none.
//
// Template placeholders (times in UTC, seconds since 1970 unless a format is
// given): {utc} ${start} (programme start), {utcend} ${end} (its end),
// {lutc} ${now} ${timestamp} (now), {duration} and {duration:N} (length in
// seconds divided by N), {offset:N} (seconds from the start to now divided by
// N), {Y} {m} {d} {H} {M} {S} (parts of the start), and any of the time
// names with a format, e.g. {utc:YYYY-MM-DD HH:mm:ss} or ${start:YYYYMMDD}.
struct CatchupRequest {
    QString channelUrl;
    QString mode;
    QString source;
    int days = 0;
    QDateTime start;
    QDateTime stop;
    QDateTime now;
};

struct CatchupAddress {
    enum class Error {
        None,
        NoArchive,        // the channel has no catch-up
        UnknownMode,
        NoTemplate,       // "default"/"append" without a source template
        BadTemplate,      // an unknown or malformed placeholder
        BadTimes,         // no start, or an end before the start
        NotYetStarted,    // the programme lies in the future
        OutsideArchive,   // it began before the archive's days
        BadChannelAddress // the mode cannot rewrite this channel address
    };

    QString url;
    Error error = Error::None;
    // For BadTemplate: the placeholder that was not understood.
    QString detail;

    bool ok() const { return error == Error::None; }
    // A sentence for the viewer (translated). Never holds the address, which
    // may carry the account's password.
    QString message() const;
};

CatchupAddress buildCatchupAddress(const CatchupRequest& request);

// Whether a channel offers an archive at all: days of it, in any mode but
// "disabled".
bool hasCatchup(const QString& mode, int days);

// "YYYY MM DD HH mm ss" letters of a template format, filled in from a UTC
// time; everything else is copied.
QString formatCatchupTime(const QString& format, const QDateTime& time);

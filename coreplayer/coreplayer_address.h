#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// An address as channel lists write it: the stream's URL, then optionally
// "|" and HTTP headers to send with it as "Name=value&Name=value" (values
// percent-encoded), e.g. "http://host/live.ts|User-Agent=Box%201.0".
struct CorePlayerAddress {
    QByteArray url;
    // Decoded names and values, in the order written. Pairs that could
    // change the request beyond their own header (a line break, an empty
    // or odd name) are left out.
    QList<QPair<QByteArray, QByteArray>> headers;

    // Only HTTP(S) addresses carry headers; any other text is taken whole.
    static CorePlayerAddress parse(const QByteArray& text);
};

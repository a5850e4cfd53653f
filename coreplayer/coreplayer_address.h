#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

// An address as channel lists write it: the stream's URL, then optionally
// "|" and HTTP headers to send with it as "Name=value&Name=value" (values
// percent-encoded), e.g. "http://host/live.ts|User-Agent=Box%201.0".
//
// Also the one place that tells what a text given to the player names: a
// scheme (a letter, then letters, digits, "+", "-" or ".") right at the
// start and followed by "://" makes it an address; anything else is a
// file or folder name.
struct CorePlayerAddress {
    QByteArray url;
    // Decoded names and values, in the order written. Pairs that could
    // change the request beyond their own header (a line break, an empty
    // or odd name) are left out.
    QList<QPair<QByteArray, QByteArray>> headers;

    // Only HTTP(S) addresses carry headers; any other text is taken whole.
    static CorePlayerAddress parse(const QByteArray& text);

    enum Kind {
        LocalPath, // no scheme: a file or folder name, relative or absolute
        FileUrl,   // "file://"
        Stream,    // a network protocol streams are played from: http(s),
                   // rtsp(s), rtmp(s), udp, rtp, mms(h/t), srt
        OtherUrl,  // any other scheme (ftp, javascript...)
    };
    static Kind classify(QStringView text);
    static Kind classify(const char* text);
    // The schemes of Stream addresses.
    static QStringList streamSchemes();
    // The scheme in lower case; empty when the text has none.
    static QString scheme(QStringView text);
    static QByteArray scheme(const char* text);

    // A network input rather than a local file: any scheme but "file".
    static bool isNetwork(const char* text)
    {
        const Kind kind = classify(text);
        return kind == Stream || kind == OtherUrl;
    }
    static bool isNetwork(QStringView text)
    {
        const Kind kind = classify(text);
        return kind == Stream || kind == OtherUrl;
    }
    // The text as a log line may show it: an address without its headers
    // and with its logins replaced by "***" (AddressLogin has the rules).
    // Other text is given back whole.
    static QString masked(const QString& text);

    // Whether an entry of a channel list names something to play: an
    // address of any scheme, or an absolute local path.
    static bool isChannelTarget(QStringView text)
    {
        return classify(text) != LocalPath || text.startsWith(QLatin1Char('/'));
    }
};

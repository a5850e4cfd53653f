/*
 * Tells what a text names by the scheme at its start, and splits a channel list address into its
 * URL and headers. One scan, schemeLength, serves both byte and QString text; scheme() cuts out
 * and lower-cases what it finds, and kindOf sorts the result for classify(). parse() asks the same
 * scheme() whether a "|" separates anything at all. No state is kept between calls.
 */
#include "coreplayer_address.h"

#include "coreplayer_addresslogin.h"

namespace {

// Gets the name already percent-decoded, so "A%3AB" arrives as "A:B" and is refused for its colon.
bool isHeaderName(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (char c : name) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

// The length of the scheme at the start of text (before "://"); 0 when
// there is none.
template<typename Text>
int schemeLength(const Text& text, int size)
{
    auto at = [&](int i) { return char(text[i]); };
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The shortest match is one letter and "://", four characters.
    if (size < 4 || !isLetter(at(0)))
        return 0;
    int i = 1;
    while (i < size) {
        const char c = at(i);
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            break;
        ++i;
    }
    if (i + 3 > size || at(i) != ':' || at(i + 1) != '/' || at(i + 2) != '/')
        return 0;
    return i;
}

// Read by both kindOf and streamSchemes(). Entries must be lower case, as they are compared
// exactly with a lower-cased scheme.
const char* const kStreamSchemes[] = {"http", "https", "rtsp", "rtsps", "rtmp", "rtmps",
                                     "udp",  "rtp",   "mms",  "mmsh",  "mmst", "srt"};

CorePlayerAddress::Kind kindOf(const QByteArray& scheme)
{
    if (scheme.isEmpty())
        return CorePlayerAddress::LocalPath;
    if (scheme == "file")
        return CorePlayerAddress::FileUrl;
    for (const char* stream : kStreamSchemes) {
        if (scheme == stream)
            return CorePlayerAddress::Stream;
    }
    return CorePlayerAddress::OtherUrl;
}

} // namespace

QStringList CorePlayerAddress::streamSchemes()
{
    QStringList schemes;
    for (const char* stream : kStreamSchemes)
        schemes << QLatin1String(stream);
    return schemes;
}

QByteArray CorePlayerAddress::scheme(const char* text)
{
    if (!text)
        return QByteArray();
    // Only the first 64 bytes are looked at, so a scheme longer than 61 characters, which leaves
    // no room for "://", counts as none.
    const int size = int(qstrnlen(text, 64));
    return QByteArray(text, schemeLength(text, size)).toLower();
}

QString CorePlayerAddress::scheme(QStringView text)
{
    struct Chars {
        QStringView view;
        // Nothing beyond ASCII belongs to a scheme.
        char operator[](int i) const { return view.at(i).unicode() < 0x80 ? char(view.at(i).unicode()) : '\0'; }
    } chars{text};
    const int size = int(qMin<qsizetype>(text.size(), 64));
    return text.left(schemeLength(chars, size)).toString().toLower();
}

CorePlayerAddress::Kind CorePlayerAddress::classify(const char* text)
{
    return kindOf(scheme(text));
}

CorePlayerAddress::Kind CorePlayerAddress::classify(QStringView text)
{
    // Loses nothing, since a scheme found holds only ASCII.
    return kindOf(scheme(text).toLatin1());
}

CorePlayerAddress CorePlayerAddress::parse(const QByteArray& text)
{
    CorePlayerAddress address;
    const int bar = text.indexOf('|');
    const QByteArray protocol = scheme(text.constData());
    const bool http = protocol == "http" || protocol == "https";
    // Elsewhere a "|" is an ordinary character, as in a file name.
    if (!http || bar < 0) {
        address.url = text;
        return address;
    }
    address.url = text.left(bar);
    for (const QByteArray& pair : text.mid(bar + 1).split('&')) {
        const int eq = pair.indexOf('=');
        // Skips pairs without "=" (-1) or without a name (0). The first "=" splits, so "A=b=c"
        // gives the value "b=c".
        if (eq <= 0)
            continue;
        // Decoded only after splitting, so "%26" in a value becomes "&" without ending the pair,
        // and the checks below see an encoded line break.
        const QByteArray name = QByteArray::fromPercentEncoding(pair.left(eq)).trimmed();
        const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(eq + 1));
        // A line break would start a header (or a request) of its own.
        if (!isHeaderName(name) || value.contains('\r') || value.contains('\n') || value.contains('\0'))
            continue;
        address.headers.append({name, value});
    }
    return address;
}

QString CorePlayerAddress::masked(const QString& text)
{
    return AddressLogin::masked(text, AddressLogin::Form::Log);
}

#include "coreplayer_address.h"

namespace {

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

} // namespace

CorePlayerAddress CorePlayerAddress::parse(const QByteArray& text)
{
    CorePlayerAddress address;
    const int bar = text.indexOf('|');
    const bool http = text.startsWith("http://") || text.startsWith("https://");
    if (!http || bar < 0) {
        address.url = text;
        return address;
    }
    address.url = text.left(bar);
    for (const QByteArray& pair : text.mid(bar + 1).split('&')) {
        const int eq = pair.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray name = QByteArray::fromPercentEncoding(pair.left(eq)).trimmed();
        const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(eq + 1));
        // A line break would start a header (or a request) of its own.
        if (!isHeaderName(name) || value.contains('\r') || value.contains('\n') || value.contains('\0'))
            continue;
        address.headers.append({name, value});
    }
    return address;
}

// "address|headers" splitting: what reaches the HTTP request.
#include "coreplayer_address.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    const CorePlayerAddress address = CorePlayerAddress::parse(text);
    if (!text.startsWith(address.url))
        abort();
    for (const auto& header : address.headers) {
        // Nothing may add a header line or a request of its own.
        if (header.first.isEmpty())
            abort();
        for (char c : header.first) {
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                  || c == '_'))
                abort();
        }
        if (header.second.contains('\r') || header.second.contains('\n') || header.second.contains('\0'))
            abort();
    }
    return 0;
}

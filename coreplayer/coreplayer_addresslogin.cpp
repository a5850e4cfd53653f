/*
 * Replaces the logins in an address with asterisks, or just reports that there are some. Local
 * paths and file URLs drop out first; other text is split at the first "|" into an address and a
 * header part, each with its own masker. Both public functions run these same maskers, one for the
 * text and the other for the found flags, so a new masking rule reaches both.
 */
#include "coreplayer_addresslogin.h"

#include "coreplayer_address.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace AddressLogin {

namespace {

const QString kMask = QStringLiteral("***");

// Compares whole names in lower case: "Token" matches, "tokens" does not.
bool isSecretQueryItem(const QString& name)
{
    static const QStringList kNames{
        QStringLiteral("username"), QStringLiteral("user"),         QStringLiteral("password"),
        QStringLiteral("pass"),     QStringLiteral("passwd"),       QStringLiteral("pwd"),
        QStringLiteral("token"),    QStringLiteral("access_token"), QStringLiteral("auth"),
        QStringLiteral("apikey"),   QStringLiteral("api_key"),      QStringLiteral("key"),
        QStringLiteral("secret"),   QStringLiteral("sig"),          QStringLiteral("signature")};
    return kNames.contains(name.toLower());
}

// Authorization, Proxy-Authorization, Cookie and the like.
bool isLoginHeader(const QString& name)
{
    const QString lower = name.trimmed().toLower();
    return lower.endsWith(QLatin1String("authorization")) || lower.endsWith(QLatin1String("cookie"));
}

// The address (no header part) with its logins masked; *found says whether
// there was any.
QString maskedAddress(const QString& address, Form form, bool* found)
{
    *found = false;
    QUrl url(address);
    if (!url.isValid()) {
        // Where a login would be in it cannot be told: none of it shows.
        *found = true;
        return CorePlayerAddress::scheme(address) + QStringLiteral("://") + kMask;
    }
    if (!url.userInfo().isEmpty()) {
        url.setUserInfo(form == Form::Log ? kMask : kMask + QLatin1Char(':') + kMask);
        *found = true;
    }
    // [prefix/]KIND/USER/PASSWORD/…: the kind followed by at least three parts.
    static const QStringList kKinds{QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series"),
                                    QStringLiteral("timeshift")};
    // The leading slash yields an empty first part: "/live/bob/pw/1.ts" splits into "", live, bob,
    // pw and 1.ts. The kind is found at i = 1 and parts 2 and 3 are masked. Taking the path
    // encoded keeps a "%2F" inside a part from splitting it.
    QStringList parts = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    for (int i = 0; i + 3 < parts.size(); ++i) {
        if (kKinds.contains(parts.at(i).toLower())) {
            parts[i + 1] = kMask;
            parts[i + 2] = kMask;
            url.setPath(parts.join(QLatin1Char('/')), QUrl::TolerantMode);
            *found = true;
            break;
        }
    }
    if (url.hasQuery()) {
        // Names are decoded just for the comparison; the encoded items are what goes into the new
        // query, so harmless values keep their escapes.
        const auto items = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
        QUrlQuery query;
        bool secret = false;
        for (const auto& item : items) {
            const bool hide = isSecretQueryItem(QUrl::fromPercentEncoding(item.first.toUtf8()));
            query.addQueryItem(item.first, hide ? kMask : item.second);
            secret = secret || hide;
        }
        if (secret) {
            url.setQuery(query);
            *found = true;
        }
    }
    // Without a login the input itself is returned, since a trip through QUrl could change its
    // spelling.
    return *found ? url.toString() : address;
}

// "Name=value&Name=value" with the values of login headers masked.
QString maskedHeaders(const QString& headers, bool* found)
{
    *found = false;
    QStringList pairs = headers.split(QLatin1Char('&'));
    for (QString& pair : pairs) {
        const int eq = pair.indexOf(QLatin1Char('='));
        // Cuts at the first "=", so "Cookie=a=b" becomes "Cookie=***". A pair without a name or
        // without "=" stays as it is.
        if (eq > 0 && isLoginHeader(QUrl::fromPercentEncoding(pair.left(eq).toUtf8()))) {
            pair = pair.left(eq + 1) + kMask;
            *found = true;
        }
    }
    return pairs.join(QLatin1Char('&'));
}

} // namespace

QString masked(const QString& text, Form form)
{
    const CorePlayerAddress::Kind kind = CorePlayerAddress::classify(text);
    if (kind == CorePlayerAddress::LocalPath || kind == CorePlayerAddress::FileUrl)
        return text;
    const int bar = text.indexOf(QLatin1Char('|'));
    bool found = false;
    const QString address = maskedAddress(bar < 0 ? text : text.left(bar), form, &found);
    if (bar < 0 || form == Form::Log)
        return address;
    return address + QLatin1Char('|') + maskedHeaders(text.mid(bar + 1), &found);
}

bool carried(const QString& text)
{
    const QString trimmed = text.trimmed();
    const CorePlayerAddress::Kind kind = CorePlayerAddress::classify(trimmed);
    if (kind == CorePlayerAddress::LocalPath || kind == CorePlayerAddress::FileUrl)
        return false;
    const int bar = trimmed.indexOf(QLatin1Char('|'));
    // Two flags are needed because each masker clears its flag on entry; with a shared one the
    // header pass would erase a find in the address.
    bool inAddress = false;
    bool inHeaders = false;
    maskedAddress(bar < 0 ? trimmed : trimmed.left(bar), Form::Display, &inAddress);
    if (bar >= 0)
        maskedHeaders(trimmed.mid(bar + 1), &inHeaders);
    return inAddress || inHeaders;
}

} // namespace AddressLogin

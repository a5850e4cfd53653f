/*
 * Picks the guide addresses out of a playlist header's attributes, reading x-tvg-url before
 * url-tvg and keeping the first of equal addresses.
 */
#include "epgsources.h"

#include <QRegularExpression>

QList<QUrl> EpgSources::fromHeader(const QMap<QString, QString>& headerAttributes)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QList<QUrl> addresses;
    for (const char* attribute : {"x-tvg-url", "url-tvg"}) {
        const QString value = headerAttributes.value(QLatin1String(attribute));
        for (const QString& part : value.split(separators, Qt::SkipEmptyParts)) {
            const QUrl url(part, QUrl::StrictMode);
            const QString scheme = url.scheme().toLower();
            // A bare path has no scheme and is dropped, as is a web address without a host; a file
            // address needs a path but no host.
            const bool usable = url.isValid()
                && (((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
                    || (scheme == QLatin1String("file") && !url.path().isEmpty()));
            if (usable && !addresses.contains(url))
                addresses.append(url);
        }
    }
    return addresses;
}

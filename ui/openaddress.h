#pragma once

#include <QString>
#include <QStringList>

// What an address typed into "Open Address…" asks for.
namespace OpenAddress {

enum Kind {
    Invalid,     // empty, or a scheme nothing here can open
    Local,       // a file or folder name, or a file:// address: opened as a drop
    Play,        // a stream address: played
    ChannelList, // an HTTP(S) address of a channel list: fetched and loaded into the dock
};

// A ".m3u" or ".m3u8" path, or a provider's "get.php?…type=m3u_plus" (or
// type=m3u), over HTTP(S). The "|Header=value" part is left out of the
// test. An HLS ".m3u8" looks the same from its address: the fetch tells
// (it is played when its body is an HLS playlist).
Kind classify(const QString& text);

// The address without its "|Header=value" part.
QString withoutHeaders(const QString& text);

// Whether the address carries a login (by AddressLogin's rules: a user
// part, a query item such as "password=" or "token=", a provider's
// /live/USER/PASS/… path, or an Authorization or Cookie header): such an
// address is never written to a list file.
bool carriesCredentials(const QString& text);

} // namespace OpenAddress

// The last addresses opened, newest first, kept in a file of the data
// folder. Addresses carrying credentials are used but never kept.
class AddressHistory
{
public:
    static constexpr int kLimit = 10;

    explicit AddressHistory(const QString& filePath);

    const QStringList& entries() const { return m_entries; }
    // Moves (or adds) the address to the top and writes the file; false when
    // it was not kept (credentials, empty) or the file could not be written.
    bool add(const QString& address);

    // The file in the user's data folder.
    static QString defaultFilePath();

private:
    QString m_path;
    QStringList m_entries;
};

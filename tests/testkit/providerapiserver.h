#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

// The provider API server of provider-api-server.py (next to this file), on
// 127.0.0.1 at a port of its own, for as long as this object lives. Its
// account is kUser / kPassword; its modes are those the script describes
// (normal, wrongpass, expired, stall, brokenjson, notapi, flipped).
class ProviderApiServer
{
public:
    static constexpr const char* kUser = "alice";
    static constexpr const char* kPassword = "Pw-7zq!x9K";

    ProviderApiServer() = default;
    ~ProviderApiServer();

    // Starts it; false (and why in *error) when it cannot. mediaDir holds
    // live-ID.EXT, movie-ID.EXT and episode-ID.EXT files for the streams.
    bool start(const QString& mode = QStringLiteral("normal"), const QString& mediaDir = QString(),
               const QStringList& extraArguments = {}, QString* error = nullptr);
    // "http://127.0.0.1:PORT"
    QUrl address() const { return m_address; }
    // Switches the mode of the running server.
    bool setMode(const QString& mode);
    // The paths asked for so far, one "PATH[?action=ACTION]" each.
    QStringList requests();

private:
    QByteArray control(const QString& query);

    QProcess m_process;
    QUrl m_address;
};

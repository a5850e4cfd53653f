#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

class CorePlayer;

// Composes the text drawn over the picture: feedback lines that clear
// themselves, and the playback status block. It lays the rows out and
// hands them to the player, which draws them.
class OnScreenMessage : public QObject
{
    Q_OBJECT

public:
    explicit OnScreenMessage(QObject* parent = nullptr);

    void setCorePlayer(CorePlayer* player) { corePlayer = player; }

    void appendLineInit() { currentY = ytop; }
    // Empty parameters lay the line out below the previous one.
    void appendLine(const QString& parameters, const QString& text);
    void present();
    void clearLater();
    void showStatus();
    QString getPlayStatusString();
    // The status block's four lines for these figures (progress 0..1, times
    // in seconds). A duration of 0 means there is none, as for a live
    // stream: it reads "live".
    static QString statusText(double fps, double elapsed, double duration, double progress);
    // "00:01:23.450" for 83.45 s.
    static QString formatTime(double seconds);

    const QList<QStringList>& currentLines() const { return lines; }
    bool isEnabled() const { return enabled; }
    bool isStatusShown() const { return statusTimer.isActive(); }

public Q_SLOTS:
    void reloadUserConfig();
    void clearTimeout();
    void showStatusTimeout();

private:
    QString lineParameters(int y) const;

    QTimer clearTimer;
    QTimer statusTimer;
    CorePlayer* corePlayer = nullptr;
    QElapsedTimer statusTime;
    QString fontName;
    QString color = QStringLiteral("yellow");
    int fontSize = 24;
    int ytop = 10;
    int xleft = 10;
    int currentY = 10;
    qint64 clearTimeoutSeconds = 3;
    qint64 statusTimeoutSeconds = 3;
    int lineMargin = 2;
    bool enabled = true;
    QList<QStringList> lines;
};

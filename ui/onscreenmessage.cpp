/*
 * Draws short messages and a running playback status over the picture through corePlayer. A
 * message is built with appendLine, drawn by present and taken away some time after clearLater;
 * showStatus instead redraws the status on a timer until its time is up. Both ways share the list
 * of lines and the clear timer, so each stops what the other has running. Without a player nothing
 * is drawn.
 */
#include "onscreenmessage.h"

#include "application.h"
#include "coreplayer.h"
#include "logging.h"

#include <QDebug>

OnScreenMessage::OnScreenMessage(QObject* parent)
    : QObject(parent)
{
    // Called directly once, because the signal connected below only reports later changes.
    reloadUserConfig();
    if (ConfigFile* config = ConfigFile::instance())
        connect(config, &ConfigFile::userConfigChanged, this, &OnScreenMessage::reloadUserConfig);
    clearTimer.setSingleShot(true);
    connect(&clearTimer, &QTimer::timeout, this, &OnScreenMessage::clearTimeout);
    // The status is redrawn ten times a second while it shows.
    statusTimer.setInterval(100);
    connect(&statusTimer, &QTimer::timeout, this, &OnScreenMessage::showStatusTimeout);
}

void OnScreenMessage::reloadUserConfig()
{
    ConfigFile* config = ConfigFile::instance();
    if (!config)
        return;
    qCDebug(lcUi) << Q_FUNC_INFO << "reloading config";
    clearTimeoutSeconds = config->effectiveInt(QStringLiteral("onscreenmessage.clear_timeout_seconds"));
    statusTimeoutSeconds = config->effectiveInt(QStringLiteral("onscreenmessage.status_timeout_seconds"));
    lineMargin = config->effectiveInt(QStringLiteral("onscreenmessage.line_margin"));
    xleft = config->effectiveInt(QStringLiteral("onscreenmessage.xleft"));
    ytop = config->effectiveInt(QStringLiteral("onscreenmessage.ytop"));
    fontSize = config->effectiveInt(QStringLiteral("onscreenmessage.fontsize"));
    color = config->value(QStringLiteral("app.onscreenmessage.color"));
    enabled = config->effectiveFlag(QStringLiteral("onscreenmessage.enable"));
    if (Application* app = Application::instance())
        fontName = app->iconFont().fontName;
    // The next line starts at the new top edge.
    currentY = ytop;
    qCDebug(lcUi) << Q_FUNC_INFO << "clearTimeoutSeconds=" << clearTimeoutSeconds
             << "statusTimeoutSeconds=" << statusTimeoutSeconds << "lineMargin=" << lineMargin
             << "xleft=" << xleft << "ytop=" << ytop << "fontSize=" << fontSize << "color=" << color
             << "osdEnabled=" << (enabled ? "true" : "false");
}

// The height is a parameter because messages stack downwards at currentY while the status sits at
// ytop. A result looks like "x=20,y=40,color=red,fontname=Sans,fontsize=24".
QString OnScreenMessage::lineParameters(int y) const
{
    return QStringLiteral("x=%1,y=%2,color=%3,fontname=%4,fontsize=%5")
        .arg(xleft)
        .arg(y)
        .arg(color, fontName)
        .arg(fontSize);
}

void OnScreenMessage::appendLine(const QString& parameters, const QString& text)
{
    if (!enabled)
        return;
    // A countdown left from the previous message would otherwise wipe this one.
    clearTimer.stop();
    // A line with its own parameters is placed by them alone and does not move currentY.
    if (!parameters.isEmpty()) {
        lines.append({parameters, text});
        return;
    }
    lines.append({lineParameters(currentY), text});
    // One and a half font heights per line: from 40 with size 24 the lines stand at 40, 76 and
    // 112.
    currentY += fontSize + fontSize / 2;
}

void OnScreenMessage::present()
{
    if (enabled && corePlayer)
        corePlayer->drawTextXY(lines);
}

// The list is emptied at once so that the next message starts afresh at the top, while the drawn
// text stays until clearTimeout removes it.
void OnScreenMessage::clearLater()
{
    statusTimer.stop();
    clearTimer.stop();
    lines.clear();
    currentY = ytop;
    clearTimer.start(int(clearTimeoutSeconds * 1000));
}

// currentY needs no reset here: clearLater has done it, and appendLine, which moves it, stops this
// timer.
void OnScreenMessage::clearTimeout()
{
    lines.clear();
    if (corePlayer)
        corePlayer->clearText();
}

void OnScreenMessage::showStatus()
{
    if (!enabled)
        return;
    statusTimer.stop();
    clearTimer.stop();
    // Calling again while the status shows starts its time anew. The first drawing comes with the
    // first tick.
    statusTime.start();
    statusTimer.start();
}

void OnScreenMessage::showStatusTimeout()
{
    if (!enabled)
        return;
    // elapsed() counts milliseconds; a setting of 5 ends the status at the first tick after 5000.
    if (statusTime.elapsed() > statusTimeoutSeconds * 1000) {
        statusTimer.stop();
        lines.clear();
        currentY = ytop;
        if (corePlayer)
            corePlayer->clearText();
        return;
    }
    // A single entry suffices, as the text brings its own line breaks. It replaces the list, which
    // is emptied again below so that the status does not turn up in the next message.
    lines = {{lineParameters(ytop), getPlayStatusString()}};
    if (corePlayer)
        corePlayer->drawTextXY(lines);
    lines.clear();
}

QString OnScreenMessage::formatTime(double seconds)
{
    // Milliseconds: the fraction of 83.45 s reads ".450", not ".045".
    const qint64 total = qMax<qint64>(0, qRound64(seconds * 1000));
    // Split only after rounding to milliseconds, so 59.9996 s carries over to "00:01:00.000";
    // 3725.5 s gives "01:02:05.500". Negative times read as zero.
    const qint64 whole = total / 1000;
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", whole / 3600, (whole % 3600) / 60,
                             whole % 60, total % 1000);
}

QString OnScreenMessage::getPlayStatusString()
{
    double progress = 0;
    double duration = 0;
    double elapsed = 0;
    double fps = 0;
    if (corePlayer) {
        corePlayer->getPlayPosition(progress, duration, elapsed);
        fps = corePlayer->getFPS();
    }
    // The order differs from getPlayPosition above, and as all four are doubles the compiler would
    // not notice a swap. Without a player the zeros stand, and the duration reads "live".
    return statusText(fps, elapsed, duration, progress);
}

// progress is a fraction: 0.25 is written as "25.00". The percent sign is looked up in the icon
// font, whose name the lines are drawn with, and stays empty without an Application.
QString OnScreenMessage::statusText(double fps, double elapsed, double duration, double progress)
{
    QString percent;
    if (Application* app = Application::instance())
        percent = app->iconFont()[app->config().value(QStringLiteral("app.iconfont.icon.percent"))];
    return tr("FPS:") + QLatin1Char(' ') + QString::asprintf("%.1f", fps) + QLatin1Char('\n')
        + tr("Elapsed:") + QLatin1Char(' ') + formatTime(elapsed) + QLatin1Char('\n')
        + tr("Duration:") + QLatin1Char(' ') + (duration > 0 ? formatTime(duration) : tr("live"))
        + QLatin1Char('\n') + tr("Progress:") + QLatin1Char(' ')
        + QString::asprintf("%3.2f", 100 * progress) + QLatin1Char(' ') + percent;
}

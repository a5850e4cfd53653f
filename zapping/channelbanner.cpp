/*
 * Shows a band with the current channel over its parent widget for a set time, then hides it by a
 * timer. showChannel() stores the channel and announces it, so that a listener can supply the
 * guide through setGuide(); place() then measures the band and decides whether it fits.
 * paintEvent() repeats the measures of place() from the same fonts and padding, so a change to the
 * layout has to be made in both. Settings and resizes of the parent lead back to place(), and the
 * band is hidden when it fails.
 */
#include "channelbanner.h"

#include "application.h"
#include "logging.h"

#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

// The room of the on-screen message lines kept free above the banner: the
// play line and its detail ("Failed to play: ..." and why).
constexpr int kMessageLines = 2;
// Gap between the banner and the control bar's place.
constexpr int kGap = 8;

} // namespace

// The hide() at the end matters: a child widget not hidden explicitly would appear together with
// its parent, before there is a channel to show.
ChannelBanner::ChannelBanner(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ChannelBanner"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The pointer goes through to the picture (double clicks, the bar).
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    if (parent)
        parent->installEventFilter(this);
    // Without a configuration the defaults in the class stay in force.
    if (ConfigFile* config = ConfigFile::instance())
        connect(config, &ConfigFile::userConfigChanged, this, &ChannelBanner::reloadUserConfig);
    reloadUserConfig();
    hide();
}

void ChannelBanner::reloadUserConfig()
{
    ConfigFile* config = ConfigFile::instance();
    if (!config)
        return;
    m_enabled = config->effectiveFlag(QStringLiteral("onscreenmessage.enable"));
    m_seconds = config->effectiveInt(QStringLiteral("onscreenmessage.channel_banner_seconds"));
    m_fontSize = config->effectiveInt(QStringLiteral("onscreenmessage.fontsize"));
    m_xleft = config->effectiveInt(QStringLiteral("onscreenmessage.xleft"));
    m_ytop = config->effectiveInt(QStringLiteral("onscreenmessage.ytop"));
    const QColor color(config->value(QStringLiteral("app.onscreenmessage.color")));
    // An empty or unreadable colour setting gives an invalid QColor, and yellow takes its place.
    m_color = color.isValid() ? color : QColor(Qt::yellow);
    if (Application* app = Application::instance())
        m_fontName = app->iconFont().fontName;
    // A band on screen follows the new settings at once: it goes away when switched off, and is
    // otherwise measured again, as font size and margins may have changed.
    if (showMs() == 0)
        hide();
    else if (isVisible() && !place())
        hide();
}

int ChannelBanner::showMs() const
{
    return m_enabled ? m_seconds * 1000 : 0;
}

// Each message line is counted as one and a half font sizes. With a top of 26 and a font of 16
// that is 26 + 2 * (16 + 8) = 74.
int ChannelBanner::reservedTop() const
{
    return m_ytop + kMessageLines * (m_fontSize + m_fontSize / 2);
}

// Number, name and small text are 2, 1.5 and 1 times the font size: 32, 24 and 16 pixels for 16.
// Both place() and paintEvent() take their fonts from here.
ChannelBanner::Fonts ChannelBanner::fonts() const
{
    Fonts f;
    QFont base = font();
    if (!m_fontName.isEmpty())
        base.setFamily(m_fontName);
    f.number = base;
    f.number.setPixelSize(m_fontSize * 2);
    f.number.setBold(true);
    f.name = base;
    f.name.setPixelSize(m_fontSize * 3 / 2);
    f.name.setBold(true);
    f.small = base;
    f.small.setPixelSize(m_fontSize);
    return f;
}

void ChannelBanner::showChannel(const ZapChannel& channel)
{
    m_channel = channel;
    // The old guide is cleared before the signal below, so a listener's answer is kept and the
    // last channel's programme cannot stay under the new name.
    m_guideNow.clear();
    m_guideNext.clear();
    m_guideProgress = -1;
    const int ms = showMs();
    if (ms <= 0 || !channel.isValid()) {
        hide();
        return;
    }
    qCDebug(lcUi) << "channel banner:" << channel.number << channel.item.name;
    // Emitted before place(), so guide lines set directly by a listener already count in the
    // height.
    Q_EMIT channelShown(channel);
    if (!place()) {
        hide();
        return;
    }
    raise();
    show();
    update();
    // Starting a running timer restarts it, so while channels change quickly the band stays for
    // the full time after the last one.
    m_hideTimer.start(ms);
}

void ChannelBanner::setGuide(const QString& now, double progress, const QString& next)
{
    m_guideNow = now;
    m_guideProgress = progress;
    m_guideNext = next;
    // The guide may arrive while the band is up. It is measured again for the added lines and
    // hidden if it no longer fits; the time left is not extended.
    if (isVisible() && !place())
        hide();
    update();
}

bool ChannelBanner::place()
{
    QWidget* picture = parentWidget();
    if (!picture || !m_channel.isValid())
        return false;
    const Fonts f = fonts();
    const QFontMetrics numberMetrics(f.number);
    const QFontMetrics nameMetrics(f.name);
    const QFontMetrics smallMetrics(f.small);
    const int pad = qMax(4, m_fontSize / 2);

    const int textHeight = nameMetrics.height() + smallMetrics.height();
    // The logo gets a square as high as name and group together. It is reserved even without a
    // logo, so the text starts at the same place.
    const int logoSide = textHeight;
    int guideLines = 0;
    for (const QString& line : {m_guideNow, m_guideNext})
        guideLines += line.isEmpty() ? 0 : 1;
    const int height = pad + qMax(numberMetrics.height(), textHeight) + guideLines * smallMetrics.height() + pad;

    int textWidth = qMax(nameMetrics.horizontalAdvance(m_channel.item.name),
                         smallMetrics.horizontalAdvance(m_channel.item.group));
    for (const QString& line : {m_guideNow, m_guideNext})
        textWidth = qMax(textWidth, smallMetrics.horizontalAdvance(line));
    // A channel without a positive number gets no number column, and paintEvent() skips it by the
    // same test.
    const int numberWidth = m_channel.number > 0 ? numberMetrics.horizontalAdvance(QString::number(m_channel.number)) + pad : 0;
    const int width = pad + numberWidth + logoSide + pad + textWidth + 2 * pad;

    // Above the control bar's place, below the message lines.
    const int bar = qMax(50, Application::instance()
                                 ? Application::instance()->config().value(QStringLiteral("app.control_widget.height")).toInt()
                                 : 0);
    // The left margin is kept free on the right as well.
    const int maxWidth = picture->width() - 2 * m_xleft;
    const int y = picture->height() - bar - kGap - height;
    // With a height of 70, a bar of 50 and a top reserve of 74, a picture 720 high gives y = 592
    // and fits; one 180 high gives 52 and does not.
    if (maxWidth < 4 * pad + logoSide || y < reservedTop())
        return false;
    // In a narrow picture the band is cut to the room there is, and paintEvent() shortens the
    // texts to match.
    setGeometry(m_xleft, y, qMin(width, maxWidth), height);
    return true;
}

bool ChannelBanner::eventFilter(QObject* watched, QEvent* event)
{
    // place() comes last in the condition because it also moves the band: it runs only for a
    // resize of the parent while the band is visible. A band hidden here stays away until the next
    // showChannel().
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible() && !place())
        hide();
    return QWidget::eventFilter(watched, event);
}

void ChannelBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Fonts f = fonts();
    const QFontMetrics numberMetrics(f.number);
    const QFontMetrics nameMetrics(f.name);
    const QFontMetrics smallMetrics(f.small);
    const int pad = qMax(4, m_fontSize / 2);

    // The skin's window colour, see-through.
    QColor background = palette().color(QPalette::Window);
    background.setAlpha(200);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), pad, pad);
    painter.fillPath(outline, background);

    int x = pad;
    const int top = pad;
    const int textHeight = nameMetrics.height() + smallMetrics.height();
    if (m_channel.number > 0) {
        const QString number = QString::number(m_channel.number);
        painter.setFont(f.number);
        painter.setPen(m_color);
        painter.drawText(QRect(x, top, numberMetrics.horizontalAdvance(number), qMax(textHeight, numberMetrics.height())),
                         Qt::AlignLeft | Qt::AlignVCenter, number);
        x += numberMetrics.horizontalAdvance(number) + pad;
    }

    const int logoSide = textHeight;
    // Asked on every paint, so a logo that was not there at first can appear with a later repaint.
    const QPixmap logo = m_logoSource ? m_logoSource(m_channel.item.logo) : QPixmap();
    if (!logo.isNull()) {
        const QPixmap scaled = logo.scaled(logoSide, logoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Centred in its square: a 200 by 100 logo in a square of 40 becomes 40 by 20 and sits 10
        // pixels down.
        painter.drawPixmap(x + (logoSide - scaled.width()) / 2, top + (logoSide - scaled.height()) / 2, scaled);
    }
    x += logoSide + pad;

    const int textWidth = width() - x - pad;
    painter.setFont(f.name);
    painter.setPen(m_color);
    painter.drawText(QRect(x, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_channel.item.name, Qt::ElideRight, textWidth));
    painter.setFont(f.small);
    painter.setPen(palette().color(QPalette::WindowText));
    int y = top + nameMetrics.height();
    painter.drawText(QRect(x, y, textWidth, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     smallMetrics.elidedText(m_channel.item.group, Qt::ElideRight, textWidth));
    // The guide starts below the taller of the number and the two text lines, the same maximum
    // that place() uses for the height.
    y = top + qMax(numberMetrics.height(), textHeight);

    // What is on now, with a bar of how far it has got, and next.
    if (!m_guideNow.isEmpty()) {
        painter.drawText(QRect(x, y, textWidth, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         smallMetrics.elidedText(m_guideNow, Qt::ElideRight, textWidth));
        // A negative progress means unknown and draws no bar. With a padding of 8 the bar is 48
        // wide, so 0.25 fills 12 pixels; values above 1 are held at full width.
        if (m_guideProgress >= 0) {
            const int barWidth = pad * 6;
            const QRect bar(pad, y + smallMetrics.height() / 2 - 2, barWidth, 4);
            painter.fillRect(bar, palette().color(QPalette::Mid));
            painter.fillRect(QRect(bar.topLeft(), QSize(int(barWidth * qMin(1.0, m_guideProgress)), 4)), m_color);
        }
        // Moves down only when there was a current programme, so a lone next one takes the first
        // line, matching the lines counted in place().
        y += smallMetrics.height();
    }
    if (!m_guideNext.isEmpty()) {
        painter.drawText(QRect(x, y, textWidth, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         smallMetrics.elidedText(m_guideNext, Qt::ElideRight, textWidth));
    }
}

#pragma once

#include "channelzapper.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>

// The band over the bottom of the picture that says which channel this is
// whenever the channel changes: its number, logo, name and group, and below
// them what is on now and next once someone tells it (setGuide). It is a
// translucent widget over the picture, in the colours of the skin, with the
// text colour, font and size of the on-screen messages; it is off when they
// are. It keeps clear of the top of the picture, where the messages ("Failed
// to play: ...") are written, and of the control bar at the bottom: when
// the picture is too small for both, it does not show.
class ChannelBanner : public QWidget
{
    Q_OBJECT

public:
    // parent: the picture it is drawn over.
    explicit ChannelBanner(QWidget* parent);

    // Where the logos come from: the picture of a logo address, or a null
    // pixmap while there is none.
    using LogoSource = std::function<QPixmap(const QString& logoUrl)>;
    void setLogoSource(LogoSource source) { m_logoSource = std::move(source); }

    // Shows the channel for the configured time (from now).
    void showChannel(const ZapChannel& channel);
    const ZapChannel& channel() const { return m_channel; }
    // What is on the channel shown: the programme now with how far it has
    // got (0 to 1; negative when unknown) and the next one. Cleared by
    // every showChannel(); whoever knows the guide answers channelShown().
    void setGuide(const QString& now, double progress, const QString& next);
    QString guideNow() const { return m_guideNow; }
    QString guideNext() const { return m_guideNext; }
    double guideProgress() const { return m_guideProgress; }

    // The on-screen message area kept free at the top: the y below which
    // the banner may begin.
    int reservedTop() const;
    // How long it stays, in milliseconds; 0 when it is off.
    int showMs() const;

Q_SIGNALS:
    // A channel is being shown: the moment to tell it what is on.
    void channelShown(const ZapChannel& channel);

public Q_SLOTS:
    void reloadUserConfig();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Fonts {
        QFont number;
        QFont name;
        QFont small;
    };
    Fonts fonts() const;
    // Places and sizes the band for what it shows; false when the picture
    // has no room for it.
    bool place();

    LogoSource m_logoSource;
    ZapChannel m_channel;
    QString m_guideNow;
    QString m_guideNext;
    double m_guideProgress = -1;
    QTimer m_hideTimer;

    bool m_enabled = true;
    int m_seconds = 4;
    int m_fontSize = 16;
    int m_xleft = 12;
    int m_ytop = 26;
    QColor m_color = QColor(Qt::yellow);
    QString m_fontName;
};

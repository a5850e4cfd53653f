#pragma once

#include "controlwidget_slider.h"
#include "trackmenu.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

class CorePlayer;

// The translucent bar over the bottom of the picture: seek slider, elapsed
// time and duration, the list, subtitle, preferences, play/pause and mute
// buttons and the volume slider. It refreshes itself from the player while
// it is shown and hides itself when the pointer has left it for a while.
class ControlWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ControlWidget(QWidget* parent = nullptr);

    void setCorePlayer(CorePlayer* player) { m_player = player; }
    // The subtitle button's menu lists the streams of this source (the
    // same list as the picture's context menu).
    void setTrackSource(TrackSource* source) { m_tracks = source; }
    QMenu* subtitleMenu() { return &m_subtitleMenu; }

    // "hh:mm:ss.mmm" for a time in seconds (negative reads as 0).
    static QString formatTime(double seconds);

    int toolButtonSize() const { return m_toolButtonSize; }
    int playPauseButtonSize() const { return m_playPauseButtonSize; }
    int xMargin() const { return m_xMargin; }
    int statusUpdateIntervalMs() const { return m_statusUpdateIntervalMs; }
    int showTimeoutSeconds() const { return m_showTimeoutSeconds; }

    // How far behind live a timeshifted channel plays: "−00:05:12".
    static QString behindLiveText(double seconds);

    void startStatusUpdate();
    void stopStatusUpdate();

Q_SIGNALS:
    // The guide button was pressed.
    void guideRequested();

public Q_SLOTS:
    void reloadUserConfig();
    void doStatusUpdate();
    void hideTimeoutStart();

    void statusSliderValueChanged(int value);
    void statusSliderPressed();
    void statusSliderReleased();
    void on_statusSliderClicked(int value);
    void volumeSliderValueChanged(int value);
    void volumeSliderPressed();
    void volumeSliderReleased();
    void on_volumeSliderClicked(int value);

    void onPlayPauseButtonClicked();
    void onProgramButtonClicked();
    void onSubtitleButtonClicked();
    void onPrefButtonClicked();
    void onMuteButtonClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString glyph(const QString& icon) const;
    void setGlyphButton(QPushButton* button, const QString& icon, int pixelSize);
    void setMuteGlyph(bool muted);
    void applyStyleSheet();
    // The buttons' tooltips name their current keys.
    void updateToolTips();

    CorePlayer* m_player = nullptr;
    TrackSource* m_tracks = nullptr;
    QFrame* m_frame;
    ControlWidgetSlider* m_statusSlider;
    ControlWidgetSlider* m_volumeSlider;
    QLabel* m_elapsedLabel;
    QLabel* m_durationLabel;
    // A red mark and the time recorded, while a recording runs.
    QLabel* m_recordLabel;
    QPushButton* m_playPauseButton;
    QPushButton* m_programButton;
    QPushButton* m_subtitleButton;
    QPushButton* m_prefButton;
    QPushButton* m_muteButton;
    QPushButton* m_guideButton;
    // Back to live; shown while a live channel plays through the buffer.
    QPushButton* m_liveButton;
    QMenu m_subtitleMenu;
    QTimer m_statusTimer;
    QTimer m_hideTimer;
    bool m_statusSliderHeld = false;
    bool m_volumeSliderHeld = false;

    int m_toolButtonSize = 26;
    int m_playPauseButtonSize = 32;
    int m_xMargin = 18;
    int m_statusUpdateIntervalMs = 100;
    int m_showTimeoutSeconds = 3;
};

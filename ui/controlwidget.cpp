/*
 * Builds the control bar with its position and volume sliders, time labels and buttons, and passes
 * what the user does there on to ControlHelper. Showing the bar starts two timers: one polls the
 * player through doStatusUpdate() and rewrites sliders, labels and glyphs, the other hides the bar
 * after a while unless the pointer is over it. Hiding the bar ends the polling. Both the poll and
 * the user move the sliders, so two "held" flags tell a drag from a value set by the poll. Sizes
 * and times come from the configuration and are read again when it changes.
 */
#include "controlwidget.h"
#include "notavailable.h"
#include "shortcutlist.h"

#include "prefdialog.h"

#include "application.h"
#include "controlhelper.h"
#include "coreplayer.h"
#include "logging.h"

#include <QDebug>

#include <algorithm>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

// May be null, so the helpers below and the constructor test it before use.
ConfigFile* store()
{
    return ConfigFile::instance();
}

// Looks the key up under "app.". Without a store the text is empty, which toInt() rejects, so
// callers end up with their own defaults.
QString appValue(const QString& key)
{
    return store() ? store()->value(QStringLiteral("app.") + key) : QString();
}

// `withoutStore` counts only when there is no store at all; with one, effectiveInt() alone decides
// what a key gives.
int effectiveInt(const QString& key, int withoutStore)
{
    return store() ? store()->effectiveInt(key) : withoutStore;
}

// An integer in [low, high], or fallback for anything else.
int inRange(const QString& text, int low, int high, int fallback)
{
    // toInt() returns 0 for text that is no number, so `ok` is what tells "0" from "abc". With the
    // range 8 to 128 and fallback 26, " 40 " gives 40, while "200", "abc" and "" give 26.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

// The object name lets a style sheet address this one button as #name.
QPushButton* makeButton(const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::ArrowCursor);
    return button;
}

// Both sliders count in whole percent. For the position slider this makes one step a hundredth of
// the duration, 72 seconds in a film of two hours. Without focus, a slider does not take the arrow
// keys for itself.
ControlWidgetSlider* makeSlider(const QString& name, QWidget* parent)
{
    auto* slider = new ControlWidgetSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(0, 100);
    slider->setSingleStep(1);
    slider->setFocusPolicy(Qt::NoFocus);
    slider->setCursor(Qt::ArrowCursor);
    return slider;
}

} // namespace

// The other widgets are created with m_frame as parent, so the class must declare m_frame before
// them: members are initialised in the order of declaration, not in the order of this list. The
// frame belongs to the bar and the widgets to the frame, so Qt deletes them all with the bar.
ControlWidget::ControlWidget(QWidget* parent)
    : QWidget(parent)
    , m_frame(new QFrame(this))
    , m_statusSlider(makeSlider(QStringLiteral("statusSlider"), m_frame))
    , m_volumeSlider(makeSlider(QStringLiteral("volumeSlider"), m_frame))
    , m_elapsedLabel(new QLabel(QStringLiteral("00:00:00.000"), m_frame))
    , m_durationLabel(new QLabel(QStringLiteral("00:00:00.000"), m_frame))
    , m_recordLabel(new QLabel(m_frame))
    , m_playPauseButton(makeButton(QStringLiteral("playPauseButton"), m_frame))
    , m_programButton(makeButton(QStringLiteral("programButton"), m_frame))
    , m_subtitleButton(makeButton(QStringLiteral("subtitleButton"), m_frame))
    , m_prefButton(makeButton(QStringLiteral("prefButton"), m_frame))
    , m_muteButton(makeButton(QStringLiteral("muteAudioButton"), m_frame))
    , m_guideButton(makeButton(QStringLiteral("guideButton"), m_frame))
    , m_liveButton(makeButton(QStringLiteral("liveButton"), m_frame))
{
    setObjectName(QStringLiteral("ControlWidget"));
    // The bar itself paints no background; what is seen behind the buttons is m_frame, which fills
    // its own.
    setAttribute(Qt::WA_TranslucentBackground);
    m_frame->setObjectName(QStringLiteral("controlFrame"));
    m_subtitleMenu.setObjectName(QStringLiteral("subtitleMenu"));
    m_elapsedLabel->setObjectName(QStringLiteral("elapsedLabel"));
    m_durationLabel->setObjectName(QStringLiteral("durationLabel"));
    m_recordLabel->setObjectName(QStringLiteral("recordLabel"));
    // Red whatever the skin: it must be seen.
    m_recordLabel->setStyleSheet(QStringLiteral("color: #e02020; font-weight: bold;"));
    m_recordLabel->hide();
    m_liveButton->setText(tr("LIVE"));
    m_liveButton->setToolTip(tr("Back to live"));
    // Shown by doStatusUpdate() only while the player has a timeshift buffer.
    m_liveButton->hide();

    if (store())
        connect(store(), &ConfigFile::userConfigChanged, this, &ControlWidget::reloadUserConfig);
    connect(&m_statusTimer, &QTimer::timeout, this, &ControlWidget::doStatusUpdate);
    // One countdown hides the bar once; showEvent() and leaveEvent() start it anew.
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &ControlWidget::hideTimeoutStart);
    // valueChanged is also emitted when the code calls setValue(), so the two valueChanged slots
    // act only while their slider is held.
    connect(m_statusSlider, &QSlider::valueChanged, this, &ControlWidget::statusSliderValueChanged);
    connect(m_statusSlider, &QSlider::sliderPressed, this, &ControlWidget::statusSliderPressed);
    connect(m_statusSlider, &QSlider::sliderReleased, this, &ControlWidget::statusSliderReleased);
    connect(m_statusSlider, &ControlWidgetSlider::clicked, this, &ControlWidget::on_statusSliderClicked);
    connect(m_volumeSlider, &QSlider::valueChanged, this, &ControlWidget::volumeSliderValueChanged);
    connect(m_volumeSlider, &QSlider::sliderPressed, this, &ControlWidget::volumeSliderPressed);
    connect(m_volumeSlider, &QSlider::sliderReleased, this, &ControlWidget::volumeSliderReleased);
    connect(m_volumeSlider, &ControlWidgetSlider::clicked, this, &ControlWidget::on_volumeSliderClicked);
    connect(m_playPauseButton, &QPushButton::clicked, this, &ControlWidget::onPlayPauseButtonClicked);
    connect(m_programButton, &QPushButton::clicked, this, &ControlWidget::onProgramButtonClicked);
    connect(m_subtitleButton, &QPushButton::clicked, this, &ControlWidget::onSubtitleButtonClicked);
    connect(m_prefButton, &QPushButton::clicked, this, &ControlWidget::onPrefButtonClicked);
    connect(m_muteButton, &QPushButton::clicked, this, &ControlWidget::onMuteButtonClicked);
    connect(m_guideButton, &QPushButton::clicked, this, &ControlWidget::guideRequested);
    connect(m_liveButton, &QPushButton::clicked, this, [] {
        QString result;
        ControlHelper::helperTimeshiftLive(result);
    });

    // Must come after the buttons exist, as it sets their tooltips, and before the layout below,
    // which reads m_xMargin and the two glyph sizes.
    reloadUserConfig();

    m_frame->setAutoFillBackground(true);
    m_frame->setCursor(Qt::ArrowCursor);

    auto* mainLayout = new QHBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    auto* verticalLayout = new QVBoxLayout(m_frame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    auto* row1 = new QHBoxLayout;
    row1->setObjectName(QStringLiteral("horizontalLayout1"));
    auto* row2 = new QHBoxLayout;
    row2->setObjectName(QStringLiteral("horizontalLayout2"));
    auto* row3 = new QHBoxLayout;
    row3->setObjectName(QStringLiteral("horizontalLayout3"));
    auto* left = new QHBoxLayout;
    left->setObjectName(QStringLiteral("horizontalLayout4"));
    auto* middle = new QHBoxLayout;
    middle->setObjectName(QStringLiteral("horizontalLayout5"));
    auto* right = new QHBoxLayout;
    right->setObjectName(QStringLiteral("horizontalLayout6"));
    for (QBoxLayout* layout : {static_cast<QBoxLayout*>(mainLayout), static_cast<QBoxLayout*>(row1), static_cast<QBoxLayout*>(row2),
                               static_cast<QBoxLayout*>(row3), static_cast<QBoxLayout*>(left), static_cast<QBoxLayout*>(middle),
                               static_cast<QBoxLayout*>(right)}) {
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    verticalLayout->setSpacing(0);
    // resizeEvent() takes the same m_xMargin off both sides for the slider's width, so the two
    // places must change together.
    verticalLayout->setContentsMargins(m_xMargin, 5, m_xMargin, 5);

    // The play/pause button is wider than the others: a configured width of
    // at least 16 pixels, else 40.
    const int buttonWidth = appValue(QStringLiteral("control_widget.button.size")).toInt();
    m_playPauseButton->setFocusPolicy(Qt::NoFocus);
    m_playPauseButton->setFixedWidth(buttonWidth >= 16 ? buttonWidth : 40);
    setGlyphButton(m_playPauseButton, QStringLiteral("play"), m_playPauseButtonSize);
    setGlyphButton(m_subtitleButton, QStringLiteral("subtitle"), m_toolButtonSize);
    setGlyphButton(m_prefButton, QStringLiteral("preferences"), m_toolButtonSize);
    m_prefButton->setFocusPolicy(Qt::NoFocus);
    setGlyphButton(m_programButton, QStringLiteral("list"), m_toolButtonSize);
    setGlyphButton(m_guideButton, QStringLiteral("guide"), m_toolButtonSize);
    m_guideButton->setFocusPolicy(Qt::NoFocus);
    setGlyphButton(m_muteButton, QStringLiteral("audio"), m_toolButtonSize);
    m_muteButton->setFocusPolicy(Qt::NoFocus);
    updateToolTips();

    applyStyleSheet();

    mainLayout->addWidget(m_frame);
    verticalLayout->addStretch();
    verticalLayout->addLayout(row1);
    verticalLayout->addLayout(row2);
    verticalLayout->addLayout(row3);
    verticalLayout->addStretch();
    row1->addWidget(m_statusSlider, 0, Qt::AlignCenter);
    row2->addWidget(m_elapsedLabel);
    row2->addStretch();
    row2->addWidget(m_recordLabel);
    row2->addStretch();
    row2->addWidget(m_durationLabel);
    row2->addWidget(m_liveButton);
    row3->addStretch();
    // The three groups have the same stretch factor, so they share the spare width evenly and the
    // play button stays about in the middle, though the left group holds more buttons than the
    // right.
    for (QBoxLayout* part : {left, middle, right}) {
        row3->addLayout(part, 1);
        row3->addStretch();
    }
    for (QPushButton* button : {m_programButton, m_guideButton, m_subtitleButton, m_prefButton})
        left->addWidget(button, 0, Qt::AlignLeft | Qt::AlignVCenter);
    left->addStretch();
    middle->addStretch();
    middle->addWidget(m_playPauseButton, 0, Qt::AlignVCenter);
    middle->addStretch();
    right->addStretch();
    right->addWidget(m_muteButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
    right->addWidget(m_volumeSlider);

    // An explicit hide() keeps the bar hidden when its parent is shown; it appears only when
    // something shows the bar itself.
    hide();
}

// Gives hours, minutes, seconds and milliseconds; 3725.5 becomes "01:02:05.500". Negative, NaN and
// infinite input gives all zeros. Rounding to whole milliseconds comes before the split, so
// 59.9996 carries over to "00:01:00.000" instead of giving a fourth millisecond digit. Hours
// beyond 99 simply take more digits.
QString ControlWidget::formatTime(double seconds)
{
    const qint64 ms = seconds > 0 && std::isfinite(seconds) ? qint64(std::llround(seconds * 1000)) : 0;
    const qint64 whole = ms / 1000;
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", whole / 3600, whole / 60 % 60, whole % 60, ms % 1000);
}

// Runs from the constructor and on each userConfigChanged. The new times are used from the next
// showing on, as showEvent() starts both timers with them. The margin reaches the slider at the
// next resize.
void ControlWidget::reloadUserConfig()
{
    m_toolButtonSize = inRange(appValue(QStringLiteral("control_widget.tool_button_size")), 8, 128, 26);
    m_playPauseButtonSize = inRange(appValue(QStringLiteral("control_widget.playpause_button_size")), 8, 128, 32);
    bool ok = false;
    // Text that is no number leaves the margin as it was. Unlike the glyph sizes, the value has no
    // range check.
    const int margin = appValue(QStringLiteral("control_widget.xmargin")).toInt(&ok);
    if (ok)
        m_xMargin = margin;
    m_statusUpdateIntervalMs
        = effectiveInt(QStringLiteral("control_widget.status_update_interval_msecondsd"), 100);
    m_showTimeoutSeconds = effectiveInt(QStringLiteral("control_widget.show_timeout_seconds"), 3);
    updateToolTips();
}

// Called again after a change of configuration or language, because the texts hold both translated
// words and configured shortcut keys.
void ControlWidget::updateToolTips()
{
    m_playPauseButton->setToolTip(
        ShortcutListDialog::withKey(tr("Play/Pause"), QStringLiteral("shortcut.play_pause_toggle")));
    const QKeySequence next = ShortcutListDialog::configuredKey(QStringLiteral("shortcut.switch_subtitle_stream"));
    const QKeySequence onOff
        = ShortcutListDialog::configuredKey(QStringLiteral("shortcut.enable_disable_subtitle_toggle"));
    QString subtitles = tr("Subtitles");
    if (!next.isEmpty() || !onOff.isEmpty())
        subtitles += QStringLiteral(" (")
            + tr("next: %1, on/off: %2")
                  .arg(next.toString(QKeySequence::NativeText), onOff.toString(QKeySequence::NativeText))
            + QLatin1Char(')');
    m_subtitleButton->setToolTip(subtitles);
    m_prefButton->setToolTip(tr("Preferences"));
    m_programButton->setToolTip(tr("Show/hide program channel list"));
    m_muteButton->setToolTip(tr("Mute/unmute"));
    m_guideButton->setToolTip(ShortcutListDialog::withKey(tr("Programme guide"), QStringLiteral("shortcut.guide")));
}

void ControlWidget::changeEvent(QEvent* event)
{
    // The duration and recording labels need nothing here, since doStatusUpdate() translates their
    // words each time it sets them.
    if (event->type() == QEvent::LanguageChange)
        updateToolTips();
    QWidget::changeEvent(event);
}

// Goes from icon name to glyph in two steps: the setting "app.iconfont.icon.<name>" gives the key,
// and the icon font turns that key into the glyph. Without an Application the result is empty and
// the button has no text.
QString ControlWidget::glyph(const QString& icon) const
{
    Application* app = Application::instance();
    if (!app)
        return QString();
    return QString(app->iconFont()[appValue(QStringLiteral("iconfont.icon.") + icon)]);
}

// Sets the icon font as well as the text, as the glyph is drawn properly only in that font. Later
// changes of glyph, in setMuteGlyph() and doStatusUpdate(), replace the text alone and rely on the
// font set here.
void ControlWidget::setGlyphButton(QPushButton* button, const QString& icon, int pixelSize)
{
    if (Application* app = Application::instance()) {
        QFont font(app->iconFont().fontName);
        font.setPixelSize(pixelSize);
        button->setFont(font);
    }
    button->setText(glyph(icon));
}

void ControlWidget::setMuteGlyph(bool muted)
{
    m_muteButton->setText(glyph(muted ? QStringLiteral("volume-off") : QStringLiteral("audio")));
}

void ControlWidget::applyStyleSheet()
{
    const QChar sep = QDir::separator();
    const QString below = QStringLiteral("share") + sep + QStringLiteral("themes") + sep + QStringLiteral("widgets")
        + sep + QStringLiteral("controlwidget.css");
    const QString appDir = QCoreApplication::applicationDirPath();
    // In order of precedence: a sheet in the user's folder wins over the one beside the program,
    // then the one a folder above it, and the sheet built in as a resource comes last.
    const QStringList candidates{
        ConfigFile::userBasePath() + sep + below,
        appDir + sep + below,
        appDir + sep + QStringLiteral("..") + sep + below,
        QStringLiteral(":/share/themes/widgets/controlwidget.css"),
    };
    QString path;
    for (int i = 0; i < candidates.size(); ++i) {
        if (QFileInfo::exists(candidates[i])) {
            path = candidates[i];
            break;
        }
        qCDebug(lcUi) << Q_FUNC_INFO << "can't find themeFilePath=" << candidates[i];
        if (i + 1 < candidates.size())
            qCDebug(lcUi) << Q_FUNC_INFO << " try " << candidates[i + 1];
    }
    // With no sheet found, the bar keeps its palette and the look of the application.
    if (path.isEmpty())
        return;
    // The search is over at this point: if the file found cannot be opened, no further candidate
    // is tried.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcUi) << Q_FUNC_INFO << "can't open control widget qss file.";
        return;
    }
    const QString sheet = QString::fromLatin1(file.readAll());
    // The sheet starts with "QPalette{background:#rrggbb": the bar's palette.
    // A sheet too short for it, or without a colour there, keeps the palette.
    const QString color = ConfigFile::styleSheetPaletteColor(sheet);
    if (!color.isEmpty())
        setPalette(QPalette(QColor(color)));
    setStyleSheet(sheet);
}

// The first update is made at once, because the timer fires only after a full interval and the bar
// would show old values until then.
void ControlWidget::startStatusUpdate()
{
    doStatusUpdate();
    m_statusTimer.start(m_statusUpdateIntervalMs);
}

void ControlWidget::stopStatusUpdate()
{
    m_statusTimer.stop();
    // This emits valueChanged, but statusSliderValueChanged() ignores it unless the slider is
    // held, so going back to 0 does not seek.
    m_statusSlider->setValue(0);
}

// Polls the player and rewrites the whole bar, in one of three ways: a live channel with a
// timeshift buffer, a live stream without one, or a medium with a duration. Without a player the
// initial values stand, giving zero times, the play glyph and volume 0.
void ControlWidget::doStatusUpdate()
{
    double ratio = 0, duration = 0, position = 0;
    bool paused = true;
    bool muted = false;
    int volume = 0;
    if (m_player) {
        m_player->getPlayPosition(ratio, duration, position);
        paused = m_player->isPaused();
        muted = m_player->isMuted();
        volume = m_player->getVolume();
    }
    CorePlayer::Timeshift shift;
    if (m_player && m_player->timeshift(shift)) {
        // A live channel through the buffer: the slider spans what it
        // holds, and the label says how far behind live the picture is.
        const double span = shift.live - shift.start;
        m_statusSlider->setEnabled(span > 0);
        // A held slider is left alone: setValue() would pull the handle from under the pointer,
        // and statusSliderValueChanged() would take the change for the user's and seek. With a
        // buffer from 100 to 400 and the picture at 250, the slider stands at 150 / 300, so 50. An
        // empty buffer counts as live, at 100, and also avoids a division by zero.
        if (!m_statusSliderHeld)
            m_statusSlider->setValue(span > 0 ? int((shift.position - shift.start) / span * 100) : 100);
        m_elapsedLabel->setText(behindLiveText(shift.behind()));
        m_durationLabel->setText(tr("live"));
        m_liveButton->setVisible(true);
    } else {
        // A stream still playing without a duration is live: nothing to seek in.
        const bool live = duration <= 0 && position > 0;
        m_statusSlider->setEnabled(!live);
        if (!m_statusSliderHeld)
            m_statusSlider->setValue(live ? 0 : int(ratio * 100));
        m_elapsedLabel->setText(formatTime(position));
        m_durationLabel->setText(live ? tr("live") : formatTime(duration));
        m_liveButton->setVisible(false);
    }
    const bool recording = m_player && m_player->isRecording();
    if (recording) {
        // U+25CF: a filled circle, the mark of a recording everywhere.
        const int seconds = int(m_player->recordedSeconds());
        m_recordLabel->setText(QStringLiteral("\u25CF %1 %2:%3:%4")
                                   .arg(tr("REC"))
                                   .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                                   .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                   .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    }
    m_recordLabel->setVisible(recording);
    m_playPauseButton->setText(glyph(paused ? QStringLiteral("play") : QStringLiteral("pause")));
    setMuteGlyph(muted);
    // As with the position slider, a write during a drag would work against the user and be sent
    // back as a new volume.
    if (!m_volumeSliderHeld)
        m_volumeSlider->setValue(volume);
}

QString ControlWidget::behindLiveText(double seconds)
{
    // Fractions are cut, so 65.9 gives 00:01:05 behind live. A negative distance, with the picture
    // ahead of the known live end, counts as 0.
    const int whole = std::max(0, int(seconds));
    // U+2212: a minus sign, not a hyphen.
    return QStringLiteral("\u2212%1:%2:%3")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// hide() leads to hideEvent(), which also stops the polling.
void ControlWidget::hideTimeoutStart()
{
    hide();
}

void ControlWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_hideTimer.stop();
    startStatusUpdate();
    // start() on a running timer begins the count anew, so a countdown left from an earlier
    // showing cannot cut this one short.
    m_hideTimer.start(m_showTimeoutSeconds * 1000);
}

void ControlWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopStatusUpdate();
}

// While the pointer is over the bar there is no countdown, so it stays; leaveEvent() then grants
// the full time again.
void ControlWidget::enterEvent(QEvent*)
{
    m_hideTimer.stop();
}

void ControlWidget::leaveEvent(QEvent*)
{
    m_hideTimer.start(m_showTimeoutSeconds * 1000);
}

void ControlWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_frame->resize(size());
    // The slider was added with an alignment, so the layout would keep it at its preferred size;
    // the fixed width makes it span the frame. A frame of 800 with a margin of 10 gives 780, and
    // qMax() keeps a very narrow bar from asking for a negative width.
    m_statusSlider->setFixedWidth(qMax(0, m_frame->width() - 2 * m_xMargin));
}

void ControlWidget::statusSliderValueChanged(int value)
{
    // Reached for each change, also those made by doStatusUpdate(), and only a drag may seek.
    // Dividing by 100.0 keeps the fraction, 37 becoming 0.37; whole-number division would give 0
    // for anything below 100.
    if (m_statusSliderHeld)
        ControlHelper::helperSeekNormalized(value / 100.0);
}

// From here until the release, each step of the drag seeks at once and doStatusUpdate() leaves the
// slider alone.
void ControlWidget::statusSliderPressed()
{
    m_statusSliderHeld = true;
}

// Nothing is left to seek here, as the drag has already done so; the next poll moves the slider to
// where the player really is.
void ControlWidget::statusSliderReleased()
{
    m_statusSliderHeld = false;
}

void ControlWidget::on_statusSliderClicked(int value)
{
    ControlHelper::helperSeekNormalized(value / 100.0);
}

void ControlWidget::volumeSliderValueChanged(int value)
{
    // The poll writes the player's volume into this slider too; without the test that value would
    // be sent straight back as a command.
    if (m_volumeSliderHeld)
        ControlHelper::helperSetAudioVolume(value);
}

void ControlWidget::volumeSliderPressed()
{
    m_volumeSliderHeld = true;
}

void ControlWidget::volumeSliderReleased()
{
    m_volumeSliderHeld = false;
}

void ControlWidget::on_volumeSliderClicked(int value)
{
    if (m_volumeSliderHeld)
        ControlHelper::helperSetAudioVolume(value);
}

void ControlWidget::onPlayPauseButtonClicked()
{
    const bool paused = m_player ? m_player->isPaused() : true;
    m_playPauseButton->setText(glyph(paused ? QStringLiteral("play") : QStringLiteral("pause")));
    // The helper requires a place for its result, which is not used here; the next
    // doStatusUpdate() shows the state the player is in.
    QString result;
    ControlHelper::helperTogglePlayPause(result);
}

void ControlWidget::onProgramButtonClicked()
{
    ControlHelper::helperToggleShowProgramList();
}

void ControlWidget::onSubtitleButtonClicked()
{
    // The medium's subtitles, "Off" and "Load subtitle file…", as in the
    // picture's context menu.
    TrackMenu::fill(&m_subtitleMenu, TrackKind::Subtitle, m_tracks, window());
    m_subtitleMenu.addSeparator();
    // Kept in view so nobody looks for it elsewhere, but it says it does
    // nothing yet.
    QAction* search = m_subtitleMenu.addAction(tr("Search subtitles online"));
    search->setEnabled(false);
    search->setToolTip(notAvailableText());
    // popup() returns at once while the menu is still open, so the menu has to be a member: a
    // local one would be destroyed at the end of this method.
    m_subtitleMenu.popup(QCursor::pos());
}

void ControlWidget::onPrefButtonClicked()
{
    // exec() returns only when the dialog is closed, so this one can live on the stack.
    PrefDialog dialog(this);
    dialog.exec();
}

void ControlWidget::onMuteButtonClicked()
{
    QString result;
    ControlHelper::helperToggleMute(result);
    // Asks the player again instead of flipping the glyph, so the button is right even if the
    // toggle changed nothing, and without waiting for the next poll.
    setMuteGlyph(m_player && m_player->isMuted());
}

#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QPoint>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

class Ui_PrefDialog;

// The preferences: one tab per settings area. Every control shows the
// value in force when the dialog opens and writes its user key (and saves)
// only when the user changes it, so a setting never touched keeps following
// the application's default.
class PrefDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PrefDialog(QWidget* parent = nullptr);
    ~PrefDialog() override;

    // The shortcut keys in the order the panel lists them: the keyboard
    // dispatcher's order, then the keys it has no command for, by name.
    static QStringList shortcutKeysInPanelOrder();
    static QString getShortcutDescript(const QString& key);

    // Codec listing shared by the audio and video tabs.
    static int getCodecsSorted(const AVCodecDescriptor*** codecs);
    static const AVCodec* next_codec_for_id(AVCodecID id, const AVCodec* prev, int encoder);
    static int getCodecsSortedCompareCodecDesc(const void* a, const void* b);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private Q_SLOTS:
    // Settings
    void on_comboBoxTheme_activated(int index);
    void on_comboBoxLanguage_activated(int index);
    void on_pushButtonChooseSnapshotPath_clicked();
    void on_checkBoxEnableAutoUpgrade_toggled(bool checked);
    void on_checkBoxEnableAutoSearchSubtitles_toggled(bool checked);
    void on_checkBoxEnableDolblyEffects_toggled(bool checked);
    void on_spinBoxProgramDockTimeout_valueChanged(int value);
    void on_pushButtonResetToDefault_clicked();
    void on_checkBoxEnableProgramDockAutoShow_toggled(bool checked);
    void on_spinBoxControlWidgetAutoHideTimeout_valueChanged(int value);
    void on_checkBoxEnableAutoPlayLast_toggled(bool checked);
    // OSD
    void on_checkBoxEnableOSD_toggled(bool checked);
    void on_spinBoxOSDClearTimeoutSeconds_valueChanged(int value);
    void on_spinBoxOSDStatusClearTimeoutSeconds_valueChanged(int value);
    void on_spinBoxOSDLeftX_valueChanged(int value);
    void on_spinBoxOSDTopY_valueChanged(int value);
    void on_spinBoxOSDFontSize_valueChanged(int value);
    void on_spinBoxOSDLineMargin_valueChanged(int value);
    void on_spinBoxOSDChannelBannerSeconds_valueChanged(int value);
    // Audio
    void on_checkBoxAudioForceStereoChannels_toggled(bool checked);
    void on_checkBoxAudioConvertAudioSampleRate_toggled(bool checked);
    void on_checkBoxAudioConvertAudioSampleBits_toggled(bool checked);
    void on_comboBoxConvertAudioSampleRate_activated(int index);
    void on_comboBoxConvertAudioSampleBits_activated(int index);
    void on_horizontalSliderInitialVolume_valueChanged(int value);
    void on_comboBoxAudioOutputDevice_activated(int index);
    // Video
    void on_checkBoxEnableHwAccel_toggled(bool checked);
    void on_comboBoxHWAccelDevices_activated(int index);
    void on_comboBoxVideoOutput_activated(int index);
    // Subtitle
    void on_comboBoxSubtitleCharset_activated(int index);
    // Shortcuts
    void on_keySequenceEditKeySequenceChanged(const QKeySequence& sequence);
    void on_pushButtonResetShortcuts_clicked();
    // IPTV
    void on_checkBoxEnableIPTVAutoDownload_toggled(bool checked);
    void on_spinBoxIPTVCheckInterval_valueChanged(int value);
    void on_pushButtonAddIPTVList_clicked();
    void on_pushButtonRemoveIPTVList_clicked();
    void on_pushButtonSetIPTVGuide_clicked();

private:
    void initAll();
    void initSettingsPanel();
    void initSettingsPanelLanguage();
    void initSettingsPanelSkin();
    void initSettingsPanelScreenshotPath();
    void initSettingsPanelOthers();
    void initAboutPanel();
    void initLicensePanel();
    void initAudioPanel();
    void initAudioPanelConversion();
    void initAudioPanelDevices();
    void initAudioPanelCodecs();
    void initVideoPanel();
    void initVideoPanelHwAccel();
    void initVideoPanelOutput();
    void initVideoPanelCodecs();
    void appendVideoCodecsForID(AVCodecID id, int encoder);
    void initRendererPanel();
    void initSubtitlePanel();
    void initShortcutPanel();
    void updateShortcuts();
    void initOnScreenDisplay();
    void initIptvPanel();

    // Stores value under "user." + key and saves, when it differs from the
    // user value stored; true when something was written.
    bool storeUserValue(const QString& key, const QString& value);
    void storeUserFlag(const QString& key, bool on) { storeUserValue(key, on ? QStringLiteral("1") : QStringLiteral("0")); }
    void reopenAudio();
    void reopenVideo();
    // The command bound to sequence other than key; empty when none.
    QString shortcutBoundElsewhere(const QKeySequence& sequence, const QString& key) const;

    std::unique_ptr<Ui_PrefDialog> ui;
    bool m_dragging = false;
    QPoint m_dragOffset;
    const QString m_defaultAudioDeviceText;
};

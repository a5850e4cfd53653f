// The Audio and Renderer tabs.

#include "prefdialog.h"
#include "logging.h"
#include "ui_prefdialog.h"

#include "application.h"
#include "controlhelper.h"

#include <QAudioDeviceInfo>
#include <QDebug>
#include <QSignalBlocker>

#include <cstring>

namespace {

// Fills the audio controls, the device and codec lists and the renderer details, and passes audio
// changes on to the running player. The slots store the new value first and call reopenAudio()
// after it, so the reopened output finds the setting in place; the initial volume is only stored.
// Each conversion is a pair of settings, a switch and a value, and a changed value reopens the
// output only while its switch is on. The stored choice is put first in its box, which is how it
// becomes the one shown.
ConfigFile& config()
{
    return Application::instance()->config();
}

// Looks at the user key alone, without falling back to a default. An unset key, "0" and text that
// is not a number (toInt() gives 0) all mean off; "1" or any other whole number means on.
bool isOn(const QString& key)
{
    const QString value = config().value(QStringLiteral("user.") + key);
    return !value.isEmpty() && value.toInt() != 0;
}

// The stored value first (when its conversion is on), then the values the
// device offers.
void fillConversionBox(QComboBox* box, const QString& stored, bool enabled, const QList<int>& offered)
{
    const QSignalBlocker block(box);
    box->clear();
    box->setEditable(false);
    // The first item added to an empty box becomes the current one, so this also selects the
    // stored value. With 44100 stored and 8000, 44100 and 48000 offered, the box reads 44100,
    // 8000, 48000; with the conversion off it keeps the device's order and shows 8000.
    if (!stored.isEmpty() && enabled)
        box->addItem(stored);
    for (int value : offered) {
        // Keeps the stored value from appearing a second time when the device offers it too.
        if (box->findText(QString::number(value)) < 0)
            box->addItem(QString::number(value));
    }
}

} // namespace

void PrefDialog::initAudioPanel()
{
    initAudioPanelConversion();
    {
        // Without the blocker, a stored flag that differs from the form's initial state would run
        // the slot, which stores the flag and reopens the audio. The braces end the blocking right
        // after the load.
        const QSignalBlocker block(ui->checkBoxAudioForceStereoChannels);
        ui->checkBoxAudioForceStereoChannels->setChecked(
            config().effectiveFlag(QStringLiteral("audio.force_stereo_channels")));
    }
    {
        const QSignalBlocker block(ui->horizontalSliderInitialVolume);
        ui->horizontalSliderInitialVolume->setValue(config().effectiveInt(QStringLiteral("audio.initial_volume")));
    }
    initAudioPanelDevices();
    initAudioPanelCodecs();
}

void PrefDialog::initAudioPanelConversion()
{
    // The rates and sizes offered are those of the system's default device, whichever output
    // device is chosen in the settings.
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    const bool rateOn = isOn(QStringLiteral("audio.sample_rate_convert_enable"));
    const bool bitsOn = isOn(QStringLiteral("audio.sample_bits_convert_enable"));
    {
        const QSignalBlocker b1(ui->checkBoxAudioConvertAudioSampleRate);
        ui->checkBoxAudioConvertAudioSampleRate->setChecked(rateOn);
        const QSignalBlocker b2(ui->checkBoxAudioConvertAudioSampleBits);
        ui->checkBoxAudioConvertAudioSampleBits->setChecked(bitsOn);
    }
    fillConversionBox(ui->comboBoxConvertAudioSampleRate, config().value(QStringLiteral("user.audio.sample_rate")),
                      rateOn, device.supportedSampleRates());
    QList<int> sizes;
    for (int size : device.supportedSampleSizes()) {
        // Sizes above 16 bits are left out: a device offering 8, 16, 24 and 32 gives 8 and 16.
        if (size <= 16)
            sizes << size;
    }
    fillConversionBox(ui->comboBoxConvertAudioSampleBits, config().value(QStringLiteral("user.audio.sample_bits")),
                      bitsOn, sizes);
}

// Lists the device in use first, then the system default if that is another one, then the
// remaining devices. The stored device is added without looking for it among those present, so one
// that is unplugged still shows as the current choice.
void PrefDialog::initAudioPanelDevices()
{
    QComboBox* box = ui->comboBoxAudioOutputDevice;
    const QSignalBlocker block(box);
    box->clear();
    box->setEditable(false);
    const QIcon icon(QStringLiteral(":/share/images/audio_device"));
    QString current = config().value(QStringLiteral("user.audio.output_device"));
    if (current.isEmpty())
        current = QStringLiteral("default");
    // Item data: the name stored, "default" for the system's default device.
    if (current == QLatin1String("default")) {
        box->addItem(icon, m_defaultAudioDeviceText, QStringLiteral("default"));
    } else {
        box->addItem(icon, current, current);
        box->addItem(icon, m_defaultAudioDeviceText, QStringLiteral("default"));
    }
    const auto devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    for (const QAudioDeviceInfo& device : devices) {
        qCDebug(lcUi) << Q_FUNC_INFO << " available audio device: " << device.deviceName();
        // The system may report one name several times; checking the item data keeps a single
        // entry for each.
        if (device.deviceName() != current && box->findData(device.deviceName()) < 0)
            box->addItem(icon, device.deviceName(), device.deviceName());
    }
    // Item 0 is the current device in both branches above.
    box->setCurrentIndex(0);
}

// Goes through the codec descriptors twice: the first inner loop decides whether a descriptor is
// listed, the second adds its codecs. It is listed when at least one codec has a name other than
// the descriptor's, and then with all its codecs. A descriptor "mp3" with codecs "mp3float" and
// "mp3" gives two lines; one whose only codec has its own name gives none.
void PrefDialog::initAudioPanelCodecs()
{
    ui->listWidgetAudioCodecs->clear();
    const AVCodecDescriptor** codecs = nullptr;
    const int count = getCodecsSorted(&codecs);
    for (int i = 0; i < count; ++i) {
        const AVCodecDescriptor* desc = codecs[i];
        if (desc->type != AVMEDIA_TYPE_AUDIO || strstr(desc->name, "_deprecated"))
            continue;
        // Stays true for a descriptor without any codec, which is then skipped as well.
        bool ownName = true;
        for (const AVCodec* codec = next_codec_for_id(desc->id, nullptr, 0); codec;
             codec = next_codec_for_id(desc->id, codec, 0)) {
            if (strcmp(codec->name, desc->name) != 0)
                ownName = false;
        }
        if (ownName)
            continue;
        for (const AVCodec* codec = next_codec_for_id(desc->id, nullptr, 0); codec;
             codec = next_codec_for_id(desc->id, codec, 0)) {
            ui->listWidgetAudioCodecs->addItem(QStringLiteral("[ ") + QString::fromUtf8(codec->name)
                                              + QStringLiteral(" ] ") + QString::fromUtf8(codec->long_name));
        }
    }
    // Frees only the array of pointers; the descriptors belong to libavcodec. av_free() accepts
    // null, so an array that was never set does no harm.
    av_free(codecs);
}

void PrefDialog::on_checkBoxAudioForceStereoChannels_toggled(bool checked)
{
    storeUserFlag(QStringLiteral("audio.force_stereo_channels"), checked);
    reopenAudio();
}

void PrefDialog::on_checkBoxAudioConvertAudioSampleRate_toggled(bool checked)
{
    storeUserFlag(QStringLiteral("audio.sample_rate_convert_enable"), checked);
    reopenAudio();
}

void PrefDialog::on_checkBoxAudioConvertAudioSampleBits_toggled(bool checked)
{
    storeUserFlag(QStringLiteral("audio.sample_bits_convert_enable"), checked);
    reopenAudio();
}

void PrefDialog::on_comboBoxConvertAudioSampleRate_activated(int index)
{
    const QString value = ui->comboBoxConvertAudioSampleRate->itemText(index);
    qCDebug(lcUi) << Q_FUNC_INFO << "arg1=" << value;
    // The order matters: the value is stored in any case, and the switch is looked at only if it
    // changed. Choosing the same rate again does not interrupt the sound.
    if (storeUserValue(QStringLiteral("audio.sample_rate"), value)
        && isOn(QStringLiteral("audio.sample_rate_convert_enable")))
        reopenAudio();
}

void PrefDialog::on_comboBoxConvertAudioSampleBits_activated(int index)
{
    const QString value = ui->comboBoxConvertAudioSampleBits->itemText(index);
    qCDebug(lcUi) << Q_FUNC_INFO << "arg1=" << value;
    // Follows the same rule as the sample rate: stored always, reopened only for a new value with
    // the conversion on.
    if (storeUserValue(QStringLiteral("audio.sample_bits"), value)
        && isOn(QStringLiteral("audio.sample_bits_convert_enable")))
        reopenAudio();
}

void PrefDialog::on_horizontalSliderInitialVolume_valueChanged(int value)
{
    storeUserValue(QStringLiteral("audio.initial_volume"), QString::number(value));
}

void PrefDialog::on_comboBoxAudioOutputDevice_activated(int index)
{
    const QString device = ui->comboBoxAudioOutputDevice->itemData(index).toString();
    qCDebug(lcUi) << Q_FUNC_INFO << "device=" << device;
    const QString before = config().value(QStringLiteral("user.audio.output_device"));
    // An unset key counts as "default", as it does when the list is filled, so choosing the
    // default device with nothing stored is no change.
    const bool changed = (before.isEmpty() ? QStringLiteral("default") : before) != device;
    config()[QStringLiteral("user.audio.output_device")] = device;
    config().updateUserConfigFile();
    // With the box ticked the choice is only saved and the current output plays on.
    if (changed && !ui->checkBoxAudioChangeDeviceNeedReboot->isChecked())
        reopenAudio();
}

void PrefDialog::initRendererPanel()
{
    QHash<QString, QString> info;
    // Without a player the map stays empty, and the four lines below appear with their labels
    // alone.
    if (ControlHelper::internal && ControlHelper::corePlayer)
        ControlHelper::helperGetGraphicAdapterInformation(info);
    // This method runs again on a language change; without clearing, the lines would be listed
    // twice.
    ui->listWidgetRendererInfo->clear();
    ui->listWidgetRendererInfo->addItem(tr("vendor") + QStringLiteral(": ") + info.value(QStringLiteral("vendor")));
    ui->listWidgetRendererInfo->addItem(tr("model") + QStringLiteral(": ") + info.value(QStringLiteral("model")));
    ui->listWidgetRendererInfo->addItem(tr("version") + QStringLiteral(": ") + info.value(QStringLiteral("version")));
    ui->listWidgetRendererInfo->addItem(tr("shader version") + QStringLiteral(": ")
                                       + info.value(QStringLiteral("shaderVersion")));
}

// The Video tab, and the codec listing it shares with the Audio tab.

#include "prefdialog.h"
#include "logging.h"
#include "ui_prefdialog.h"

#include "application.h"

#include <QDebug>
#include <QSignalBlocker>

#include <cstring>

#include <cstdlib>

extern "C" {
#include <libavutil/mem.h>
}

namespace {

ConfigFile& config()
{
    return Application::instance()->config();
}

} // namespace

// qsort passes pointers to the array elements, which are pointers themselves, hence the double
// indirection. Media type comes before name: "h264" sorts before "aac", because video has the
// lower type value.
int PrefDialog::getCodecsSortedCompareCodecDesc(const void* a, const void* b)
{
    const AVCodecDescriptor* da = *static_cast<const AVCodecDescriptor* const*>(a);
    const AVCodecDescriptor* db = *static_cast<const AVCodecDescriptor* const*>(b);
    if (da->type != db->type)
        return da->type < db->type ? -1 : 1;
    return strcmp(da->name, db->name);
}

// Hands the caller a newly allocated array, to be released with av_free. The descriptors it points
// to belong to the library and must not be freed.
int PrefDialog::getCodecsSorted(const AVCodecDescriptor*** codecs)
{
    int count = 0;
    for (const AVCodecDescriptor* desc = avcodec_descriptor_next(nullptr); desc;
         desc = avcodec_descriptor_next(desc))
        ++count;
    // The first pass gave the size and the second walks the same library list, so the array is
    // filled exactly.
    auto* list = static_cast<const AVCodecDescriptor**>(av_calloc(count, sizeof(const AVCodecDescriptor*)));
    if (!list) {
        *codecs = nullptr;
        // On failed allocation the caller gets a null array and a count of 0: its loop doesn't
        // run, and av_free accepts null.
        return 0;
    }
    int i = 0;
    for (const AVCodecDescriptor* desc = avcodec_descriptor_next(nullptr); desc;
         desc = avcodec_descriptor_next(desc))
        list[i++] = desc;
    qsort(list, count, sizeof(*list), getCodecsSortedCompareCodecDesc);
    *codecs = list;
    return count;
}

// Finds the next decoder, or encoder if the last argument is not 0, that handles the id. Pass null
// to start, then the previous result, until null comes back. No position is kept between calls.
const AVCodec* PrefDialog::next_codec_for_id(AVCodecID id, const AVCodec* prev, int encoder)
{
    // The library's codec list has no "next after" lookup: walk it to prev.
    void* opaque = nullptr;
    const AVCodec* codec = nullptr;
    if (prev) {
        // The loop has no body because its condition does the work: it stops with opaque just past
        // prev, where the second loop goes on. If prev isn't in the list, there is no successor to
        // return.
        while ((codec = av_codec_iterate(&opaque)) && codec != prev) {
        }
        if (!codec)
            return nullptr;
    }
    while ((codec = av_codec_iterate(&opaque))) {
        if (codec->id == id && (encoder ? av_codec_is_encoder(codec) : av_codec_is_decoder(codec)))
            return codec;
    }
    return nullptr;
}

void PrefDialog::initVideoPanel()
{
    initVideoPanelHwAccel();
    initVideoPanelOutput();
    initVideoPanelCodecs();
}

void PrefDialog::initVideoPanelOutput()
{
    // The toolkit is told at start whether GL will be used: a change
    // applies from the next start.
    const QSignalBlocker block(ui->comboBoxVideoOutput);
    ui->comboBoxVideoOutput->clear();
    // The second argument is the value that gets stored. The label is translated and so can't
    // serve as the setting.
    ui->comboBoxVideoOutput->addItem(tr("Automatic"), QStringLiteral("auto"));
    ui->comboBoxVideoOutput->addItem(tr("OpenGL"), QStringLiteral("opengl"));
    ui->comboBoxVideoOutput->addItem(tr("Raster (without OpenGL)"), QStringLiteral("raster"));
    const int current = ui->comboBoxVideoOutput->findData(config().effectiveValue(QStringLiteral("video.output")));
    // findData gives -1 for a value not in the box, and qMax turns that into 0, the automatic
    // choice.
    ui->comboBoxVideoOutput->setCurrentIndex(qMax(0, current));
}

void PrefDialog::initVideoPanelHwAccel()
{
    // The preferred devices form one comma-separated text: "a,b" gives the entries "a" and "b",
    // and the first is shown when the user has chosen none.
    const QStringList devices
        = config().value(QStringLiteral("app.hwaccel.preferred_device.") + QStringLiteral("linux")).split(QLatin1Char(','));
    QString current = config().value(QStringLiteral("user.hwaccel.preferred_device"));
    if (current.isEmpty())
        current = devices.value(0); // shown only: the stored key stays unset
    {
        const QSignalBlocker block(ui->comboBoxHWAccelDevices);
        ui->comboBoxHWAccelDevices->clear();
        // A stored device missing from the application's list goes to the top, so that opening the
        // dialog doesn't hide the user's choice.
        if (!current.isEmpty() && !devices.contains(current))
            ui->comboBoxHWAccelDevices->addItem(current);
        for (const QString& device : devices)
            ui->comboBoxHWAccelDevices->addItem(device);
        ui->comboBoxHWAccelDevices->setCurrentIndex(qMax(0, ui->comboBoxHWAccelDevices->findText(current)));
    }
    // Unblocked, setChecked could run the toggled slot, which stores the value and may reopen the
    // playing video just because the panel was filled.
    const QSignalBlocker block(ui->checkBoxEnableHwAccel);
    ui->checkBoxEnableHwAccel->setChecked(config().effectiveFlag(QStringLiteral("hwaccel.enable")));
}

void PrefDialog::initVideoPanelCodecs()
{
    ui->listWidgetVideoCodecs->clear();
    const AVCodecDescriptor** codecs = nullptr;
    const int count = getCodecsSorted(&codecs);
    for (int i = 0; i < count; ++i) {
        const AVCodecDescriptor* desc = codecs[i];
        if (desc->type != AVMEDIA_TYPE_VIDEO || strstr(desc->name, "_deprecated"))
            continue;
        for (const AVCodec* codec = next_codec_for_id(desc->id, nullptr, 0); codec;
             codec = next_codec_for_id(desc->id, codec, 0)) {
            // A codec is listed if at least one of its decoders has a name other than the codec's
            // own. With "h264" alone nothing is added; with "h264" and "h264_cuvid" both lines
            // appear.
            if (strcmp(codec->name, desc->name) != 0) {
                appendVideoCodecsForID(desc->id, 0);
                // The call above has already added every decoder of this id; going on would list
                // them again.
                break;
            }
        }
    }
    av_free(codecs);
}

void PrefDialog::appendVideoCodecsForID(AVCodecID id, int encoder)
{
    for (const AVCodec* codec = next_codec_for_id(id, nullptr, encoder); codec;
         codec = next_codec_for_id(id, codec, encoder)) {
        // A line reads "[ name ] long name". fromUtf8 turns a null long name into an empty text.
        ui->listWidgetVideoCodecs->addItem(QStringLiteral("[ ") + QString::fromUtf8(codec->name) + QStringLiteral(" ]")
                                          + QLatin1Char(' ') + QString::fromUtf8(codec->long_name));
    }
}

void PrefDialog::on_checkBoxEnableHwAccel_toggled(bool checked)
{
    // The engine reads the switch at each stream opening: reopening the
    // video stream applies it to what plays now.
    if (storeUserValue(QStringLiteral("hwaccel.enable"), checked ? QStringLiteral("1") : QStringLiteral("0")))
        reopenVideo();
}

void PrefDialog::on_comboBoxVideoOutput_activated(int index)
{
    storeUserValue(QStringLiteral("video.output"), ui->comboBoxVideoOutput->itemData(index).toString());
}

void PrefDialog::on_comboBoxHWAccelDevices_activated(int index)
{
    const QString device = ui->comboBoxHWAccelDevices->itemText(index);
    qCDebug(lcUi) << Q_FUNC_INFO << "hwaccel=" << device;
    // The choice is stored even while acceleration is off. The stream is reopened only if the
    // value was stored and acceleration is on, since otherwise the device has no effect on what
    // plays.
    if (storeUserValue(QStringLiteral("hwaccel.preferred_device"), device)
        && config().effectiveFlag(QStringLiteral("hwaccel.enable")))
        reopenVideo();
}

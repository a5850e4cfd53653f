/*
 * Chooses a hardware decoding device and ties it to a video decoder, going back to software where
 * that fails. The settings give a switch and a device name, the name becomes a device type, and
 * the codec is then checked against that type before a device context is made. Attaching belongs
 * before the codec is opened, because FFmpeg later calls get_hw_format to settle the pixel format.
 * The outcome is spread over several VideoState fields, which hardware_decoding combines into one
 * answer.
 */
#include "coreplayer_state.h"
#include "logging.h"

#include "configfile.h"

#include <QDebug>

namespace {

QString setting(const QString& key)
{
    ConfigFile* config = ConfigFile::instance();
    return config ? config->value(key) : QString();
}

const char* deviceTypeName(int type)
{
    const char* name = av_hwdevice_get_type_name(AVHWDeviceType(type));
    return name ? name : "none";
}

} // namespace

void CorePlayerState::read_hwaccel_config()
{
    // A user value wins even when it says no: user "0" with app "1" gives false. The app's value
    // counts only when the user's is empty.
    const QString user = setting(QStringLiteral("user.hwaccel.enable"));
    hwaccel_enable = user.isEmpty() ? setting(QStringLiteral("app.hwaccel.enable")).toInt() == 1
                                    : user.toInt() == 1;
    qCDebug(lcVideo) << Q_FUNC_INFO << "this->hwaccel_enable = " << (hwaccel_enable ? "true" : "false");

    const QString os = QStringLiteral("linux");
    const QStringList devices =
        setting(QStringLiteral("app.hwaccel.preferred_device.") + os).split(QLatin1Char(','));
    QString device = setting(QStringLiteral("user.hwaccel.preferred_device"));
    // Splitting yields at least one element even for an empty setting, so first() has something to
    // return. From "vaapi,vdpau" it takes "vaapi".
    if (device.isEmpty())
        device = devices.first();
    m_hwaccelDevice = device.toUtf8().left(127);
    qCDebug(lcVideo) << Q_FUNC_INFO << "os: " << os << " hwaccel_method: " << m_hwaccelDevice;
}

void CorePlayerState::prepare_hwaccel(VideoState* is, AVStream* stream)
{
    qCDebug(lcVideo) << Q_FUNC_INFO << "extradata_size=" << stream->codecpar->extradata_size;
    // Set before the lookup and left set when the name is unknown, which is why hardware_decoding
    // tests the device type as well.
    is->hwaccel_active = true;
    is->hw_device_type = av_hwdevice_find_type_by_name(m_hwaccelDevice.constData());
    if (is->hw_device_type != AV_HWDEVICE_TYPE_NONE) {
        qCDebug(lcVideo) << Q_FUNC_INFO << "found device: " << deviceTypeName(is->hw_device_type);
        return;
    }
    QStringList available;
    for (AVHWDeviceType type = av_hwdevice_iterate_types(AV_HWDEVICE_TYPE_NONE);
         type != AV_HWDEVICE_TYPE_NONE; type = av_hwdevice_iterate_types(type))
        available << QString::fromLatin1(av_hwdevice_get_type_name(type));
    qCInfo(lcVideo) << Q_FUNC_INFO << "Hwaccel device not found" << m_hwaccelDevice
                    << "Available device types:" << available.join(QLatin1Char(','));
}

void CorePlayerState::attach_hwaccel(VideoState* is, AVCodecContext* ctx, const AVCodec* codec,
                                     AVDictionary** opts)
{
    is->hw_pixel_format = AV_PIX_FMT_NONE;
    for (int i = 0;; ++i) {
        // The codec lists its hardware configurations by index and ends the list with null, so
        // reaching null means none of them matched.
        const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
        if (!config) {
            qCInfo(lcVideo).noquote() << Q_FUNC_INFO
                               << QString::asprintf("Decoder %s does not support device type %s.\n",
                                                    codec->name,
                                                    deviceTypeName(is->hw_device_type));
            is->hw_device_type = AV_HWDEVICE_TYPE_NONE;
            is->hwaccel_active = false;
            return;
        }
        // The methods are a bit mask. Only a configuration that works from a device context will
        // do, since that is what hw_decoder_init supplies.
        if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX)
            && config->device_type == is->hw_device_type) {
            is->hw_pixel_format = config->pix_fmt;
            qCDebug(lcVideo) << Q_FUNC_INFO << "hwaccel device found for format: "
                     << av_get_pix_fmt_name(config->pix_fmt);
            break;
        }
    }

    // The automatic thread count prepared in opts stays for a fallback; a
    // device decodes on one thread.
    const int threads = ctx->thread_count;
    // Must come before hw_decoder_init, which reads the VideoState from here, as does the static
    // callback get_hw_format.
    ctx->opaque = is;
    ctx->thread_count = 1;
    ctx->get_format = get_hw_format;
    if (hw_decoder_init(ctx, AVHWDeviceType(is->hw_device_type.load())) < 0) {
        qCInfo(lcVideo) << Q_FUNC_INFO << "hwaccel init failed, try software";
        // Puts back everything set above, so that the codec opens as a plain software decoder with
        // its earlier thread count.
        is->hw_device_type = AV_HWDEVICE_TYPE_NONE;
        is->hwaccel_active = false;
        ctx->get_format = avcodec_default_get_format;
        ctx->opaque = nullptr;
        ctx->thread_count = threads;
        is->hw_pixel_format = AV_PIX_FMT_NONE;
        return;
    }
    // Options given when the codec is opened override the context's fields, so the single thread
    // has to be entered here too. This waits until the device exists, to leave the fallback its
    // own count.
    av_dict_set(opts, "threads", "1", 0);
}

AVPixelFormat CorePlayerState::get_hw_format(AVCodecContext* ctx, const AVPixelFormat* formats)
{
    if (!ctx || !formats)
        return AV_PIX_FMT_NONE;
    auto* is = static_cast<VideoState*>(ctx->opaque);
    // The format attach_hwaccel stored is taken only if the codec offers it for this stream;
    // without a VideoState the search is skipped.
    for (const AVPixelFormat* p = formats; is && *p != AV_PIX_FMT_NONE; ++p) {
        if (*p == is->hw_pixel_format) {
            is->hw_surfaces_negotiated = true;
            return *p;
        }
    }
    qCInfo(lcVideo) << Q_FUNC_INFO << "Failed to get HW surface format.";
    if (is)
        is->hw_surfaces_negotiated = false;
    // Software decoding, in a format of the offer: the codec refuses any
    // other ("Invalid return from get_format()"), and the context's own
    // format is none when probing met no picture. The offer lists device
    // formats first and software formats best first.
    for (const AVPixelFormat* p = formats; *p != AV_PIX_FMT_NONE; ++p) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(*p);
        if (desc && !(desc->flags & AV_PIX_FMT_FLAG_HWACCEL))
            return *p;
    }
    return AV_PIX_FMT_NONE;
}

int CorePlayerState::hw_decoder_init(AVCodecContext* ctx, AVHWDeviceType type)
{
    auto* is = static_cast<VideoState*>(ctx->opaque);
    const int ret = av_hwdevice_ctx_create(&is->hw_device_context, type, nullptr, nullptr, 0);
    if (ret < 0) {
        qCInfo(lcVideo) << Q_FUNC_INFO << "Failed to create specified HW device.";
        return ret;
    }
    // The decoder gets a reference of its own, so freeing it does not take the device from the
    // VideoState.
    ctx->hw_device_ctx = av_buffer_ref(is->hw_device_context);
    return ctx->hw_device_ctx ? 0 : AVERROR(ENOMEM);
}

bool CorePlayerState::hardware_decoding(const VideoState* is)
{
    // The last condition matters when a device was attached but get_hw_format settled on a
    // software format: the flag and the type are still set then, yet the answer is false.
    return is && is->video_stream >= 0 && is->hwaccel_active && is->hw_device_type != 0
        && is->hw_surfaces_negotiated;
}

/*
 * Turns FFmpeg error codes into text and opens inputs, handing back an owning pointer only after
 * the streams have been probed.
 */
#include "coreplayer_ffmpeg.h"

QString avErrorText(int errorCode)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof text);
    return QString::fromUtf8(text);
}

AVFormatContextPtr openAndProbeInput(const QString& url, QString* error)
{
    AVFormatContext* context = nullptr;
    int result = avformat_open_input(&context, url.toUtf8().constData(), nullptr, nullptr);
    if (result < 0) {
        if (error)
            *error = avErrorText(result);
        return nullptr;
    }
    // Owned from here on, so a failed probe below closes the input on return.
    AVFormatContextPtr owned(context);
    result = avformat_find_stream_info(context, nullptr);
    if (result < 0) {
        if (error)
            *error = avErrorText(result);
        return nullptr;
    }
    return owned;
}

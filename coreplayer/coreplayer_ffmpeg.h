#pragma once

// FFmpeg's headers, included once with C linkage, and small helpers the
// engine shares.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QString>

#include <memory>

// The text FFmpeg gives for one of its error codes.
QString avErrorText(int errorCode);

struct AVFormatContextCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using AVFormatContextPtr = std::unique_ptr<AVFormatContext, AVFormatContextCloser>;

// Opens and probes an input; null on failure, with the reason in *error.
AVFormatContextPtr openAndProbeInput(const QString& url, QString* error = nullptr);

/*
 * Encodes each cue as a DVD subtitle picture and muxes the packets into a Matroska file in the
 * test media folder. makeBitmapSubtitles returns a file that is already there; otherwise writeFile
 * builds it under a name of this process's own, and a rename puts it in place, so that a
 * half-written file is not found under the final name. writeFile reports failures through a
 * pointer it does not check, which its caller therefore always fills in.
 */
#include "bitmapsubtitles.h"

#include "testmedia.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>

namespace TestMedia {

namespace {

QString describe(const char* what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(text));
}

bool writeFile(const QString& path, const QVector<BitmapCue>& cues, int frameWidth,
               int frameHeight, QString* error)
{
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    AVFormatContext* output = nullptr;
    AVPacket* packet = av_packet_alloc();
    bool ok = false;
    int ret = 0;
    const QByteArray pathBytes = path.toUtf8();

    codec->width = frameWidth;
    codec->height = frameHeight;
    codec->time_base = {1, 1000};
    if ((ret = avcodec_open2(codec, encoder, nullptr)) < 0) {
        *error = describe("open DVD subtitle encoder", ret);
    } else if ((ret = avformat_alloc_output_context2(&output, nullptr, "matroska",
                                                     pathBytes.constData()))
               < 0) {
        *error = describe("matroska output", ret);
    } else {
        AVStream* stream = avformat_new_stream(output, nullptr);
        avcodec_parameters_from_context(stream->codecpar, codec);
        // Packets are stamped in milliseconds below and written without rescaling, so stream and
        // codec share this unit.
        stream->time_base = {1, 1000};
        if ((ret = avio_open(&output->pb, pathBytes.constData(), AVIO_FLAG_WRITE)) < 0
            || (ret = avformat_write_header(output, nullptr)) < 0) {
            *error = describe("write header", ret);
        } else {
            // True until a step fails: an empty cue list still gives a file, with header and
            // trailer only.
            ok = true;
            for (const BitmapCue& cue : cues) {
                // A box in colour 1 with a frame in colour 2 on a clear background.
                QByteArray bitmap(cue.width * cue.height, '\1');
                // The frame is two pixels thick. A 10x6 cue keeps a 6x2 inside; one that is 4 or
                // less in either direction is all frame.
                for (int y = 0; y < cue.height; ++y)
                    for (int x = 0; x < cue.width; ++x)
                        if (x < 2 || y < 2 || x >= cue.width - 2 || y >= cue.height - 2)
                            bitmap[y * cue.width + x] = '\2';
                // Entries are ARGB with alpha on top: 0 is clear, 1 opaque white, 2 opaque black.
                uint32_t palette[4] = {0x00000000, 0xffffffff, 0xff000000, 0xff808080};

                AVSubtitleRect rect{};
                rect.type = SUBTITLE_BITMAP;
                rect.x = cue.x;
                rect.y = cue.y;
                rect.w = cue.width;
                rect.h = cue.height;
                rect.nb_colors = 4;
                // The rect only borrows the bitmap and palette, which must live until the encode
                // call returns.
                rect.data[0] = reinterpret_cast<uint8_t*>(bitmap.data());
                rect.linesize[0] = cue.width;
                rect.data[1] = reinterpret_cast<uint8_t*>(palette);
                AVSubtitleRect* rects[] = {&rect};

                AVSubtitle subtitle{};
                subtitle.format = 0;
                subtitle.start_display_time = 0;
                // Milliseconds counted from pts, while pts is in microseconds: a cue from 1.5 to 4
                // s gets 2500 here and 1500000 there.
                subtitle.end_display_time = uint32_t((cue.end - cue.start) * 1000);
                subtitle.num_rects = 1;
                subtitle.rects = rects;
                subtitle.pts = int64_t(cue.start * AV_TIME_BASE);

                QByteArray encoded(1 << 20, '\0');
                const int size = avcodec_encode_subtitle(
                    codec, reinterpret_cast<uint8_t*>(encoded.data()), encoded.size(), &subtitle);
                if (size < 0 || av_new_packet(packet, size) < 0) {
                    *error = describe("encode subtitle", size);
                    ok = false;
                    break;
                }
                std::memcpy(packet->data, encoded.constData(), size_t(size));
                packet->pts = packet->dts = int64_t(cue.start * 1000);
                packet->duration = int64_t((cue.end - cue.start) * 1000);
                packet->stream_index = 0;
                // This call takes over the packet's data and leaves the packet blank, so the next
                // cue can use it again.
                if ((ret = av_interleaved_write_frame(output, packet)) < 0) {
                    *error = describe("write packet", ret);
                    ok = false;
                    break;
                }
            }
            // The trailer is written even after a failed cue; checking ok keeps that first error
            // message.
            if ((ret = av_write_trailer(output)) < 0 && ok) {
                *error = describe("write trailer", ret);
                ok = false;
            }
        }
    }
    // Still null when the encoder did not open.
    if (output) {
        avio_closep(&output->pb);
        avformat_free_context(output);
    }
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    return ok;
}

} // namespace

QString makeBitmapSubtitles(const QString& fileName, const QVector<BitmapCue>& cues,
                            int frameWidth, int frameHeight, QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    const QString target = folder() + QLatin1Char('/') + fileName;
    // Found by name alone, so different cues need a different file name.
    if (QFileInfo::exists(target))
        return target;
    // The process id keeps tests running side by side from writing into the same partial file.
    const QString partial = folder() + QStringLiteral("/part-%1-").arg(QCoreApplication::applicationPid())
        + fileName;
    if (!writeFile(partial, cues, frameWidth, frameHeight, error)) {
        QFile::remove(partial);
        return QString();
    }
    QFile::rename(partial, target);
    return target;
}

} // namespace TestMedia

#pragma once

#include "coreplayer_videostate.h"

#include <QString>
#include <QThread>

// Base of the audio, video and subtitle decoder threads: the thread's life
// cycle and the decode step that turns packets of one queue into frames,
// honouring serials (seeks) and end of stream.
class CorePlayerDecoder : public QThread
{
    Q_OBJECT

public:
    explicit CorePlayerDecoder(QObject* parent = nullptr);

    void setName(const QString& name) { this->name = name; }
    void initialize(Decoder* d, AVCodecContext* ctx, PacketQueue* q,
                    QWaitCondition* empty_queue_cond);
    // Binds the thread object to its decoding record and playback.
    void bind(Decoder* d, VideoState* is)
    {
        decoder = d;
        video_state = is;
    }

    void startDecoder();
    // Ends the thread: aborts the packet queue, wakes a writer blocked on
    // fq, joins the thread and flushes the queue.
    void abortDecoder(FrameQueue* fq);
    void destroyDecoder();

    // 1: a frame (or subtitle) came out; 0: end of stream for this
    // generation (or a subtitle packet that gave nothing); -1: aborted.
    int decoder_decode_frame(Decoder* d, AVFrame* frame, AVSubtitle* sub);

    static int hwaccel_retrieve_data(AVCodecContext* ctx, AVFrame* frame);
    static int configure_filtergraph(AVFilterGraph* graph, const char* filters,
                                     AVFilterContext* source, AVFilterContext* sink);

protected:
    void run() override;
    virtual int decoderThreadFunc();
    // Whether the thread itself tells the end of generation serial, later
    // than the codec reaches it (a picture still to be queued).
    virtual bool endIsTold(int /*serial*/) const { return false; }

    Decoder* decoder = nullptr;
    VideoState* video_state = nullptr;
    QString name;
};

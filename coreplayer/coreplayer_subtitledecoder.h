#pragma once

#include "coreplayer_decoder.h"

// The subtitle decoder thread of an embedded stream: queues bitmap
// subtitles for the video refresh thread; text subtitles are dropped here.
class CorePlayerSubtitleDecoder : public CorePlayerDecoder
{
    Q_OBJECT

public:
    explicit CorePlayerSubtitleDecoder(QObject* parent = nullptr);

protected:
    int decoderThreadFunc() override;
};

#pragma once

#include "coreplayer_decoder.h"

class CorePlayerTextSubtitles;

// The subtitle decoder thread of an embedded stream: queues bitmap
// subtitles for the video refresh thread, and hands text subtitles to the
// text subtitle renderer as their packets come (without one, they are
// dropped).
class CorePlayerSubtitleDecoder : public CorePlayerDecoder
{
    Q_OBJECT

public:
    explicit CorePlayerSubtitleDecoder(QObject* parent = nullptr);

    // Before the thread starts.
    void setTextSubtitles(CorePlayerTextSubtitles* text) { m_text = text; }

protected:
    int decoderThreadFunc() override;

private:
    CorePlayerTextSubtitles* m_text = nullptr;
};

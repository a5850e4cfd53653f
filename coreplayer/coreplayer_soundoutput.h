#pragma once

#include <cstdint>

struct AudioParams;
struct VideoState;

// What opening a sound stream needs of the output that plays it: the format
// the pump must deliver, and the start and stop of its pulls. The player's
// output is CorePlayerAudioPlay.
class CorePlayerSoundOutput
{
public:
    virtual ~CorePlayerSoundOutput() = default;

    virtual void setState(VideoState* state) = 0;
    // Chooses the format for a stream of the wanted one and fills target
    // with what the pump must deliver: 0, or -1 when there is no usable
    // output. Runs in the caller's thread, with the output stopped.
    virtual int setupAudioOutputDevice(int64_t wantedChannelLayout, int wantedSampleFormat,
                                       int wantedChannelCount, int wantedSampleRate,
                                       AudioParams* target) = 0;
    // How many bytes of the set-up format the output holds before they are
    // heard: differences of the audio clock smaller than that are not
    // worth bending the sound for.
    virtual int heldBytes() const = 0;
    virtual void startAudioPlay() = 0;
    // Returns once the output has stopped pulling from the pump.
    virtual void stopAudioPlay() = 0;
};

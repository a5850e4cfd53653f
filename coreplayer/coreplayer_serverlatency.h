#pragma once

#include <memory>

// Asks the sound server how long this process's playback stream takes to be
// heard: what waits in the server's buffer for the stream plus the device's
// own latency. The toolkit's audio output only says how much of its buffer
// is free, counted once a period, and knows nothing of the device; the
// server knows both. Without the PulseAudio client library at build time,
// or without a server, every answer is "unknown".
//
// Not thread-safe: one thread (the audio output's) connects and asks.
class CorePlayerServerLatency
{
public:
    CorePlayerServerLatency();
    ~CorePlayerServerLatency();
    CorePlayerServerLatency(const CorePlayerServerLatency&) = delete;
    CorePlayerServerLatency& operator=(const CorePlayerServerLatency&) = delete;

    // Connects once; later calls return at once. False when there is no
    // server to ask (then nothing is tried again).
    bool connect();
    // The latency of the newest running playback stream of this process, in
    // seconds, or NaN when unknown. One round trip to the server, which
    // gives up after a few milliseconds.
    double query();

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    bool m_unavailable = false;
};

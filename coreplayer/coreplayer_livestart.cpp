/*
 * Gates the packets of a newly joined stream until a video key frame arrives or the wait runs out.
 * begin() arms the gate, then packets go through push(): early pictures are freed, early sound is
 * queued in m_heldSound, and the key frame decides which of that sound is handed out. After the
 * key frame m_soundFrom keeps the sorting going until the first sound packet is kept, and from
 * then on push() passes everything through.
 */
#include "coreplayer_livestart.h"

#include <cmath>

namespace {

// More sound than this is never held (a stream whose pictures never come).
constexpr size_t kMostHeldSound = 1024;

} // namespace

CorePlayerLiveStart::~CorePlayerLiveStart()
{
    reset();
}

void CorePlayerLiveStart::begin(int videoStream, AVRational videoTimeBase, int audioStream,
                                AVRational audioTimeBase, int64_t nowUs, int64_t waitUs)
{
    reset();
    // Without a video stream there is nothing to wait for, and with m_soundFrom at NaN push()
    // hands every packet straight on.
    m_waiting = videoStream >= 0;
    m_videoStream = videoStream;
    m_audioStream = audioStream;
    m_videoTimeBase = videoTimeBase;
    m_audioTimeBase = audioTimeBase;
    m_deadlineUs = nowUs + waitUs;
}

double CorePlayerLiveStart::seconds(const AVPacket* packet, AVRational timeBase, bool end)
{
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (ts == AV_NOPTS_VALUE)
        return NAN;
    // At a time base of 1/90000, pts 180000 with duration 3600 starts at 2.0 s and ends at 2.04 s.
    // An unknown duration is 0, so the end equals the start.
    return double(ts + (end ? packet->duration : 0)) * av_q2d(timeBase);
}

void CorePlayerLiveStart::push(AVPacket* packet, int64_t nowUs, std::deque<AVPacket*>& out)
{
    // The deadline is looked at only when a packet arrives. The held sound goes out first, then
    // this packet passes behind it, so the order is kept.
    if (m_waiting && nowUs > m_deadlineUs)
        release(out);
    if (!m_waiting && packet->stream_index == m_audioStream && !std::isnan(m_soundFrom)) {
        // Sound muxed after the key frame that still belongs before it.
        // Sound packets come in order: once one is kept, all later ones are.
        const double end = seconds(packet, m_audioTimeBase, true);
        // With the key frame at 10.0 s, sound from 9.97 to 9.99 is dropped and sound from 9.99 to
        // 10.01 is kept. Sound without a timestamp is kept too.
        if (!std::isnan(end) && end <= m_soundFrom) {
            av_packet_free(&packet);
            ++m_droppedSound;
            return;
        }
        m_soundFrom = NAN;
    }
    if (!m_waiting || (packet->stream_index != m_videoStream && packet->stream_index != m_audioStream)) {
        out.push_back(packet);
        return;
    }
    if (packet->stream_index == m_audioStream) {
        m_heldSound.push_back(packet);
        // The oldest goes first: packet 1025 pushes out packet 1.
        if (m_heldSound.size() > kMostHeldSound) {
            av_packet_free(&m_heldSound.front());
            m_heldSound.pop_front();
            ++m_droppedSound;
        }
        return;
    }
    if (!(packet->flags & AV_PKT_FLAG_KEY)) {
        av_packet_free(&packet);
        ++m_droppedPictures;
        return;
    }
    // The key frame: sound that ends before it is not played.
    const double start = seconds(packet, m_videoTimeBase, false);
    out.push_back(packet);
    m_waiting = false;
    // NaN if the key frame has no timestamp: then all held sound is kept and none is dropped
    // later.
    m_soundFrom = start;
    while (!m_heldSound.empty()) {
        AVPacket* sound = m_heldSound.front();
        m_heldSound.pop_front();
        const double end = seconds(sound, m_audioTimeBase, true);
        if (!std::isnan(start) && !std::isnan(end) && end <= start) {
            av_packet_free(&sound);
            ++m_droppedSound;
        } else {
            out.push_back(sound);
            m_soundFrom = NAN;
        }
    }
}

void CorePlayerLiveStart::release(std::deque<AVPacket*>& out)
{
    m_waiting = false;
    while (!m_heldSound.empty()) {
        out.push_back(m_heldSound.front());
        m_heldSound.pop_front();
    }
}

void CorePlayerLiveStart::reset()
{
    m_waiting = false;
    m_soundFrom = NAN;
    for (AVPacket*& packet : m_heldSound)
        av_packet_free(&packet);
    m_heldSound.clear();
}

#include "coreplayer_keyframesearch.h"

#include <algorithm>

namespace {
// A key frame this little after the target is the picture shown there.
constexpr int64_t kLateKeyUs = 50000;
constexpr int64_t kFirstStepUs = 1000000;
// Beyond this the input is not worth searching: what the seek found plays.
constexpr int64_t kLongestStepUs = 64000000;
} // namespace

CorePlayerKeyFrameSearch::~CorePlayerKeyFrameSearch()
{
    dropHeld();
}

void CorePlayerKeyFrameSearch::begin(int videoStream, AVRational videoTimeBase, int64_t targetUs,
                                     int64_t inputStartUs)
{
    dropHeld();
    m_videoStream = videoStream;
    m_timeBase = videoTimeBase;
    m_targetUs = targetUs;
    m_inputStartUs = inputStartUs;
    m_backUs = 0;
}

CorePlayerKeyFrameSearch::Outcome CorePlayerKeyFrameSearch::push(AVPacket* packet, std::deque<AVPacket*>& out)
{
    AVPacket* held = av_packet_alloc();
    if (!held) {
        av_packet_unref(packet);
        return Outcome::Holding;
    }
    av_packet_move_ref(held, packet);
    m_held.push_back(held);
    if (held->stream_index != m_videoStream)
        return Outcome::Holding;

    const int64_t pts = held->pts != AV_NOPTS_VALUE ? held->pts : held->dts;
    const int64_t dts = held->dts != AV_NOPTS_VALUE ? held->dts : held->pts;
    if (pts == AV_NOPTS_VALUE) {
        // Nothing to go by: the seek is taken as it landed.
        release(out);
        return Outcome::Found;
    }
    const int64_t ptsUs = av_rescale_q(pts, m_timeBase, AV_TIME_BASE_Q);
    const int64_t dtsUs = av_rescale_q(dts, m_timeBase, AV_TIME_BASE_Q);
    if ((held->flags & AV_PKT_FLAG_KEY) && ptsUs <= m_targetUs + kLateKeyUs) {
        release(out);
        return Outcome::Found;
    }
    if (dtsUs <= m_targetUs)
        return Outcome::Holding;

    // Past the target without a key frame to start from.
    const bool atInputStart = m_targetUs - m_backUs <= m_inputStartUs;
    if (atInputStart || m_backUs >= kLongestStepUs) {
        release(out);
        return Outcome::Found;
    }
    m_backUs = m_backUs == 0 ? kFirstStepUs : m_backUs * 2;
    m_seekTo = std::max(m_targetUs - m_backUs, m_inputStartUs);
    dropHeld();
    return Outcome::SeekBack;
}

void CorePlayerKeyFrameSearch::release(std::deque<AVPacket*>& out)
{
    for (AVPacket* packet : m_held)
        out.push_back(packet);
    m_held.clear();
    m_videoStream = -1;
}

void CorePlayerKeyFrameSearch::reset()
{
    dropHeld();
    m_videoStream = -1;
}

void CorePlayerKeyFrameSearch::dropHeld()
{
    for (AVPacket* packet : m_held)
        av_packet_free(&packet);
    m_held.clear();
}

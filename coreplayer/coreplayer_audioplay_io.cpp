#include "coreplayer_audioplay_io.h"

#include "coreplayer_audiodecoder.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>

namespace {

// The silent block delivered when nothing can be decoded.
constexpr int kSilentBlockBytes = 512;
// Differences needed before the sample count is corrected.
constexpr int kAudioDiffAverageCount = 20;
// The most a frame's sample count is changed, in percent.
constexpr int kSampleCorrectionPercent = 10;

} // namespace

std::atomic<int64_t> CorePlayerAudioPlayIO::audio_callback_time{0};

CorePlayerAudioPlayIO::CorePlayerAudioPlayIO(QObject* parent)
    : QIODevice(parent)
{
    setObjectName(QStringLiteral("CorePlayerAudioPlayIO"));
}

qint64 CorePlayerAudioPlayIO::readData(char* data, qint64 maxlen)
{
    if (!m_state) {
        std::memset(data, 0, size_t(maxlen));
        return maxlen;
    }
    audio_callback(m_state, reinterpret_cast<unsigned char*>(data), int(maxlen));
    return maxlen;
}

qint64 CorePlayerAudioPlayIO::writeData(const char*, qint64)
{
    return 0;
}

bool CorePlayerAudioPlayIO::soundMustWait(VideoState* is, int64_t now)
{
    if (is->sound_started)
        return false;
    if (is->paused)
        return false;
    if (!is->sound_wait_start)
        is->sound_wait_start = now;
    const bool forPicture = is->expect_picture && !is->first_picture_shown;
    const bool forReserve = is->live && queuedSoundSeconds(is) < kLiveSoundReserveSeconds;
    if ((forPicture || forReserve) && now - is->sound_wait_start < kPictureWaitUs)
        return true;
    is->sound_started = 1;
    return false;
}

double CorePlayerAudioPlayIO::queuedSoundSeconds(VideoState* is)
{
    double seconds = 0;
    const int frames = CorePlayerFrameQueue::frame_queue_nb_remaining(&is->sample_frames);
    if (frames > 0)
        seconds += frames * CorePlayerFrameQueue::frame_queue_peek(&is->sample_frames)->duration;
    const AVStream* stream = is->audio_avstream;
    if (stream)
        seconds += is->audioq.duration * av_q2d(stream->time_base);
    return seconds;
}

void CorePlayerAudioPlayIO::audio_callback(VideoState* is, unsigned char* stream, int len)
{
    audio_callback_time = av_gettime_relative();
    if (soundMustWait(is, audio_callback_time)) {
        // Nothing is taken from the queue and the clock stays unset: the
        // sound starts from its beginning, with the picture.
        std::memset(stream, 0, size_t(len));
        return;
    }
    const double now = audio_callback_time / 1000000.0;
    updateLatencyCorrection(is, now);
    const AudioParams& target = is->audio_target_params;
    const int handedOut = len;
    // Whether everything handed out this time came from decoded frames
    // (muted frames count: they advance the clock all the same).
    bool onlyDecoded = true;

    while (len > 0) {
        if (is->audio_buf_index >= int(is->audio_buf_size)) {
            const int size = audio_decode_frame(is);
            if (size < 0) {
                is->audio_buf = nullptr;
                const int frameBytes = qMax(1, target.frame_bytes);
                is->audio_buf_size = unsigned(kSilentBlockBytes / frameBytes * frameBytes);
            } else {
                is->audio_buf_size = unsigned(size);
            }
            is->audio_buf_index = 0;
        }
        const int n = qMin(len, int(is->audio_buf_size) - is->audio_buf_index);
        if (!is->audio_buf)
            onlyDecoded = false;
        if (is->muted || !is->audio_buf)
            std::memset(stream, 0, size_t(n));
        else
            std::memcpy(stream, is->audio_buf + is->audio_buf_index, size_t(n));
        len -= n;
        stream += n;
        is->audio_buf_index += n;
    }
    is->audio_write_size = int(is->audio_buf_size) - is->audio_buf_index;

    if (onlyDecoded && !std::isnan(is->audio_clock) && target.bytes_per_second > 0) {
        // The end of what was handed out is heard after everything queued
        // in front of it: the output's buffer and the sound server's
        // latency, then this pull.
        const qint64 queued = (m_queuedBytes ? m_queuedBytes() + handedOut : 0)
            + 2 * is->audio_device_buf_size + is->audio_write_size;
        const double correction = std::isnan(m_latencyCorrection) ? 0.0 : m_latencyCorrection;
        const double heard = is->audio_clock - double(queued) / target.bytes_per_second - correction;
        CorePlayerClock::set_clock_at(&is->audio_clk,
                                      m_heardLead.update(heard - now, is->audio_clock_serial, now) + now,
                                      is->audio_clock_serial, now);
    } else {
        m_heardLead.reset();
        // Silence (paused, starved or past the end) is not on the medium's
        // timeline: the clock goes on from its last reading instead.
        const double reading = CorePlayerClock::get_clock(&is->audio_clk);
        if (!std::isnan(reading))
            CorePlayerClock::set_clock_at(&is->audio_clk, reading, is->audio_clk.serial, now);
    }
    CorePlayerClock::sync_clock_to_slave(&is->external_clk, &is->audio_clk);
}

void CorePlayerAudioPlayIO::updateLatencyCorrection(const VideoState* is, double now)
{
    // Asked before this pull's bytes are written, when all that was handed
    // out before has reached the server, so both counts cover the same bytes.
    const int bytesPerSecond = is->audio_target_params.bytes_per_second;
    if (!m_serverLatency || !m_queuedBytes || bytesPerSecond <= 0)
        return;
    if (std::isnan(m_lastLatencyQuery)) {
        // The stream only runs from the first pull on.
        m_lastLatencyQuery = now;
        return;
    }
    if (now - m_lastLatencyQuery < kLatencyQuerySeconds)
        return;
    m_lastLatencyQuery = now;
    const double server = m_serverLatency();
    if (std::isnan(server))
        return;
    const double correction = server - double(m_queuedBytes()) / bytesPerSecond;
    if (std::fabs(correction) > kLargestLatencyCorrection)
        return;
    // The server's figure moves with where its device is in its own
    // period: a slow average keeps the clock from following that.
    constexpr double kSmoothing = 0.25;
    m_latencyCorrection = std::isnan(m_latencyCorrection)
        ? correction
        : m_latencyCorrection + kSmoothing * (correction - m_latencyCorrection);
}

double CorePlayerAudioPlayIO::HeardLead::update(double lead, int serial, double now)
{
    // What the output says is still queued is its count at the sound
    // server's last report, which comes once a period or so: between
    // reports it counts samples already heard, and each pull's estimate is
    // late by up to a period, by an amount that depends on where the pulls
    // fall between the reports; that phase differs from run to run and then
    // stays. The sound plays at a steady rate, so the latest of the recent
    // estimates (the one made right after a report) is the truest: the
    // clock keeps the highest lead of the last two windows.
    const bool jump = std::isnan(m_current) || serial != m_serial
        || std::fabs(lead - value()) > kJumpSeconds;
    if (jump) {
        m_serial = serial;
        m_previous = lead;
        m_current = lead;
        m_windowStart = now;
        return lead;
    }
    if (now - m_windowStart > kWindowSeconds) {
        m_previous = m_current;
        m_current = lead;
        m_windowStart = now;
    } else {
        m_current = std::max(m_current, lead);
    }
    return value();
}

int CorePlayerAudioPlayIO::synchronize_audio(VideoState* is, int nb_samples)
{
    if (CorePlayerClock::get_master_sync_type(is) == SyncAudioMaster)
        return nb_samples;

    const double diff =
        CorePlayerClock::get_clock(&is->audio_clk) - CorePlayerClock::get_master_clock(is);
    if (std::isnan(diff) || std::fabs(diff) >= CorePlayerClock::kNoSyncThreshold) {
        // Too far apart to correct gradually: start averaging again.
        is->audio_diff_avg_count = 0;
        is->audio_diff_sum = 0;
        return nb_samples;
    }
    is->audio_diff_sum = diff + is->audio_diff_avg_coef * is->audio_diff_sum;
    if (is->audio_diff_avg_count < kAudioDiffAverageCount) {
        ++is->audio_diff_avg_count;
        return nb_samples;
    }
    const double average = is->audio_diff_sum * (1.0 - is->audio_diff_avg_coef);
    int wanted = nb_samples;
    if (std::fabs(average) >= is->audio_diff_threshold) {
        wanted = nb_samples + int(diff * is->audio_source_params.sample_rate);
        const int least = nb_samples * (100 - kSampleCorrectionPercent) / 100;
        const int most = nb_samples * (100 + kSampleCorrectionPercent) / 100;
        wanted = av_clip(wanted, least, most);
    }
    av_log(nullptr, AV_LOG_TRACE, "diff=%f adiff=%f sample_diff=%d apts=%0.3f %f\n", diff,
           average, wanted - nb_samples, is->audio_clock.load(), is->audio_diff_threshold);
    return wanted;
}

int CorePlayerAudioPlayIO::audio_decode_frame(VideoState* is)
{
    if (is->paused)
        return -1;

    Frame* af = nullptr;
    do {
        af = CorePlayerFrameQueue::frame_queue_peek_readable(&is->sample_frames);
        if (!af)
            return -1;
        CorePlayerFrameQueue::frame_queue_next(&is->sample_frames);
    } while (af->serial != is->audioq.serial);

    AVFrame* frame = af->frame;
    const int channels = frame->ch_layout.nb_channels;
    const int dataSize = av_samples_get_buffer_size(nullptr, channels, frame->nb_samples,
                                                    AVSampleFormat(frame->format), 1);
    int64_t decodedLayout = CorePlayerAudioDecoder::get_valid_channel_layout(
        CorePlayerAudioDecoder::channel_mask(frame->ch_layout), channels);
    if (!decodedLayout) {
        AVChannelLayout fallback{};
        av_channel_layout_default(&fallback, channels);
        decodedLayout = CorePlayerAudioDecoder::channel_mask(fallback);
        av_channel_layout_uninit(&fallback);
    }
    const int wantedSamples = synchronize_audio(is, frame->nb_samples);

    AudioParams& source = is->audio_source_params;
    const AudioParams& target = is->audio_target_params;
    if (frame->format != source.sample_format || decodedLayout != source.channel_layout
        || frame->sample_rate != source.sample_rate
        || (wantedSamples != frame->nb_samples && !is->resampler)) {
        swr_free(&is->resampler);
        AVChannelLayout outLayout{};
        AVChannelLayout inLayout{};
        if (target.channel_layout)
            av_channel_layout_from_mask(&outLayout, uint64_t(target.channel_layout));
        else
            av_channel_layout_default(&outLayout, target.channels);
        if (decodedLayout)
            av_channel_layout_from_mask(&inLayout, uint64_t(decodedLayout));
        else
            av_channel_layout_default(&inLayout, channels);
        int ret = swr_alloc_set_opts2(&is->resampler, &outLayout, AVSampleFormat(target.sample_format),
                                      target.sample_rate, &inLayout, AVSampleFormat(frame->format),
                                      frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        av_channel_layout_uninit(&inLayout);
        if (ret < 0 || swr_init(is->resampler) < 0) {
            av_log(nullptr, AV_LOG_DEBUG,
                   "Cannot create sample rate converter for conversion of %d Hz %s %d channels to "
                   "%d Hz %s %d channels!\n",
                   frame->sample_rate, av_get_sample_fmt_name(AVSampleFormat(frame->format)),
                   channels, target.sample_rate,
                   av_get_sample_fmt_name(AVSampleFormat(target.sample_format)), target.channels);
            swr_free(&is->resampler);
            return -1;
        }
        source.channel_layout = decodedLayout;
        source.channels = channels;
        source.sample_rate = frame->sample_rate;
        source.sample_format = frame->format;
    }

    int blockSize;
    if (is->resampler) {
        const uint8_t** in = const_cast<const uint8_t**>(frame->extended_data);
        const int outCount =
            int(int64_t(wantedSamples) * target.sample_rate / frame->sample_rate + 256);
        const int outSize = av_samples_get_buffer_size(nullptr, target.channels, outCount,
                                                       AVSampleFormat(target.sample_format), 0);
        if (outSize < 0) {
            av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size() failed\n");
            return -1;
        }
        if (wantedSamples != frame->nb_samples) {
            if (swr_set_compensation(
                    is->resampler,
                    (wantedSamples - frame->nb_samples) * target.sample_rate / frame->sample_rate,
                    wantedSamples * target.sample_rate / frame->sample_rate)
                < 0) {
                av_log(nullptr, AV_LOG_ERROR, "swr_set_compensation() failed\n");
                return -1;
            }
        }
        av_fast_malloc(&is->audio_resample_buf, &is->audio_resample_buf_size, size_t(outSize));
        if (!is->audio_resample_buf)
            return AVERROR(ENOMEM);
        uint8_t* out = is->audio_resample_buf;
        const int converted = swr_convert(is->resampler, &out, outCount, in, frame->nb_samples);
        if (converted < 0) {
            av_log(nullptr, AV_LOG_ERROR, "swr_convert() failed\n");
            return -1;
        }
        if (converted == outCount) {
            av_log(nullptr, AV_LOG_WARNING, "audio buffer is probably too small\n");
            if (swr_init(is->resampler) < 0)
                swr_free(&is->resampler);
        }
        is->audio_buf = is->audio_resample_buf;
        blockSize = converted * target.channels
            * av_get_bytes_per_sample(AVSampleFormat(target.sample_format));
    } else {
        is->audio_buf = frame->data[0];
        blockSize = dataSize;
    }

    is->audio_clock = std::isnan(af->pts) ? NAN : af->pts + double(frame->nb_samples) / frame->sample_rate;
    is->audio_clock_serial = af->serial;
    return blockSize;
}

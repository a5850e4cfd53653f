#include "coreplayer_demuxthread.h"

#include "coreplayer_address.h"
#include "coreplayer_decoder.h"
#include "coreplayer_livestart.h"
#include "coreplayer_state.h"
#include "coreplayer_tsan.h"
#include "logging.h"

#include <QDir>

#include <QDebug>
#include <QMutex>

extern "C" {
#include <libavutil/opt.h>
}

#include <climits>
#include <deque>
#include <cstring>
#include <cmath>

using PQ = CorePlayerPacketQueue;

namespace {

// Above this the queues hold enough, whatever their streams.
constexpr int kMaxQueueBytes = 15 * 1024 * 1024;
constexpr int kMinFrames = 25;
constexpr unsigned long kWaitMs = 10;
// A read error that persists this long (and is not the end) ends the
// playback, so a broken input never keeps the reader busy for ever.
constexpr int64_t kReadErrorLimitUs = 3 * 1000000;
// A network read that brings nothing for this long means the input is lost.
constexpr int64_t kReadStallLimitUs = 4 * 1000000;
// How long pictures wait for a key frame after the live queue limit.
constexpr int64_t kKeyFrameWaitUs = 5 * 1000000;

// Network inputs: one that sends nothing for a while counts as gone. Over
// HTTP the library also reconnects by itself after a lost connection of a
// response of known length (a few tries, a few seconds at most). Not for
// responses of unknown length: their normal end looks like a lost
// connection, and they would be read again and again. Returns the keys it
// added (those already set stay).
QStringList addNetworkOptions(const char* url, AVDictionary** options)
{
    const QByteArray scheme = CorePlayerAddress::scheme(url);
    const bool http = scheme == "http" || scheme == "https";
    const bool datagrams = scheme == "udp" || scheme == "rtp";
    if (!http && !datagrams)
        return {};
    static const char* const kHttpOptions[][2] = {
        {"reconnect", "1"},
        {"reconnect_on_network_error", "1"},
        {"reconnect_delay_max", "2"},
    };
    QStringList added;
    auto add = [&](const char* key, const char* value) {
        if (!av_dict_get(*options, key, nullptr, AV_DICT_MATCH_CASE)) {
            av_dict_set(options, key, value, 0);
            added << QLatin1String(key);
        }
    };
    // (UDP reads do not heed the general I/O timeout: they have their own.)
    if (datagrams)
        add("timeout", "3000000");
    else
        add("rw_timeout", "10000000");
    if (http) {
        for (const auto& option : kHttpOptions)
            add(option[0], option[1]);
    }
    return added;
}

// The headers of an address as the HTTP input's options: its own
// "user_agent" and "referer" (so they replace the defaults rather than come
// twice), the others as extra "headers". Returns the keys it added.
QStringList addHeaderOptions(const CorePlayerAddress& address, AVDictionary** options)
{
    QByteArray extra;
    QStringList added;
    for (const auto& [name, value] : address.headers) {
        const QByteArray lower = name.toLower();
        const char* key = lower == "user-agent" ? "user_agent" : lower == "referer" ? "referer" : nullptr;
        if (key) {
            av_dict_set(options, key, value.constData(), 0);
            added << QLatin1String(key);
        } else {
            extra += name + ": " + value + "\r\n";
        }
    }
    if (!extra.isEmpty()) {
        av_dict_set(options, "headers", extra.constData(), 0);
        added << QStringLiteral("headers");
    }
    return added;
}

// A network address (not a local file): its end without a duration means
// the stream was lost.
bool isNetworkAddress(const char* url)
{
    return CorePlayerAddress::isNetwork(url);
}

// A local HLS playlist without its end marker reads as live, and the
// library loads it again up to a thousand times, half a target duration
// apart, waiting for segments. A recorder writing one adds a segment every
// target duration; one that stopped growing (a cut or abandoned recording)
// ends after six loads without news instead of waiting for ever. Returns the
// keys it added (a value already set stays).
QStringList addLocalPlaylistOptions(const char* url, AVDictionary** options)
{
    if (isNetworkAddress(url) || av_dict_get(*options, "m3u8_hold_counters", nullptr, AV_DICT_MATCH_CASE))
        return {};
    av_dict_set(options, "m3u8_hold_counters", "6", 0);
    return {QStringLiteral("m3u8_hold_counters")};
}

// How much of a live input is read to learn its streams. The library's
// default (5 s of an MPEG-TS stream, which has no header and so is always
// read that far) is 5 s of waiting on a live channel that arrives in real
// time. What is read while probing is kept and played, so a short probe
// loses nothing; a picture stream whose size is not known yet (no key frame
// met) takes its size from the first decoded picture.
constexpr int64_t kLiveAnalyzeUs = 300000;
constexpr int64_t kLiveProbeBytes = 2 * 1024 * 1024;

// A stream's parameters as a probe found them, carried from one demuxer of a
// stream to another demuxer of the same stream.
struct StreamParameters {
    AVCodecParameters* codec = nullptr;
    AVRational frameRate{0, 1};
    AVRational averageFrameRate{0, 1};
    AVRational aspect{0, 1};

    StreamParameters() = default;
    StreamParameters(const StreamParameters&) = delete;
    StreamParameters& operator=(const StreamParameters&) = delete;
    ~StreamParameters() { avcodec_parameters_free(&codec); }

    bool take(const AVStream* st)
    {
        codec = avcodec_parameters_alloc();
        if (!codec || avcodec_parameters_copy(codec, st->codecpar) < 0)
            return false;
        frameRate = st->r_frame_rate;
        averageFrameRate = st->avg_frame_rate;
        aspect = st->sample_aspect_ratio;
        return true;
    }
    bool give(AVStream* st) const
    {
        if (!codec || codec->codec_type != st->codecpar->codec_type)
            return true; // not the stream it was taken from: left as it is
        if (avcodec_parameters_copy(st->codecpar, codec) < 0)
            return false;
        st->r_frame_rate = frameRate;
        st->avg_frame_rate = averageFrameRate;
        st->sample_aspect_ratio = aspect;
        return true;
    }
};

// A network input that is being broadcast rather than a file served over
// the network: datagrams, a stream without a known length, a live HLS
// playlist (no duration once opened).
bool isLiveInput(AVFormatContext* ic, const char* url)
{
    if (CorePlayerDemuxThread::is_realtime(ic))
        return true;
    if (!isNetworkAddress(url))
        return false;
    if (!std::strcmp(ic->iformat->name, "hls"))
        return ic->duration == AV_NOPTS_VALUE || ic->duration <= 0;
    return !ic->pb || !(ic->pb->seekable & AVIO_SEEKABLE_NORMAL) || avio_size(ic->pb) <= 0;
}

} // namespace

CorePlayerDemuxThread::CorePlayerDemuxThread(QObject* parent)
    : QThread(parent)
{
    setObjectName(QStringLiteral("CorePlayerDemuxThread"));
}

CorePlayerDemuxThread::~CorePlayerDemuxThread()
{
    close();
}

int CorePlayerDemuxThread::open()
{
    m_running = true;
    start(QThread::InheritPriority);
    // (Running from here on, unless the thread could not be made.)
    return isRunning() || isFinished() ? 0 : -1;
}

void CorePlayerDemuxThread::close()
{
    m_running = false;
    {
        // A recording asked for belongs to the medium being closed.
        QMutexLocker locker(&m_recordMutex);
        m_recordRequest = RecordRequest::None;
        m_recordRequested = false;
    }
    if (m_state && m_state->video_state)
        m_state->video_state->abort_request = 1;
    qCDebug(lcEngine) << Q_FUNC_INFO << "stopping demuxer ...";
    // A blocking read ends through the interrupt callback, and the thread
    // asks nothing of the caller's: no events are served while it ends.
    wait();
    CorePlayerTsanAfter(this);
    qCDebug(lcEngine) << Q_FUNC_INFO << "stopping demuxer done.";
}

int CorePlayerDemuxThread::avFormatCtxInterruptCallback(void* opaque)
{
    const auto* is = static_cast<VideoState*>(opaque);
    if (is->abort_request)
        return 1;
    const int64_t deadline = is->read_deadline;
    return deadline && av_gettime_relative() > deadline;
}

int CorePlayerDemuxThread::is_realtime(AVFormatContext* s)
{
    const char* name = s->iformat->name;
    if (!std::strcmp(name, "rtp") || !std::strcmp(name, "rtsp") || !std::strcmp(name, "sdp"))
        return 1;
    if (s->pb && s->url && (!std::strncmp(s->url, "rtp:", 4) || !std::strncmp(s->url, "udp:", 4)))
        return 1;
    return 0;
}

int CorePlayerDemuxThread::stream_has_enough_packets(AVStream* st, int stream_id, PacketQueue* queue)
{
    return stream_id < 0 || queue->abort_request
        || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
        || (queue->packet_count > kMinFrames
            && (!queue->duration || av_q2d(st->time_base) * queue->duration > 1.0));
}

void CorePlayerDemuxThread::step_to_next_frame(VideoState* is)
{
    CorePlayerState::step_to_next_frame(is);
}

void CorePlayerDemuxThread::queue_end_of_stream(VideoState* is)
{
    if (is->video_stream >= 0)
        PQ::packet_queue_put_nullpacket(&is->videoq, is->video_stream);
    if (is->audio_stream >= 0)
        PQ::packet_queue_put_nullpacket(&is->audioq, is->audio_stream);
    if (is->subtitle_stream >= 0)
        PQ::packet_queue_put_nullpacket(&is->subtitleq, is->subtitle_stream);
}

int CorePlayerDemuxThread::check_stream_specifier(AVFormatContext* s, AVStream* st, const char* specifier)
{
    const int ret = avformat_match_stream_specifier(s, st, specifier);
    if (ret < 0)
        av_log(s, AV_LOG_ERROR, "Invalid stream specifier: %s.\n", specifier);
    return ret;
}

AVDictionary* CorePlayerDemuxThread::filter_codec_opts(AVDictionary* opts, AVCodecID codec_id,
                                                       AVFormatContext* s, AVStream* st,
                                                       const AVCodec* codec)
{
    AVDictionary* filtered = nullptr;
    const AVClass* contextClass = avcodec_get_class();
    const int flags = AV_OPT_FLAG_DECODING_PARAM;
    if (!codec)
        codec = avcodec_find_decoder(codec_id);

    char prefix = 0;
    int typeFlag = 0;
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        prefix = 'v';
        typeFlag = AV_OPT_FLAG_VIDEO_PARAM;
        break;
    case AVMEDIA_TYPE_AUDIO:
        prefix = 'a';
        typeFlag = AV_OPT_FLAG_AUDIO_PARAM;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        prefix = 's';
        typeFlag = AV_OPT_FLAG_SUBTITLE_PARAM;
        break;
    default:
        break;
    }

    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(opts, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        QByteArray key = entry->key;
        // "key:specifier" applies to the streams the specifier matches.
        const int colon = key.indexOf(':');
        if (colon >= 0) {
            switch (check_stream_specifier(s, st, key.constData() + colon + 1)) {
            case 1:
                key.truncate(colon);
                break;
            case 0:
                continue;
            default:
                break; // invalid: looked up with the specifier attached
            }
        }
        const bool known = av_opt_find(&contextClass, key.constData(), nullptr, flags | typeFlag,
                                       AV_OPT_SEARCH_FAKE_OBJ)
            || (codec && codec->priv_class
                && av_opt_find(const_cast<const AVClass**>(&codec->priv_class), key.constData(),
                               nullptr, flags | typeFlag, AV_OPT_SEARCH_FAKE_OBJ));
        if (!codec || known) {
            av_dict_set(&filtered, key.constData(), entry->value, 0);
        } else if (prefix && key.startsWith(prefix)
                   && av_opt_find(&contextClass, key.constData() + 1, nullptr, flags | typeFlag,
                                  AV_OPT_SEARCH_FAKE_OBJ)) {
            av_dict_set(&filtered, key.constData() + 1, entry->value, 0);
        }
    }
    return filtered;
}

AVDictionary** CorePlayerDemuxThread::setup_find_stream_info_opts(AVFormatContext* s,
                                                                   AVDictionary* codec_opts)
{
    if (!s->nb_streams)
        return nullptr;
    auto** opts = static_cast<AVDictionary**>(av_calloc(s->nb_streams, sizeof(AVDictionary*)));
    if (!opts) {
        av_log(nullptr, AV_LOG_ERROR, "Could not alloc memory for stream options.\n");
        return nullptr;
    }
    for (unsigned i = 0; i < s->nb_streams; ++i)
        opts[i] = filter_codec_opts(codec_opts, s->streams[i]->codecpar->codec_id, s,
                                    s->streams[i], nullptr);
    return opts;
}

void CorePlayerDemuxThread::run()
{
    // m_running was set by open(): a close() that came first must hold.
    qCDebug(lcEngine) << Q_FUNC_INFO << "started.";
    VideoState* is = m_state->video_state;
    CorePlayerOptions& options = m_state->options();
    int st_index[AVMEDIA_TYPE_NB];
    std::fill(std::begin(st_index), std::end(st_index), -1);
    is->video_stream = is->audio_stream = is->subtitle_stream = -1;
    is->last_video_stream = is->last_audio_stream = is->last_subtitle_stream = -1;
    is->eof_reached = 0;
    {
        // The previous playback's buffer: its demuxer is closed by now.
        QMutexLocker locker(&m_timeshiftMutex);
        m_timeshift.reset();
    }
    m_timeshifted = false;
    m_timeshiftTarget = NAN;

    int ret = 0;
    QString failure;
    AVFormatContext* ic = avformat_alloc_context();
    bool stored = false;
    if (!ic) {
        av_log(nullptr, AV_LOG_FATAL, "Could not allocate context.\n");
        ret = AVERROR(ENOMEM);
        failure = avErrorText(ret);
    } else {
        ic->interrupt_callback.callback = avFormatCtxInterruptCallback;
        ic->interrupt_callback.opaque = is;
        bool scanAllPmtsAdded = false;
        if (!av_dict_get(options.format_opts, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE)) {
            av_dict_set(&options.format_opts, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
            scanAllPmtsAdded = true;
        }
        const QStringList networkOptions = addNetworkOptions(is->filename, &options.format_opts)
            + addLocalPlaylistOptions(is->filename, &options.format_opts);
        // "url|Name=value&…": the headers go with the request, not in it.
        const CorePlayerAddress address = CorePlayerAddress::parse(is->filename);
        const QStringList headerOptions = addHeaderOptions(address, &options.format_opts);
        const bool probeChosen = av_dict_get(options.format_opts, "analyzeduration", nullptr, 0)
            || av_dict_get(options.format_opts, "probesize", nullptr, 0);
        ret = avformat_open_input(&ic, address.url.constData(), is->input_format, &options.format_opts);
        if (ret < 0) {
            qCDebug(lcEngine) << Q_FUNC_INFO << "failed to open: " << CorePlayerAddress::masked(QString::fromUtf8(is->filename)) << ",err=" << ret;
            failure = avErrorText(ret);
        } else {
            is->live = isLiveInput(ic, address.url.constData());
            if (is->live && !probeChosen) {
                ic->max_analyze_duration = kLiveAnalyzeUs;
                ic->probesize = kLiveProbeBytes;
            }
            if (scanAllPmtsAdded)
                av_dict_set(&options.format_opts, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
            // Ours, not the user's: an input that does not take them is fine.
            for (const QString& key : networkOptions + headerOptions)
                av_dict_set(&options.format_opts, key.toLatin1().constData(), nullptr, AV_DICT_MATCH_CASE);
            if (const AVDictionaryEntry* left =
                    av_dict_get(options.format_opts, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
                av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", left->key);
                ret = AVERROR_OPTION_NOT_FOUND;
                failure = avErrorText(ret);
            }
        }
    }

    if (failure.isEmpty()) {
        is->format_context = ic;
        stored = true;
        if (options.genpts)
            ic->flags |= AVFMT_FLAG_GENPTS;
        av_format_inject_global_side_data(ic);

        if (options.find_stream_info) {
            AVDictionary** opts = setup_find_stream_info_opts(ic, options.codec_opts);
            const unsigned streams = ic->nb_streams;
            const int probed = avformat_find_stream_info(ic, opts);
            for (unsigned i = 0; opts && i < streams; ++i)
                av_dict_free(&opts[i]);
            av_freep(&opts);
            if (probed < 0) {
                av_log(nullptr, AV_LOG_WARNING, "%s: could not find codec parameters\n",
                       is->filename);
                ret = -1;
                failure = avErrorText(probed);
            }
        }
    }

    if (failure.isEmpty() && is->live && options.timeshift_seconds > 0) {
        QString unreadable;
        if (AVFormatContext* buffered = openTimeshift(is, ic, &unreadable)) {
            ic = buffered;
            is->format_context = ic;
        } else if (!unreadable.isEmpty()) {
            // The live input went with the buffer.
            ic = nullptr;
            is->format_context = nullptr;
            ret = -1;
            failure = unreadable;
        }
    }

    if (failure.isEmpty()) {
        // What probing met (a short read of a playlist, say) is not an
        // error of the playback.
        if (ic->pb) {
            ic->pb->eof_reached = 0;
            ic->pb->error = 0;
        }
        if (options.seek_by_bytes < 0)
            options.seek_by_bytes = (ic->iformat->flags & AVFMT_TS_DISCONT)
                && std::strcmp("ogg", ic->iformat->name) != 0;
        is->max_frame_duration = (ic->iformat->flags & AVFMT_TS_DISCONT) ? 10.0 : 3600.0;

        if (options.start_time != AV_NOPTS_VALUE) {
            // From the input's own start, as every seek; exact, as a seek
            // to a position is: the read loop makes it before the first
            // packet is queued.
            int64_t timestamp = options.start_time;
            if (ic->start_time != AV_NOPTS_VALUE)
                timestamp += ic->start_time;
            CorePlayerState::stream_seek(is, timestamp, 0, 0);
        }
        is->realtime = is_realtime(ic);
        // (The library prints the name it is given: never a login.)
        av_dump_format(ic, 0, CorePlayerAddress::masked(QString::fromUtf8(is->filename)).toUtf8().constData(), 0);

        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            AVStream* st = ic->streams[i];
            const AVMediaType type = st->codecpar->codec_type;
            st->discard = AVDISCARD_ALL;
            if (type >= 0 && options.wanted_stream_spec[type] && st_index[type] == -1
                && check_stream_specifier(ic, st, options.wanted_stream_spec[type]) > 0)
                st_index[type] = int(i);
        }
        for (int type = 0; type < AVMEDIA_TYPE_NB; ++type) {
            if (options.wanted_stream_spec[type] && st_index[type] == -1) {
                av_log(nullptr, AV_LOG_ERROR, "Stream specifier %s does not match any %s stream\n",
                       options.wanted_stream_spec[type],
                       av_get_media_type_string(AVMediaType(type)));
                st_index[type] = INT_MAX;
            }
        }
        if (!options.video_disable)
            st_index[AVMEDIA_TYPE_VIDEO] = av_find_best_stream(
                ic, AVMEDIA_TYPE_VIDEO, st_index[AVMEDIA_TYPE_VIDEO], -1, nullptr, 0);
        if (!options.audio_disable)
            st_index[AVMEDIA_TYPE_AUDIO] =
                av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, st_index[AVMEDIA_TYPE_AUDIO],
                                    st_index[AVMEDIA_TYPE_VIDEO], nullptr, 0);
        if (!options.video_disable && !options.subtitle_disable)
            st_index[AVMEDIA_TYPE_SUBTITLE] = av_find_best_stream(
                ic, AVMEDIA_TYPE_SUBTITLE, st_index[AVMEDIA_TYPE_SUBTITLE],
                st_index[AVMEDIA_TYPE_AUDIO] >= 0 ? st_index[AVMEDIA_TYPE_AUDIO]
                                                  : st_index[AVMEDIA_TYPE_VIDEO],
                nullptr, 0);

        is->show_mode = options.show_mode;
        is->expect_picture = st_index[AVMEDIA_TYPE_VIDEO] >= 0 && !options.display_disable;
        if (st_index[AVMEDIA_TYPE_AUDIO] >= 0)
            m_state->stream_component_open(is, st_index[AVMEDIA_TYPE_AUDIO]);
        int videoOpened = -1;
        if (st_index[AVMEDIA_TYPE_VIDEO] >= 0)
            videoOpened = m_state->stream_component_open(is, st_index[AVMEDIA_TYPE_VIDEO]);
        if (videoOpened < 0)
            is->expect_picture = 0;
        if (is->show_mode == ShowModeNone)
            is->show_mode = videoOpened >= 0 ? ShowModeVideo : ShowModeSpectrum;
        if (st_index[AVMEDIA_TYPE_SUBTITLE] >= 0)
            m_state->stream_component_open(is, st_index[AVMEDIA_TYPE_SUBTITLE]);

        if (is->video_stream < 0 && is->audio_stream < 0) {
            av_log(nullptr, AV_LOG_FATAL, "Failed to open file '%s' or configure filtergraph\n",
                   is->filename);
            ret = -1;
            failure = QStringLiteral("no playable audio or video stream");
        }
    }

    if (failure.isEmpty()) {
        if (options.infinite_buffer < 0 && is->realtime)
            options.infinite_buffer = 1;
        CorePlayerState::publish_stream_info(is);
        Q_EMIT opened(QString::fromUtf8(is->filename));
        m_lost = false;
        ret = readLoop(is, ic);
        QString lostBecause = tr("The stream ended");
        if (m_timeshifted) {
            // The receiver ends first: it may be writing the recording.
            const CorePlayerTimeshift::Span span = m_timeshift->span();
            if (span.lost && !span.error.isEmpty())
                lostBecause = span.error;
            m_timeshift->stop();
        }
        if (m_recorder.active()) {
            if (m_lost)
                endRecording(tr("The stream ended"));
            else if (ret < 0 && ret != AVERROR_EOF && !is->abort_request && m_running)
                endRecording(avErrorText(ret));
            else
                endRecording(QString());
        }
        if (m_lost) {
            // Played out, but the stream was lost rather than ended.
            Q_EMIT playFailed(QString::fromUtf8(is->filename), lostBecause);
            ret = 0;
        } else if (ret < 0 && ret != AVERROR_EOF && !is->abort_request && m_running) {
            // The input failed while playing: said out loud, so the picture
            // does not just freeze.
            qCDebug(lcEngine) << Q_FUNC_INFO << "read failed:" << avErrorText(ret);
            Q_EMIT playFailed(QString::fromUtf8(is->filename), avErrorText(ret));
        }
    } else if (!is->abort_request && m_running) {
        // Said out loud, so the player does not wait for sound that never
        // comes. An open cut short by a close did not fail: its report
        // would arrive after the same address was opened again and count
        // against that open.
        Q_EMIT openFailed(QString::fromUtf8(is->filename), failure);
    }

    if (ic && !stored)
        avformat_close_input(&ic);
    if (ret == AVERROR_EOF) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "playing finished";
        Q_EMIT playFinished(QString::fromUtf8(is->filename));
    }
    qCDebug(lcEngine) << Q_FUNC_INFO << "thread exited.";
    CorePlayerTsanBefore(this);
}

int CorePlayerDemuxThread::readLoop(VideoState* is, AVFormatContext* ic)
{
    CorePlayerOptions& options = m_state->options();
    QMutex waitMutex;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return AVERROR(ENOMEM);
    auto waitForWork = [&] {
        waitMutex.lock();
        is->continue_read.wait(&waitMutex, kWaitMs);
        waitMutex.unlock();
    };
    int64_t failingSince = AV_NOPTS_VALUE;
    // After the live queue limit dropped the queued packets: no picture is
    // queued until one can start again, at a key frame (for a few seconds
    // at most: some streams flag none).
    int64_t waitForKeyFrameUntil = AV_NOPTS_VALUE;
    // A live network input has no duration: its end means it was lost.
    // (Through the timeshift buffer, which only ends when its input did.)
    const bool lostAtEnd = m_timeshifted || (ic->duration <= 0 && isNetworkAddress(is->filename));
    // A live input starts at its first key frame, the sound with it.
    CorePlayerLiveStart liveStart;
    if (is->live && is->video_stream >= 0 && is->video_avstream) {
        liveStart.begin(is->video_stream, is->video_avstream.load()->time_base, is->audio_stream,
                        is->audio_avstream ? is->audio_avstream.load()->time_base : AVRational{1, 1},
                        av_gettime_relative(), kKeyFrameWaitUs);
    }
    std::deque<AVPacket*> released;
    // A network read that brings nothing for long ends the playback. Not
    // for HLS, which waits inside a read for the next segment to appear.
    // Through the timeshift buffer the receiver watches the input, and a
    // read waits at the live edge by design.
    const bool watchStalls =
        !m_timeshifted && isNetworkAddress(is->filename) && std::strcmp(ic->iformat->name, "hls") != 0;
    int64_t nextHeadCheck = 0;

    int result = 0;
    while (!is->abort_request && m_running) {
        if (is->paused != is->last_paused) {
            is->last_paused = is->paused;
            if (is->paused)
                is->read_pause_result = av_read_pause(ic);
            else
                av_read_play(ic);
        }
        m_state->perform_stream_changes(is);
        // (Through the timeshift buffer its receiver records.)
        if (m_recordRequested && !m_timeshifted)
            takeRecordingRequest(is, ic);
        // A live input being recorded is read on while nothing is played
        // (paused): the queues then drop their oldest, as for datagrams.
        // The timeshift buffer keeps it on disk instead.
        const bool readOn =
            !m_timeshifted && (options.infinite_buffer > 0 || (is->live && m_recorder.active()));
        if (m_timeshifted && !is->seek_request && av_gettime_relative() >= nextHeadCheck) {
            nextHeadCheck = av_gettime_relative() + 200000;
            // The part on screen was dropped from the buffer: on from the
            // oldest part held, and the viewer is told.
            const CorePlayerTimeshift::Span span = m_timeshift->span();
            // (No clock yet: nothing was shown since the start or the last
            // seek, which went where it says.)
            double shown = CorePlayerClock::get_master_clock(is);
            if (std::isnan(shown))
                shown = m_timeshiftTarget;
            if (!std::isnan(shown) && span.start > shown + 0.5) {
                qCDebug(lcEngine) << Q_FUNC_INFO << "timeshift: the part shown was dropped, on to" << span.start;
                CorePlayerState::stream_seek(is, int64_t(span.start * AV_TIME_BASE), 0, 0);
                Q_EMIT timeshiftMoved(span.start - shown);
            }
        }
        if (is->paused
            && (!std::strcmp(ic->iformat->name, "rtsp")
                || (ic->pb && !std::strncmp(is->filename, "mmsh:", 5)))) {
            failingSince = AV_NOPTS_VALUE;
            QThread::msleep(kWaitMs);
            continue;
        }

        if (is->seek_request) {
            performSeek(is, ic);
            failingSince = AV_NOPTS_VALUE;
            waitForKeyFrameUntil = AV_NOPTS_VALUE;
            liveStart.reset();
        }

        if (is->attachments_request) {
            if (is->video_avstream && (is->video_avstream.load()->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                AVPacket* copy = av_packet_alloc();
                if (copy && av_packet_ref(copy, &is->video_avstream.load()->attached_pic) >= 0)
                    PQ::packet_queue_put(&is->videoq, copy);
                av_packet_free(&copy);
                PQ::packet_queue_put_nullpacket(&is->videoq, is->video_stream);
            }
            is->attachments_request = 0;
        }

        if (!readOn
            && (queuedBytes(is) > kMaxQueueBytes
                || (stream_has_enough_packets(is->audio_avstream, is->audio_stream, &is->audioq)
                    && stream_has_enough_packets(is->video_avstream, is->video_stream, &is->videoq)
                    && stream_has_enough_packets(is->subtitle_avstream, is->subtitle_stream,
                                                 &is->subtitleq)))) {
            failingSince = AV_NOPTS_VALUE;
            waitForWork();
            continue;
        }

        if (!is->paused && streamsHavePlayedOut(is)) {
            qCDebug(lcEngine) << Q_FUNC_INFO << "EOF: audioq.serial=" << is->audioq.serial
                     << ",videoq.serial=" << is->videoq.serial;
            if (lostAtEnd) {
                result = AVERROR_EOF;
                m_lost = true;
                break;
            }
            if (options.loop == 1) {
                if (options.autoexit) {
                    waitForQueuedSound(is);
                    // Stopped while the tail was playing: not an end.
                    if (is->abort_request || !m_running)
                        break;
                    result = AVERROR_EOF;
                    break;
                }
            } else {
                if (options.loop > 1)
                    --options.loop;
                qCDebug(lcEngine) << Q_FUNC_INFO << "loop playing, loop=" << options.loop;
                CorePlayerState::stream_seek(is, 0, 0, 0);
            }
        }

        if (watchStalls)
            is->read_deadline = av_gettime_relative() + kReadStallLimitUs;
        const int ret = av_read_frame(ic, pkt);
        const bool stalled = is->read_deadline && av_gettime_relative() > is->read_deadline;
        is->read_deadline = 0;
        if (ret == AVERROR_EXIT && m_timeshifted && !is->abort_request && m_running) {
            // A wait at the buffer's live edge gave way to a seek.
            ic->pb->error = 0;
            ic->pb->eof_reached = 0;
            continue;
        }
        if (ret < 0 && stalled) {
            // Nothing came for so long (a server gone while the library
            // kept trying to connect again): the input is lost.
            result = AVERROR(ETIMEDOUT);
            break;
        }
        if (ret < 0) {
            const bool atEnd = ret == AVERROR_EOF || avio_feof(ic->pb);
            if (atEnd && m_keyFrameSearch.active()) {
                // The input ended before the search did: what was read plays.
                m_keyFrameSearch.release(released);
                queueReleased(is, ic, released);
            }
            if (atEnd && !is->eof_reached) {
                queue_end_of_stream(is);
                is->eof_reached = 1;
            }
            if (ic->pb && ic->pb->error) {
                result = ic->pb->error;
                break;
            }
            if (!atEnd && ret != AVERROR(EAGAIN)) {
                const int64_t now = av_gettime_relative();
                if (failingSince == AV_NOPTS_VALUE)
                    failingSince = now;
                if (now - failingSince > kReadErrorLimitUs) {
                    result = ret;
                    break;
                }
            }
            waitForWork();
            continue;
        }
        failingSince = AV_NOPTS_VALUE;
        is->eof_reached = 0;
        if (!m_timeshifted && m_recorder.active())
            recordPacket(pkt, ic);

        if (readOn && queuedBytes(is) + pkt->size > options.live_queue_limit) {
            // A live input keeps coming while nothing takes it (paused, or
            // decoding too slowly): drop what is queued rather than grow.
            qCDebug(lcEngine) << Q_FUNC_INFO << "live queue limit reached, dropping" << queuedBytes(is)
                     << "bytes";
            for (PacketQueue* queue : {&is->audioq, &is->subtitleq, &is->videoq})
                if (!queue->abort_request)
                    PQ::packet_queue_restart(queue);
            if (is->video_stream >= 0)
                waitForKeyFrameUntil = av_gettime_relative() + kKeyFrameWaitUs;
        }
        if (waitForKeyFrameUntil != AV_NOPTS_VALUE && pkt->stream_index == is->video_stream) {
            if (!(pkt->flags & AV_PKT_FLAG_KEY) && av_gettime_relative() < waitForKeyFrameUntil) {
                av_packet_unref(pkt);
                continue;
            }
            waitForKeyFrameUntil = AV_NOPTS_VALUE;
        }

        if (m_keyFrameSearch.active()) {
            switch (m_keyFrameSearch.push(pkt, released)) {
            case CorePlayerKeyFrameSearch::Outcome::Holding:
                break;
            case CorePlayerKeyFrameSearch::Outcome::Found:
                queueReleased(is, ic, released);
                break;
            case CorePlayerKeyFrameSearch::Outcome::SeekBack:
                // Nothing was queued since the seek: the queues stay as the
                // seek left them.
                if (avformat_seek_file(ic, -1, INT64_MIN, m_keyFrameSearch.seekTo(), m_keyFrameSearch.seekTo(), 0)
                    < 0)
                    m_keyFrameSearch.reset();
                break;
            }
            continue;
        }

        if (liveStart.active()) {
            AVPacket* held = av_packet_alloc();
            if (!held) {
                av_packet_unref(pkt);
                continue;
            }
            av_packet_move_ref(held, pkt);
            liveStart.push(held, av_gettime_relative(), released);
            queueReleased(is, ic, released);
            if (!liveStart.active())
                qCDebug(lcEngine) << Q_FUNC_INFO << "live start: pictures dropped before the key frame"
                         << liveStart.droppedPictures() << ", sound" << liveStart.droppedSound();
            continue;
        }
        queuePacket(is, ic, pkt);
    }
    av_packet_free(&pkt);
    return result;
}

void CorePlayerDemuxThread::queueReleased(VideoState* is, AVFormatContext* ic, std::deque<AVPacket*>& released)
{
    while (!released.empty()) {
        AVPacket* packet = released.front();
        released.pop_front();
        queuePacket(is, ic, packet);
        av_packet_free(&packet);
    }
}

void CorePlayerDemuxThread::queuePacket(VideoState* is, AVFormatContext* ic, AVPacket* pkt)
{
    const CorePlayerOptions& options = m_state->options();
    const AVStream* st = ic->streams[pkt->stream_index];
    const int64_t streamStart = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    const int64_t pktTs = pkt->pts == AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    const bool inRange = options.duration == AV_NOPTS_VALUE
        || double(pktTs - streamStart) * av_q2d(st->time_base)
                - double(options.start_time != AV_NOPTS_VALUE ? options.start_time : 0) / 1000000
            <= double(options.duration) / 1000000;
    if (pkt->stream_index == is->audio_stream && inRange) {
        PQ::packet_queue_put(&is->audioq, pkt);
    } else if (pkt->stream_index == is->video_stream && inRange && is->video_avstream
               && !(is->video_avstream.load()->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        PQ::packet_queue_put(&is->videoq, pkt);
    } else if (pkt->stream_index == is->subtitle_stream && inRange) {
        PQ::packet_queue_put(&is->subtitleq, pkt);
    } else {
        av_packet_unref(pkt);
    }
}

int64_t CorePlayerDemuxThread::queuedBytes(const VideoState* is)
{
    return int64_t(is->audioq.byte_size) + is->videoq.byte_size + is->subtitleq.byte_size;
}

void CorePlayerDemuxThread::performSeek(VideoState* is, AVFormatContext* ic)
{
    int64_t target;
    int64_t relative;
    int flags;
    {
        // Taken, so a request made while this one runs is not lost.
        QMutexLocker locker(&is->seek_mutex);
        target = is->seek_target;
        relative = is->seek_relative;
        flags = is->seek_flags;
        is->seek_request = 0;
    }
    if (m_timeshifted && !(flags & AVSEEK_FLAG_BYTE)) {
        performTimeshiftSeek(is, ic, target);
        return;
    }
    // A jump by some seconds may land on the key frame nearest to its
    // target; a seek to a position (a resumed position, a chapter, a stream
    // change) goes to the key frame before it, and the decoders drop what
    // comes before the target itself.
    // (Not on a live input: its timeline need not go on across the seek.)
    const bool exact = relative == 0 && !(flags & AVSEEK_FLAG_BYTE) && !is->realtime && ic->duration > 0;
    const int64_t minTs = relative > 0 ? target - relative + 2 : INT64_MIN;
    const int64_t maxTs = exact ? target : relative < 0 ? target - relative - 2 : INT64_MAX;
    // No key frame inside the window (a jump past the last one): the
    // nearest one anywhere, rather than a reader left wherever the failed
    // search stopped (often the end of the file).
    int sought = avformat_seek_file(ic, -1, minTs, target, maxTs, flags);
    if (sought < 0 && (minTs != INT64_MIN || maxTs != INT64_MAX))
        sought = avformat_seek_file(ic, -1, INT64_MIN, target, INT64_MAX, flags);
    m_keyFrameSearch.reset();
    if (sought < 0) {
        av_log(nullptr, AV_LOG_ERROR, "%s: error while seeking\n", ic->url);
    } else {
        const AVStream* video = is->video_avstream;
        if (exact && video && !(video->disposition & AV_DISPOSITION_ATTACHED_PIC))
            m_keyFrameSearch.begin(is->video_stream, video->time_base, target,
                                   ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0);
        const double start = exact ? target / double(AV_TIME_BASE) : NAN;
        for (auto [index, queue] : {std::pair{int(is->audio_stream), &is->audioq},
                                    std::pair{int(is->subtitle_stream), &is->subtitleq},
                                    std::pair{int(is->video_stream), &is->videoq}}) {
            if (index >= 0)
                PQ::packet_queue_restart(queue, start);
        }
        if (flags & AVSEEK_FLAG_BYTE)
            CorePlayerClock::set_clock(&is->external_clk, NAN, 0);
        else
            CorePlayerClock::set_clock(&is->external_clk, target / double(AV_TIME_BASE), 0);
    }
    is->attachments_request = 1;
    is->eof_reached = 0;
    if (is->paused)
        step_to_next_frame(is);
}

bool CorePlayerDemuxThread::streamsHavePlayedOut(VideoState* is)
{
    // Stream switches happen in this thread, so no stream is missing for
    // a moment here.
    return (!is->audio_avstream
            || (is->audio_dec.finished_serial == is->audioq.serial
                && CorePlayerFrameQueue::frame_queue_nb_remaining(&is->sample_frames) == 0))
        && (!is->video_avstream
            || (is->video_dec.finished_serial == is->videoq.serial
                && CorePlayerFrameQueue::frame_queue_nb_remaining(&is->picture_frames) == 0));
}

void CorePlayerDemuxThread::waitForQueuedSound(VideoState* is)
{
    // The last samples were taken from the queue but are still on their way
    // to the loudspeaker: the audio clock reaches the end once they are heard.
    if (!is->audio_avstream || std::isnan(is->audio_clock))
        return;
    const double end = is->audio_clock;
    const int64_t deadline = av_gettime_relative() + kDrainLimitMs * 1000;
    while (!is->abort_request && m_running && av_gettime_relative() < deadline) {
        const double heard = CorePlayerClock::get_clock(&is->audio_clk);
        if (std::isnan(heard) || heard >= end - 0.005)
            break;
        QThread::msleep(5);
    }
}

void CorePlayerDemuxThread::startRecording(const QString& folder, const QString& baseName)
{
    QMutexLocker locker(&m_recordMutex);
    m_recordRequest = RecordRequest::Start;
    m_recordFolder = folder;
    m_recordBaseName = baseName;
    m_recordRequested = true;
}

void CorePlayerDemuxThread::stopRecording()
{
    QMutexLocker locker(&m_recordMutex);
    m_recordRequest = RecordRequest::Stop;
    m_recordRequested = true;
}

void CorePlayerDemuxThread::takeRecordingRequest(VideoState* is, AVFormatContext* ic, bool fromBuffer)
{
    RecordRequest request;
    QString folder;
    QString baseName;
    {
        QMutexLocker locker(&m_recordMutex);
        request = m_recordRequest;
        folder = m_recordFolder;
        baseName = m_recordBaseName;
        m_recordRequest = RecordRequest::None;
        m_recordRequested = false;
    }
    if (request == RecordRequest::Stop) {
        if (m_recorder.active())
            endRecording(QString());
        return;
    }
    if (request != RecordRequest::Start || m_recorder.active())
        return;
    QString error;
    if (!QDir().mkpath(folder)) {
        Q_EMIT recordingFailed(tr("The folder %1 cannot be made").arg(folder));
        return;
    }
    const QString path = CorePlayerRecorder::freePath(folder, baseName, CorePlayerRecorder::suffixFor(ic));
    QVector<int> streams{is->video_stream, is->audio_stream, is->subtitle_stream};
    if (fromBuffer) {
        // The streams played are the buffer's: the same ones of the live
        // input, which the receiver reads.
        auto live = [](const AVStream* st) { return st ? CorePlayerTimeshift::liveIndexForId(st->id) : -1; };
        streams = {live(is->video_avstream), live(is->audio_avstream), live(is->subtitle_avstream)};
    }
    if (!m_recorder.start(path, ic, streams, &error)) {
        qCDebug(lcEngine) << "recording could not start:" << error;
        Q_EMIT recordingFailed(error);
        return;
    }
    m_recordingActive = true;
    Q_EMIT recordingStarted(path);
}

void CorePlayerDemuxThread::recordPacket(const AVPacket* packet, AVFormatContext* ic)
{
    QString error;
    if (!m_recorder.write(packet, ic, &error)) {
        // The file is closed already, with what it holds.
        m_recordingActive = false;
        Q_EMIT recordingStopped(m_recorder.path(), error);
    }
}

void CorePlayerDemuxThread::endRecording(const QString& error)
{
    QString ending;
    const bool closed = m_recorder.stop(&ending);
    m_recordingActive = false;
    Q_EMIT recordingStopped(m_recorder.path(), !error.isEmpty() ? error : closed ? QString() : ending);
}

bool CorePlayerDemuxThread::timeshiftSpan(CorePlayerTimeshift::Span* out) const
{
    QMutexLocker locker(&m_timeshiftMutex);
    if (!m_timeshift)
        return false;
    *out = m_timeshift->span();
    return true;
}

bool CorePlayerDemuxThread::timeshiftNewestKeyFrame(double* at) const
{
    QMutexLocker locker(&m_timeshiftMutex);
    int64_t offset = 0;
    return m_timeshift && m_timeshift->newestKeyFrame(&offset, at);
}

AVFormatContext* CorePlayerDemuxThread::openTimeshift(VideoState* is, AVFormatContext* live, QString* failure)
{
    const CorePlayerOptions& options = m_state->options();
    auto timeshift = std::make_unique<CorePlayerTimeshift>();
    // The receiver reads the live input from now on: it records too, so a
    // recording goes on whatever the viewer does with the buffer.
    timeshift->onPacket = [this, is](const AVPacket* packet, AVFormatContext* input) {
        if (m_recordRequested)
            takeRecordingRequest(is, input, true);
        if (m_recorder.active())
            recordPacket(packet, input);
    };
    timeshift->onLost = [this](const QString& error) {
        if (m_recorder.active())
            endRecording(error);
    };
    timeshift->onDiskFull = [this](double held) { Q_EMIT timeshiftDiskFull(held); };
    CorePlayerTimeshift::Limits limits;
    limits.seconds = options.timeshift_seconds;
    if (options.timeshift_bytes > 0)
        limits.bytes = options.timeshift_bytes;
    limits.folder = options.timeshift_folder;
    // What the live input's probe found, taken while the input is still
    // this thread's: the buffer holds the same streams, so its demuxer is
    // given these instead of probing the buffer again (which would wait for
    // a second analysis' worth of the stream to arrive in real time).
    std::vector<StreamParameters> found(live->nb_streams);
    for (unsigned i = 0; i < live->nb_streams; ++i) {
        if (!found[i].take(live->streams[i])) {
            qCDebug(lcEngine) << Q_FUNC_INFO << "timeshift: no buffer, the live input plays as it comes: no memory";
            return nullptr;
        }
    }
    QString error;
    if (!timeshift->start(live, limits, &error)) {
        qCDebug(lcEngine) << Q_FUNC_INFO << "timeshift: no buffer, the live input plays as it comes:" << error;
        Q_EMIT timeshiftUnavailable(QString::fromUtf8(is->filename), error);
        return nullptr;
    }
    AVIOContext* pb = timeshift->readContext([is] { return is->abort_request || is->seek_request ? 1 : 0; });
    AVFormatContext* buffered = pb ? avformat_alloc_context() : nullptr;
    if (!buffered) {
        *failure = avErrorText(AVERROR(ENOMEM));
        return nullptr;
    }
    buffered->pb = pb;
    buffered->flags |= AVFMT_FLAG_CUSTOM_IO;
    buffered->interrupt_callback.callback = avFormatCtxInterruptCallback;
    buffered->interrupt_callback.opaque = is;
    buffered->probesize = kLiveProbeBytes;
    // Not seekable while the header is read: the demuxer would look for the
    // end of a stream that has none yet.
    pb->seekable = 0;
    // (Returns once the tables written before the first key frame are read.)
    const int ret = avformat_open_input(&buffered, nullptr, av_find_input_format("mpegts"), nullptr);
    if (ret < 0) {
        *failure = avErrorText(ret);
        return nullptr;
    }
    for (unsigned i = 0; i < buffered->nb_streams; ++i) {
        AVStream* st = buffered->streams[i];
        const int index = CorePlayerTimeshift::liveIndexForId(st->id);
        if (index >= 0 && index < int(found.size()) && !found[index].give(st)) {
            avformat_close_input(&buffered);
            *failure = avErrorText(AVERROR(ENOMEM));
            return nullptr;
        }
    }
    pb->seekable = AVIO_SEEKABLE_NORMAL;
    buffered->duration = AV_NOPTS_VALUE;
    // Times count from the buffer's first key frame, where its data starts.
    const CorePlayerTimeshift::Span span = timeshift->span();
    buffered->start_time = int64_t(span.start * AV_TIME_BASE);
    {
        QMutexLocker locker(&m_timeshiftMutex);
        m_timeshift = std::move(timeshift);
    }
    m_timeshifted = true;
    return buffered;
}

void CorePlayerDemuxThread::performTimeshiftSeek(VideoState* is, AVFormatContext* ic, int64_t target)
{
    int64_t offset = 0;
    double keyAt = 0;
    m_keyFrameSearch.reset();
    if (m_timeshift->keyFrameAt(target / double(AV_TIME_BASE), &offset, &keyAt)) {
        const CorePlayerTimeshift::Span span = m_timeshift->span();
        // From the key frame before the target, shown from the target on;
        // never from before the oldest part held or past the newest.
        const double start = std::max(keyAt, std::min(target / double(AV_TIME_BASE), span.live));
        m_timeshiftTarget = start;
        ic->pb->error = 0;
        ic->pb->eof_reached = 0;
        if (avformat_seek_file(ic, -1, offset, offset, offset, AVSEEK_FLAG_BYTE) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "timeshift: error while seeking\n");
        } else {
            qCDebug(lcEngine) << Q_FUNC_INFO << "timeshift: to" << start << "from the key frame of" << keyAt;
            for (auto [index, queue] : {std::pair{int(is->audio_stream), &is->audioq},
                                        std::pair{int(is->subtitle_stream), &is->subtitleq},
                                        std::pair{int(is->video_stream), &is->videoq}}) {
                if (index >= 0)
                    PQ::packet_queue_restart(queue, start);
            }
            CorePlayerClock::set_clock(&is->external_clk, start, 0);
        }
    }
    is->attachments_request = 1;
    is->eof_reached = 0;
    if (is->paused)
        step_to_next_frame(is);
}

/*
 * Gives a playback's options their starting values and frees what they own. reset() goes through
 * release() first, so the dictionaries and filter texts of the last playback are gone before new
 * ones are set.
 */
#include "coreplayer_options.h"

#include <cstring>

int opt_sync(const char* text)
{
    if (text && std::strcmp(text, "video") == 0)
        return SyncVideoMaster;
    if (text && std::strcmp(text, "ext") == 0)
        return SyncExternalClock;
    return SyncAudioMaster;
}

CorePlayerOptions::CorePlayerOptions() = default;

CorePlayerOptions::~CorePlayerOptions()
{
    release();
}

void CorePlayerOptions::release()
{
    // av_dict_free() also nulls the pointer, so release() may run again, as it does when the
    // destructor follows an earlier call.
    av_dict_free(&swr_opts);
    av_dict_free(&sws_dict);
    av_dict_free(&format_opts);
    av_dict_free(&codec_opts);
    av_dict_free(&resample_opts);

    QMutexLocker locker(&vfilters_mutex);
    // Walks all slots, not just the first nb_vfilters; av_freep() accepts null and leaves null
    // behind.
    for (char*& filter : vfilters_list) {
        av_freep(&filter);
    }
    nb_vfilters = 0;
    ++vfilters_generation;
}

void CorePlayerOptions::reset()
{
    release();
    // Has to come after release(), which would free this entry again.
    av_dict_set(&sws_dict, "flags", "bicubic", 0);
    audio_disable = video_disable = 0;
    subtitle_disable = 0;
    wanted_stream_spec[AVMEDIA_TYPE_VIDEO] = nullptr;
    wanted_stream_spec[AVMEDIA_TYPE_AUDIO] = nullptr;
    wanted_stream_spec[AVMEDIA_TYPE_SUBTITLE] = nullptr;
    start_time = AV_NOPTS_VALUE;
    duration = AV_NOPTS_VALUE;
    seek_by_bytes = -1;
    timeshift_seconds = 0;
    timeshift_bytes = 0;
    timeshift_folder.clear();
    display_disable = 0;
    startup_volume = 100;
    fast = 0;
    genpts = 0;
    decoder_reorder_pts = -1;
    lowres = 0;
    av_sync_type = opt_sync("audio");
    // Differs from the member's initial value of 0, as filter_nbthreads does below.
    autoexit = 1;
    loop = 1;
    framedrop = -1;
    infinite_buffer = -1;
    live_queue_limit = kLiveQueueLimit;
    rdftspeed = 0.02;
    autorotate = 1;
    find_stream_info = 1;
    filter_nbthreads = 1;
}

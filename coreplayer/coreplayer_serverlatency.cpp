/*
 * Measures the output latency of this process by asking a PulseAudio server over a private main
 * loop. connect() builds the loop and context and waits until the context is ready; query() then
 * requests the list of playback streams and runs the same loop until onSinkInput has filled a
 * StreamReply. The callbacks run inside runUntil, in the calling thread, so the reply needs no
 * lock. Both waits have a time limit, and a failed connection is remembered in m_unavailable.
 * Built without the library, the same interface refuses to connect and answers NaN.
 */
#include "coreplayer_serverlatency.h"

#include "logging.h"

#include <QDebug>

#include <cmath>
#include <cstdint>
#include <string>

#ifdef ZENTAVO_HAVE_PULSEAUDIO
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <unistd.h>

extern "C" {
#include <libavutil/time.h>
}

namespace {

constexpr int kConnectTimeoutUs = 250000;
constexpr int kQueryTimeoutUs = 15000;

// Runs the loop until done() holds or the time is up.
template <class Done>
bool runUntil(pa_mainloop* loop, Done done, int timeoutUs)
{
    const int64_t end = av_gettime_relative() + timeoutUs;
    while (!done()) {
        const int64_t left = end - av_gettime_relative();
        if (left <= 0)
            return false;
        // The loop takes its timeout in microseconds, so one pass sleeps no longer than the time
        // left. An error in any of the three steps ends the wait just as a timeout does.
        if (pa_mainloop_prepare(loop, int(left)) < 0 || pa_mainloop_poll(loop) < 0
            || pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

struct StreamReply
{
    std::string pid;
    bool done = false;
    // Marks that no stream has matched yet. It is the largest 32-bit value, so onSinkInput tests
    // for it separately: no index could be greater.
    uint32_t index = PA_INVALID_INDEX;
    double latency = NAN;
};

// Called once for each stream and then with eol set, which is negative on an error. Either way the
// wait ends, and the latency stays NaN if no stream matched.
void onSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* data)
{
    auto* reply = static_cast<StreamReply*>(data);
    if (eol) {
        reply->done = true;
        return;
    }
    if (!info || info->corked)
        return;
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (!pid || reply->pid != pid)
        return;
    // A stream being replaced can linger for a moment: the newest counts.
    if (reply->index == PA_INVALID_INDEX || info->index > reply->index) {
        reply->index = info->index;
        // Both parts are in microseconds: 40000 in the stream's buffer and 25000 in the sink give
        // 0.065 s.
        reply->latency = double(info->buffer_usec + info->sink_usec) / 1e6;
    }
}

} // namespace

struct CorePlayerServerLatency::Connection
{
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // The streams of this process carry it in their properties.
    std::string pid = std::to_string(getpid());

    // Also cleans up after a connect() that stopped halfway. The context goes first because it
    // works through the loop's API.
    ~Connection()
    {
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_mainloop_free(loop);
    }
};

// Defined here, where Connection is complete, as the unique_ptr needs to delete it.
CorePlayerServerLatency::CorePlayerServerLatency() = default;
CorePlayerServerLatency::~CorePlayerServerLatency() = default;

bool CorePlayerServerLatency::connect()
{
    if (m_connection)
        return true;
    if (m_unavailable)
        return false;
    // Assumed until the connection is ready, so that each early return below leaves it set and
    // later calls give up at once.
    m_unavailable = true;
    auto connection = std::make_unique<Connection>();
    connection->loop = pa_mainloop_new();
    if (!connection->loop)
        return false;
    connection->context = pa_context_new(pa_mainloop_get_api(connection->loop), "Zentavo latency");
    if (!connection->context
        || pa_context_connect(connection->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    pa_context* context = connection->context;
    const bool settled = runUntil(connection->loop, [context] {
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    }, kConnectTimeoutUs);
    if (!settled || pa_context_get_state(context) != PA_CONTEXT_READY) {
        qCDebug(lcAudio) << "no sound server to ask for the output latency";
        return false;
    }
    m_connection = std::move(connection);
    m_unavailable = false;
    return true;
}

double CorePlayerServerLatency::query()
{
    if (!m_connection)
        return NAN;
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_connection->context))) {
        // The server went away: stop asking.
        m_connection.reset();
        m_unavailable = true;
        return NAN;
    }
    StreamReply reply;
    reply.pid = m_connection->pid;
    pa_operation* operation =
        pa_context_get_sink_input_info_list(m_connection->context, onSinkInput, &reply);
    if (!operation)
        return NAN;
    // After a timeout the connection is kept, so the next query can still succeed.
    const bool answered = runUntil(m_connection->loop, [&reply] { return reply.done; }, kQueryTimeoutUs);
    if (!answered)
        pa_operation_cancel(operation); // the reply must not reach this stack frame later
    pa_operation_unref(operation);
    return answered ? reply.latency : NAN;
}

#else

struct CorePlayerServerLatency::Connection
{
};

CorePlayerServerLatency::CorePlayerServerLatency() = default;
CorePlayerServerLatency::~CorePlayerServerLatency() = default;

bool CorePlayerServerLatency::connect()
{
    m_unavailable = true;
    return false;
}

double CorePlayerServerLatency::query()
{
    return NAN;
}

#endif

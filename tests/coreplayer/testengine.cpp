/*
 * Runs the engine without a display and throws its pictures and subtitles away as they are queued.
 * open() sets up the state, starts a thread that empties the picture and subtitle queues, then
 * starts the demux thread on the same state. close() ends the demux thread first, then the taker,
 * and the state last. The waiting methods poll and process Qt events meanwhile, so they belong on
 * the thread that owns the engine.
 */
#include "testengine.h"

#include "coreplayer_tsan.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using FQ = CorePlayerFrameQueue;

TestEngine::TestEngine()
    : audio(new CorePlayerAudioPlay)
{
    state.audio_play = audio;
    // Direct connections run these lambdas in the emitting thread at the moment of the signal. A
    // queued delivery would count the remaining frames later, when more of them might have been
    // taken.
    connect(&demux, &CorePlayerDemuxThread::playFinished, this, [this](const QString& url) {
        finished << url;
        VideoState* is = state.video_state;
        framesLeftAtFinish = is ? FQ::frame_queue_nb_remaining(&is->sample_frames)
                + FQ::frame_queue_nb_remaining(&is->picture_frames)
                                : -1;
    }, Qt::DirectConnection);
    connect(&demux, &CorePlayerDemuxThread::openFailed, this,
            [this](const QString&, const QString& error) { failures << error; },
            Qt::DirectConnection);
    connect(&demux, &CorePlayerDemuxThread::playFailed, this,
            [this](const QString&, const QString& error) { playFailures << error; },
            Qt::DirectConnection);
}

TestEngine::~TestEngine()
{
    close();
    delete audio;
}

int TestEngine::open(const QString& url, const std::function<void(CorePlayerOptions&)>& beforeStart)
{
    // The lists describe one run and start empty; picturesTaken carries on across opens, so a
    // caller compares it with the value it read before opening.
    finished.clear();
    failures.clear();
    playFailures.clear();
    if (state.open(url.toUtf8().constData()) < 0)
        return -1;
    if (beforeStart)
        beforeStart(state.options());
    demux.setState(&state);
    // Set before the thread starts, as takePictures() returns at once when it finds this false.
    m_taking = true;
    m_pictureTaker = QThread::create([this] {
        takePictures();
        // Pairs, by the same address, with the CorePlayerTsanAfter that close() calls once wait()
        // has returned.
        CorePlayerTsanBefore(this);
    });
    m_pictureTaker->start();
    return demux.open();
}

void TestEngine::close()
{
    if (!state.video_state)
        return;
    demux.close();
    m_taking = false;
    // The taker may wait on a picture queue: aborting the queues releases it.
    CorePlayerPacketQueue::packet_queue_abort(&state.video_state->videoq);
    CorePlayerPacketQueue::packet_queue_abort(&state.video_state->subtitleq);
    CorePlayerFrameQueue::frame_queue_signal(&state.video_state->picture_frames);
    CorePlayerFrameQueue::frame_queue_signal(&state.video_state->subtitle_frames);
    if (m_pictureTaker) {
        m_pictureTaker->wait();
        CorePlayerTsanAfter(this);
        delete m_pictureTaker;
        m_pictureTaker = nullptr;
    }
    // takePictures() keeps the video state pointer for its whole run, so the taker has to be
    // joined before this.
    state.close();
}

void TestEngine::takePictures()
{
    VideoState* is = state.video_state;
    while (m_taking) {
        // Paused, the picture on screen stays: nothing is taken, so the
        // decoders stop once their frame queues are full, as in the player.
        if (is->paused) {
            QThread::msleep(2);
            continue;
        }
        bool took = false;
        // A pass takes at most one frame from each queue, so a backlog of pictures cannot hold up
        // the subtitles.
        for (FrameQueue* f : {&is->picture_frames, &is->subtitle_frames}) {
            if (f->packet_queue->abort_request == 0 && FQ::frame_queue_nb_remaining(f) > 0) {
                FQ::frame_queue_next(f);
                took = true;
                if (f == &is->picture_frames)
                    ++picturesTaken;
                // As the refresh thread does once a picture is on its way
                // to the screen: the sound, which waits for it, may start.
                if (f == &is->picture_frames)
                    is->first_picture_shown = 1;
                // A seek while paused shows one picture, then pauses again.
                if (f == &is->picture_frames && is->step_mode)
                    CorePlayerState::end_step(is);
            }
        }
        if (!took)
            QThread::msleep(2);
    }
}

// Watches the demux thread itself: an entry in finished does not end the wait while that thread
// still runs.
bool TestEngine::waitForFinished(int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (demux.isFinished())
            return true;
        QThread::msleep(5);
    }
    return false;
}

bool TestEngine::changeStreams(StreamChange change, int limitMs, int index)
{
    VideoState* is = state.video_state;
    if (!is)
        return false;
    const int64_t ticket = state.request_stream_change(is, change, index);
    QElapsedTimer timer;
    timer.start();
    // Compared with "less than" because the count may already have passed the ticket: for ticket
    // 5, a count of 5 or 6 ends the wait.
    while (is->changes_done < ticket) {
        // Giving up does not withdraw the request; the change may still be made after false was
        // returned.
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

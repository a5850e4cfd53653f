/*
 * Moves the disk work of a QSaveFile onto a thread of its own. The owner's calls only queue bytes
 * or raise a flag under the mutex and wake that thread; run() drains the queue, then commits or
 * cancels, and ends. Its reports go back as queued calls, so the signals are emitted on the
 * owner's thread. open() has to succeed before anything can be written, and it succeeds once per
 * object.
 */
#include "backgroundsavefile.h"

#include <QByteArray>
#include <QSaveFile>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// What the owner and the writing thread share. The queue and the requests
// are under the mutex; the file is the thread's alone once it runs.
struct BackgroundSaveFile::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QByteArray> pieces;
    bool commitAsked = false;
    bool cancelAsked = false;
    Job before;
    Job after;

    // Atomic, so bytesToWrite() can read it without waiting for the mutex.
    std::atomic<qint64> pending{0};
    std::atomic<bool> failed{false};
    std::unique_ptr<QSaveFile> file;
    std::thread thread;
};

BackgroundSaveFile::BackgroundSaveFile(const QString& path, QObject* parent)
    : QIODevice(parent)
    , m_path(path)
{
}

BackgroundSaveFile::~BackgroundSaveFile()
{
    if (!m_shared)
        return;
    askToCancel();
    // run() works on members of this object, so they have to outlive the thread.
    if (m_shared->thread.joinable())
        m_shared->thread.join();
}

void BackgroundSaveFile::askToCancel()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->cancelAsked = true;
        m_shared->pieces.clear();
    }
    m_shared->wake.notify_one();
}

bool BackgroundSaveFile::open(OpenMode mode)
{
    // m_shared is never reset, so a second open() is refused even after a commit or a cancel.
    if (m_shared || (mode & ReadOnly) || !(mode & WriteOnly))
        return false;
    auto shared = std::make_shared<Shared>();
    shared->file = std::make_unique<QSaveFile>(m_path);
    // Opened on the caller's thread, so that a failure is known before open() returns.
    if (!shared->file->open(WriteOnly)) {
        setErrorString(shared->file->errorString());
        return false;
    }
    // Has to be set before the thread starts, since run() dereferences it at once.
    m_shared = std::move(shared);
    QIODevice::open(WriteOnly | Unbuffered);
    m_shared->thread = std::thread([this] { run(); });
    return true;
}

qint64 BackgroundSaveFile::bytesToWrite() const
{
    return m_shared ? m_shared->pending.load() : 0;
}

qint64 BackgroundSaveFile::writeData(const char* data, qint64 length)
{
    if (!m_shared || m_shared->failed)
        return -1;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->commitAsked || m_shared->cancelAsked)
            return -1;
        // Copies the bytes: the caller may reuse its buffer as soon as write() returns.
        m_shared->pieces.emplace_back(data, int(length));
        // Added under the mutex, so the thread cannot take the piece and subtract its size first.
        m_shared->pending += length;
    }
    m_shared->wake.notify_one();
    return length;
}

void BackgroundSaveFile::commit(Job before, Job after)
{
    // Nothing was opened. The answer is queued all the same, so committed() comes after commit()
    // has returned.
    if (!m_shared) {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT committed(false, errorString()); }, Qt::QueuedConnection);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->commitAsked = true;
        m_shared->before = std::move(before);
        m_shared->after = std::move(after);
    }
    m_shared->wake.notify_one();
    QIODevice::close();
}

void BackgroundSaveFile::cancelWriting()
{
    if (!m_shared)
        return;
    askToCancel();
    QIODevice::close();
}

// The writing thread. It only posts to the owner, whose destructor waits
// for it: nothing is posted to an owner that is gone.
void BackgroundSaveFile::run()
{
    Shared& shared = *m_shared;
    QSaveFile& file = *shared.file;
    QString failure;
    while (true) {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.wake.wait(lock, [&] { return !shared.pieces.empty() || shared.commitAsked || shared.cancelAsked; });
        // Looked at first, so a cancel beats a commit not yet taken up; no committed() follows it.
        if (shared.cancelAsked) {
            shared.pending = 0;
            lock.unlock();
            file.cancelWriting();
            return;
        }
        if (!shared.pieces.empty()) {
            const QByteArray piece = std::move(shared.pieces.front());
            shared.pieces.pop_front();
            lock.unlock();
            // After a failure the remaining pieces are dropped unwritten, but pending still goes
            // down, so a writer that waits for it is not stuck.
            if (!shared.failed && file.write(piece) != piece.size()) {
                failure = file.errorString();
                shared.failed = true;
            }
            shared.pending -= piece.size();
            const qint64 written = piece.size();
            QMetaObject::invokeMethod(
                this, [this, written] { Q_EMIT bytesWritten(written); }, Qt::QueuedConnection);
            continue;
        }
        // Asked to commit, and everything is written.
        const Job before = std::move(shared.before);
        const Job after = std::move(shared.after);
        // From here on a cancel comes too late. The jobs and the sync run without the mutex, so
        // the owner is not held up.
        lock.unlock();
        bool ok = !shared.failed;
        QString error = failure;
        if (ok) {
            if (before)
                before();
            ok = file.commit();
            if (!ok)
                error = file.errorString();
        } else {
            file.cancelWriting();
        }
        if (ok && after)
            after();
        QMetaObject::invokeMethod(
            this, [this, ok, error] { Q_EMIT committed(ok, error); }, Qt::QueuedConnection);
        return;
    }
}

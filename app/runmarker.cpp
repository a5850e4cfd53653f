#include "runmarker.h"

#include "logging.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString runningFolder(const QString& stateFolder)
{
    return stateFolder + QStringLiteral("/running");
}

// Whether the file is held by a running player. A file this process holds
// through another window counts as held too: the lock belongs to the open
// file, not to the process.
bool isHeld(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT; // gone meanwhile: its player ended cleanly
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held) {
        // Taken: the player that left it is gone. Removed while locked, so
        // a second start looking at the same moment finds it gone.
        ::unlink(QFile::encodeName(path).constData());
    }
    ::close(fd);
    return held;
}

} // namespace

RunMarker::RunMarker(const QString& stateFolder)
    : m_stateFolder(stateFolder)
{
}

RunMarker::~RunMarker()
{
    end();
}

bool RunMarker::earlierRunCrashed()
{
    const QString running = runningFolder(m_stateFolder);
    const QString oldMarker = m_stateFolder + QStringLiteral("/normal_shutdown");
    bool crashed = false;
    if (!QFileInfo::exists(running)) {
        // Last run by a player of the one-marker kind: its marker says
        // whether that run ended cleanly. Without it, a crash only when
        // there was a run at all (a first start is no crash).
        if (!QFile::exists(oldMarker)) {
            const QDir base(QFileInfo(m_stateFolder).absolutePath());
            crashed = base.exists(QStringLiteral("data/lastplay.txt")) || QDir(m_stateFolder + QStringLiteral("/playstate")).exists();
        }
    } else {
        const QStringList files = QDir(running).entryList(QDir::Files | QDir::Hidden);
        for (const QString& file : files) {
            if (!isHeld(running + QLatin1Char('/') + file)) {
                qCWarning(lcApp) << "a player before this one did not end cleanly:" << file;
                crashed = true;
            }
        }
    }
    QFile::remove(oldMarker);
    return crashed;
}

bool RunMarker::begin()
{
    const bool crashed = earlierRunCrashed();
    const QString running = runningFolder(m_stateFolder);
    QDir().mkpath(running);
    // Several windows may run in one process (tests do): each its own file.
    static QAtomicInt counter;
    m_path = running + QStringLiteral("/%1-%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        qCWarning(lcApp) << "cannot mark this run as running:" << m_path << qt_error_string(errno);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    return crashed;
}

void RunMarker::end()
{
    if (m_fd < 0)
        return;
    // Removed before the lock goes: a start in between sees it held.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

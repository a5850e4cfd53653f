// Linked into the test programs of a ThreadSanitizer build only. Qt is not
// instrumented, so the order its mutexes and wait conditions make between
// threads is invisible to the sanitizer, and every access they guard would
// read as a race. These definitions stand in front of Qt's own (the
// program's calls bind to them), call them, and tell the sanitizer what
// they did. Qt's calls inside its own library are not seen, which is fine:
// their data is not instrumented either.
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {

template <class Function>
Function qtFunction(const char* name)
{
    void* function = dlvsym(RTLD_NEXT, name, "Qt_5");
    if (!function) {
        std::fprintf(stderr, "tsan_qt_sync: %s not found\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(function);
}

void beforeUnlock(QMutex* mutex)
{
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
}

void afterLock(QMutex* mutex)
{
    __tsan_mutex_pre_lock(mutex, 0);
    __tsan_mutex_post_lock(mutex, 0, 0);
}

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto lockFunction = qtFunction<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    __tsan_mutex_pre_lock(this, 0);
    lockFunction(this);
    __tsan_mutex_post_lock(this, 0, 0);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto tryLockFunction = qtFunction<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    __tsan_mutex_pre_lock(this, __tsan_mutex_try_lock);
    const bool locked = tryLockFunction(this, timeout);
    __tsan_mutex_post_lock(this, locked ? __tsan_mutex_try_lock : __tsan_mutex_try_lock_failed, 0);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto unlockFunction = qtFunction<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_mutex_pre_unlock(this, 0);
    unlockFunction(this);
    __tsan_mutex_post_unlock(this, 0);
}

bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline)
{
    static const auto waitFunction = qtFunction<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    beforeUnlock(lockedMutex);
    const bool woken = waitFunction(this, lockedMutex, deadline);
    afterLock(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time)
{
    static const auto waitFunction = qtFunction<bool (*)(QWaitCondition*, QMutex*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP6QMutexm");
    beforeUnlock(lockedMutex);
    const bool woken = waitFunction(this, lockedMutex, time);
    afterLock(lockedMutex);
    return woken;
}

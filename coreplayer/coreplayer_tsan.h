#pragma once

// ThreadSanitizer sees the order between threads that instrumented code and
// the C library make, not the one Qt makes (Qt is not instrumented): that a
// QThread has ended when wait() returns, or that a blocking queued call has
// run when the caller goes on. These marks tell it, at the few places where
// the engine relies on such an order; they are nothing in other builds.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// What this thread did so far happens before what another does after
// CorePlayerTsanAfter with the same address.
#define CorePlayerTsanBefore(address) __tsan_release(const_cast<void*>(static_cast<const void*>(address)))
#define CorePlayerTsanAfter(address) __tsan_acquire(const_cast<void*>(static_cast<const void*>(address)))
#else
#define CorePlayerTsanBefore(address) static_cast<void>(address)
#define CorePlayerTsanAfter(address) static_cast<void>(address)
#endif

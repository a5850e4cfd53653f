#include "coreplayer_processend.h"

#include <cstdio>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

void corePlayerEndProcess(int code)
{
#if defined(__SANITIZE_ADDRESS__)
    // The leak check normally runs among the exit handlers skipped below.
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    _exit(code);
}

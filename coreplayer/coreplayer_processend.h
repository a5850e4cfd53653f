#pragma once

// Ends the process with `code` once the program has torn down and saved
// everything of its own, without running the exit handlers that are left.
//
// The one that matters is the toolkit's PulseAudio plugin: at exit it
// disconnects from the sound server without taking its mainloop thread's
// lock, while that thread still runs. Now and then both free the same
// connection events and libpulse aborts the process ("Assertion '!e->dead'
// failed", "Assertion 'pd' failed"), after a playback that went well. What
// that handler would free, the kernel frees anyway.
//
// Standard output and error are flushed. In an address-sanitizer build the
// leak check still runs, as it does at a normal exit.
[[noreturn]] void corePlayerEndProcess(int code);

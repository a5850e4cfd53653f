#!/usr/bin/env python3
"""Round trips of a D-Bus call answered on the player's GUI thread (the MPRIS
PlaybackStatus property), one after the other, until a file appears (or a
time limit): a stalled event loop shows as a slow round trip. Prints the
count, the median, the 99th percentile, the largest and how many took over
50 ms.

    gui-responsiveness.py UNTIL_FILE_GLOB SECONDS
"""
import glob
import subprocess
import sys
import time

pattern, limit = sys.argv[1], float(sys.argv[2])
call = ["dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.zentavo",
        "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
        "string:org.mpris.MediaPlayer2.Player", "string:PlaybackStatus"]
times = []
failed = 0
end = time.monotonic() + limit
while time.monotonic() < end and not glob.glob(pattern):
    start = time.monotonic()
    done = subprocess.run(call, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if done.returncode != 0:
        failed += 1
        time.sleep(0.05)
        continue
    times.append((time.monotonic() - start) * 1000)
times.sort()
if not times:
    print("no answer")
    sys.exit(1)
p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
print("%d calls, median %.1f ms, p99 %.1f ms, largest %.1f ms, over 50 ms: %d, failed %d"
      % (len(times), times[len(times) // 2], p99, times[-1], sum(1 for t in times if t > 50), failed))

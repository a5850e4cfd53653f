#!/usr/bin/env python3
"""Open, seek, switch streams, pause and close, over and over, in one process.

Runs robust_play's stress mode (seeded random timing) on a local file with
two sound tracks and subtitles, then on the same media served over HTTP, as
HLS over HTTP, and as MPEG-TS over UDP, all on 127.0.0.1. A phase fails
when the process crashes, a sanitizer reports, a close does not return
(15 s), memory passes the limit, the valid media fail to open or play, or
the process does not report the cycles it was asked for (a run that did
not say how it went is a failed run). The last line is the summary, e.g.
"1000 cycles (file 400, http 200, hls 200, udp 200): 0 crashes, 0 hangs, 0 failures".

  scripts/stress.py --runner build-asan/tests/coreplayer/robust_play [--window] [--cycles 1000] [--seed 1]

With --window the cycles go through the player widget in a window (the
real refresh thread and GL renderer, the stream changes as the window asks
for them): needs an X display as well as a sound server (scripts/test.sh
provides both, or source /tmp/myenv/env.sh where the tests run).
"""
import argparse
import functools
import http.server
import os
import re
import socket
import subprocess
import sys
import threading
import time


def ffmpeg(args, out):
    subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y'] + args + [out], check=True)


def make_media(folder):
    os.makedirs(folder, exist_ok=True)
    srt = os.path.join(folder, 'subs.srt')
    with open(srt, 'w') as f:
        for i in range(4):
            f.write('%d\n00:00:0%d,000 --> 00:00:0%d,900\nline %d\n\n' % (i + 1, i, i, i))
    media = os.path.join(folder, 'stress.mkv')
    if not os.path.exists(media):
        ffmpeg(['-f', 'lavfi', '-i', 'testsrc2=size=160x120:rate=25:duration=4',
                '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000:duration=4',
                '-f', 'lavfi', '-i', 'sine=frequency=660:sample_rate=44100:duration=4',
                '-i', srt, '-map', '0', '-map', '1', '-map', '2', '-map', '3',
                '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '25', '-c:a', 'aac', '-c:s', 'srt'], media)
    ts = os.path.join(folder, 'stress.ts')
    if not os.path.exists(ts):
        ffmpeg(['-i', media, '-map', '0:v', '-map', '0:a', '-c:v', 'copy', '-c:a', 'mp2'], ts)
    hls = os.path.join(folder, 'hls')
    if not os.path.exists(os.path.join(hls, 'index.m3u8')):
        os.makedirs(hls, exist_ok=True)
        ffmpeg(['-i', ts, '-c', 'copy', '-f', 'hls', '-hls_time', '1', '-hls_list_size', '0',
                '-hls_segment_filename', os.path.join(hls, 'seg%d.ts')], os.path.join(hls, 'index.m3u8'))
    return media, ts


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Files with byte ranges ("Range: bytes=N-"), which seeking over HTTP needs."""

    def log_message(self, *args):
        pass

    def send_head(self):
        m = re.match(r'bytes=(\d+)-(\d*)$', self.headers.get('Range', ''))
        path = self.translate_path(self.path)
        if not m or not os.path.isfile(path):
            return super().send_head()
        size = os.path.getsize(path)
        start = int(m.group(1))
        end = min(int(m.group(2)), size - 1) if m.group(2) else size - 1
        if start >= size:
            self.send_error(416)
            return None
        f = open(path, 'rb')
        f.seek(start)
        self.send_response(206)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Range', 'bytes %d-%d/%d' % (start, end, size))
        self.send_header('Content-Length', str(end - start + 1))
        self.send_header('Accept-Ranges', 'bytes')
        self.end_headers()
        return _Limited(f, end - start + 1)


class _Limited:
    """A file object that ends after a number of bytes (copyfile reads it)."""

    def __init__(self, f, left):
        self.f = f
        self.left = left

    def read(self, n=-1):
        n = self.left if n < 0 else min(n, self.left)
        data = self.f.read(n)
        self.left -= len(data)
        return data

    def close(self):
        self.f.close()


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # The player closes connections in the middle of a response all the time.
        if not isinstance(sys.exc_info()[1], (ConnectionError, BrokenPipeError)):
            super().handle_error(request, client_address)


def serve(folder):
    server = QuietServer(('127.0.0.1', 0), functools.partial(QuietHandler, directory=folder))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def free_udp_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def phase(runner, window, name, seed, cycles, inputs, log):
    started = time.time()
    proc = subprocess.run([runner] + (['--window'] if window else []) + ['stress', str(seed), str(cycles)] + inputs,
                          capture_output=True, text=True, errors='replace')
    log.write('=== %s (exit %d)\n%s\n--- stderr (last 60 lines)\n%s\n'
              % (name, proc.returncode, proc.stdout, '\n'.join(proc.stderr.splitlines()[-60:])))
    summary = re.search(r'stress cycles=(\d+) failed=(\d+) longest_close_ms=(\d+) rss_start_mb=(-?\d+) '
                        r'rss_warm_mb=(-?\d+) rss_end_mb=(-?\d+)', proc.stdout)
    hang = 'HANG' in proc.stdout
    sanitizer = re.search(r'(AddressSanitizer|LeakSanitizer|ThreadSanitizer|UndefinedBehaviorSanitizer|runtime error:)', proc.stderr)
    crash = proc.returncode != 0 and not hang
    # The media are valid and the servers stay up: any failure is a fault,
    # and so is a run that did not report all its cycles.
    reported = summary and int(summary.group(1)) == cycles
    failures = int(summary.group(2)) if reported else max(1, cycles)
    line = '%s: %d cycles, ' % (name, cycles)
    if summary:
        line += ('%s open/play failures, longest close %s ms, memory %s MB after warm-up, %s MB at the end'
                 % (summary.group(2), summary.group(3), summary.group(5), summary.group(6)))
    else:
        line += 'no summary: counted as failed'
    if summary and not reported:
        line += ' (reported %s cycles, not %d: counted as failed)' % (summary.group(1), cycles)
    line += ', exit %d%s%s (%.0f s)' % (proc.returncode, ', HANG' if hang else '',
                                       ', sanitizer: ' + sanitizer.group(1) if sanitizer else '',
                                       time.time() - started)
    print(line, flush=True)
    return crash or bool(sanitizer), hang, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--runner', required=True, help='path of robust_play')
    parser.add_argument('--work', default=None, help='folder for the media (default: beside the runner)')
    parser.add_argument('--cycles', type=int, default=1000, help='in all; the file gets 40%%, each network kind 20%%')
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--window', action='store_true',
                        help='play through the player widget in a window (needs an X display)')
    args = parser.parse_args()

    runner = os.path.abspath(args.runner)
    work = args.work or os.path.join(os.path.dirname(runner), 'stress-media')
    media, ts = make_media(work)
    server = serve(work)
    base = 'http://127.0.0.1:%d/' % server.server_address[1]
    port = free_udp_port()
    sender = subprocess.Popen(['ffmpeg', '-nostdin', '-loglevel', 'error', '-re', '-stream_loop', '-1', '-i', ts,
                               '-c', 'copy', '-f', 'mpegts', 'udp://127.0.0.1:%d?pkt_size=1316' % port])
    file_cycles = args.cycles * 2 // 5
    net_cycles = (args.cycles - file_cycles) // 3
    phases = [('file', file_cycles, [media, ts]),
              ('http', net_cycles, [base + 'stress.mkv', base + 'stress.ts']),
              ('hls', net_cycles, [base + 'hls/index.m3u8']),
              ('udp', args.cycles - file_cycles - 2 * net_cycles, ['udp://127.0.0.1:%d' % port])]
    crashes = hangs = failures = 0
    try:
        with open(os.path.join(work, 'stress.log'), 'w') as log:
            for n, (name, cycles, inputs) in enumerate(phases):
                crashed, hung, failed = phase(runner, args.window, name, args.seed + n, cycles, inputs, log)
                crashes += crashed
                hangs += hung
                failures += failed
    finally:
        sender.terminate()
        sender.wait()
        server.shutdown()
    print('%d cycles%s (%s): %d crashes, %d hangs, %d failures'
          % (args.cycles, ' in a window' if args.window else '', ', '.join('%s %d' % (p[0], p[1]) for p in phases),
             crashes, hangs, failures))
    return 1 if crashes or hangs or failures else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Live sources that die during playback and come back.

For each source (a live MPEG-TS over HTTP, a live HLS over HTTP, MPEG-TS
over UDP, all on 127.0.0.1) robust_play plays it; once a picture is shown
the server is killed with SIGKILL, stays away for a while and is started
again. The player must report the loss within a few seconds (or keep
playing), use little CPU while the source is gone, close quickly, and play
again when the channel is chosen again (robust_play chooses it every second
after a failure). The last line is the summary, e.g.
"3 sources: 3 reported and came back, 0 faults".

  scripts/dying-servers.py --runner build/tests/coreplayer/robust_play [--sources http,hls,udp]

Needs a sound server (source /tmp/myenv/env.sh where the tests run).
"""
import argparse
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

REPORT_LIMIT_S = 8.0     # loss reported within this time after the kill
BACK_LIMIT_S = 8.0       # a picture again within this time after the restart
CPU_LIMIT = 0.30         # share of one core while the source is gone
CLOSE_LIMIT_MS = 2000


def free_port(kind):
    s = socket.socket(socket.AF_INET, kind)
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def make_ts(folder):
    os.makedirs(folder, exist_ok=True)
    ts = os.path.join(folder, 'live.ts')
    if not os.path.exists(ts):
        subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y',
                        '-f', 'lavfi', '-i', 'testsrc2=size=160x120:rate=25:duration=10',
                        '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000:duration=10',
                        '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '25', '-c:a', 'mp2', ts], check=True)
    return ts


class Source:
    """A live source made of processes that can be killed and started again."""

    def __init__(self, kind, ts, work):
        self.kind = kind
        self.ts = ts
        self.work = work
        self.procs = []
        if kind == 'udp':
            self.port = free_port(socket.SOCK_DGRAM)
            self.url = 'udp://127.0.0.1:%d' % self.port
        else:
            self.port = free_port(socket.SOCK_STREAM)
            self.url = ('http://127.0.0.1:%d/live.ts' % self.port if kind == 'http'
                        else 'http://127.0.0.1:%d/index.m3u8' % self.port)

    def start(self):
        feed = ['ffmpeg', '-nostdin', '-loglevel', 'quiet', '-re', '-stream_loop', '-1', '-i', self.ts, '-c', 'copy']
        if self.kind == 'udp':
            self.procs = [subprocess.Popen(feed + ['-f', 'mpegts', self.url + '?pkt_size=1316'])]
        elif self.kind == 'http':
            # The library's own one-client HTTP server: a live stream of unknown length.
            self.procs = [subprocess.Popen(feed + ['-f', 'mpegts', '-listen', '1', self.url])]
        else:
            folder = os.path.join(self.work, 'hls-live')
            os.makedirs(folder, exist_ok=True)
            for name in os.listdir(folder):
                os.remove(os.path.join(folder, name))
            self.procs = [
                subprocess.Popen(feed + ['-f', 'hls', '-hls_time', '1', '-hls_list_size', '4',
                                         '-hls_flags', 'delete_segments',
                                         '-hls_segment_filename', os.path.join(folder, 'seg%d.ts'),
                                         os.path.join(folder, 'index.m3u8')]),
                subprocess.Popen([sys.executable, '-m', 'http.server', '--bind', '127.0.0.1',
                                  '--directory', folder, str(self.port)],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
            # The playlist exists once the first segment is complete.
            deadline = time.monotonic() + 10
            while not os.path.exists(os.path.join(folder, 'index.m3u8')) and time.monotonic() < deadline:
                time.sleep(0.1)

    def kill(self):
        for p in self.procs:
            p.send_signal(signal.SIGKILL)
            p.wait()
        self.procs = []


def scenario(runner, kind, ts, work, dead_s, log):
    source = Source(kind, ts, work)
    source.start()
    time.sleep(0.5)
    # Diagnostics to a file: an unread pipe would fill up and stop the player.
    errors = tempfile.TemporaryFile()
    proc = subprocess.Popen([runner, 'live', '40', source.url], stdout=subprocess.PIPE,
                            stderr=errors, text=True, errors='replace')
    events = []  # (monotonic time, text) as they arrive
    lock = threading.Lock()

    def read():
        for line in proc.stdout:
            with lock:
                events.append((time.monotonic(), line.rstrip('\n').split(' ', 1)[1]))

    reader = threading.Thread(target=read)
    reader.start()

    def wait_for(predicate, limit):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            with lock:
                for t, text in events:
                    if predicate(t, text):
                        return t
            time.sleep(0.05)
        return None

    faults = []
    first = wait_for(lambda t, e: e == 'picture', 15)
    killed = restarted = None
    if first is None:
        faults.append('no first picture')
    else:
        time.sleep(1.0)
        source.kill()
        killed = time.monotonic()
        time.sleep(dead_s)
        source.start()
        restarted = time.monotonic()
    try:
        proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    reader.join()
    errors.seek(0)
    stderr = errors.read().decode('utf-8', 'replace')
    errors.close()
    source.kill()

    log.write('=== %s %s (exit %d)\n' % (kind, source.url, proc.returncode))
    for t, text in events:
        if not text.startswith('cpu'):
            log.write('%+8.3f %s\n' % (t - (killed or t), text))
    log.write('--- stderr (last 30 lines)\n%s\n' % '\n'.join(stderr.splitlines()[-30:]))

    detail = ''
    if killed:
        report = next((t for t, e in events if t > killed and (e.startswith('failed') or e.startswith('end'))), None)
        back = next((t for t, e in events if restarted and t > restarted and e == 'picture'), None)
        cpu = [(t, float(e.split()[1])) for t, e in events if e.startswith('cpu')]
        # CPU while the source is away: from the kill to its restart.
        window = [c for c in cpu if killed <= c[0] <= restarted]
        share = ((window[-1][1] - window[0][1]) / (window[-1][0] - window[0][0])
                 if len(window) >= 2 and window[-1][0] > window[0][0] else -1)
        closes = [int(e.split()[2]) for t, e in events if e.startswith('closed in')]
        if report is None:
            faults.append('loss not reported')
        elif report - killed > REPORT_LIMIT_S:
            faults.append('loss reported after %.1f s' % (report - killed))
        if back is None:
            faults.append('no picture after the restart')
        elif back - restarted > BACK_LIMIT_S:
            faults.append('picture %.1f s after the restart' % (back - restarted))
        if share > CPU_LIMIT:
            faults.append('CPU %.0f%% while the source was away' % (share * 100))
        if closes and max(closes) > CLOSE_LIMIT_MS:
            faults.append('close took %d ms' % max(closes))
        detail = ('loss reported %s, CPU %.1f%% while away, picture again %s after the restart, '
                  'longest close %d ms' % ('%.1f s after the kill' % (report - killed) if report else 'never',
                                           share * 100,
                                           '%.1f s' % (back - restarted) if back else 'never',
                                           max(closes) if closes else -1))
    if proc.returncode != 0:
        faults.append('exit %d' % proc.returncode)
    print('%s: %s%s' % (kind, detail, '; FAULTS: ' + ', '.join(faults) if faults else ''), flush=True)
    return not faults


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--runner', required=True, help='path of robust_play')
    parser.add_argument('--work', default=None)
    parser.add_argument('--sources', default='http,hls,udp')
    parser.add_argument('--dead-seconds', type=float, default=6.0, help='how long a server stays away')
    parser.add_argument('--rounds', type=int, default=1, help='times each source is killed (one run each)')
    args = parser.parse_args()

    runner = os.path.abspath(args.runner)
    work = args.work or os.path.join(os.path.dirname(runner), 'dying-servers')
    ts = make_ts(work)
    kinds = args.sources.split(',') * args.rounds
    good = 0
    with open(os.path.join(work, 'dying-servers.log'), 'w') as log:
        for kind in kinds:
            good += scenario(runner, kind, ts, work, args.dead_seconds, log)
    print('%d sources: %d reported and came back, %d faults' % (len(kinds), good, len(kinds) - good))
    return 0 if good == len(kinds) else 1


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Plays damaged copies of valid media through the real engine.

Makes a few short valid files with the ffmpeg command-line tool (MP4, MKV,
MPEG-TS, MP3 and an HLS folder), derives variants from each with fixed seeds
(cut at many points, bits flipped, byte ranges zeroed) and plays every
variant with robust_play. Each must end in its normal end, a clear failure,
or still be playing at the limit (pictures still coming, or the sound's
clock still moving). A variant that shows or plays nothing and neither ends
nor fails, even when given 10 s, is stalled; one that stops moving (a
picture and then a freeze) is frozen: both are faults, as are a crash, a
close that takes over 2 s and memory beyond the limit. The last line is the
summary, e.g. "250 variants: 0 crashes, 0 hangs, 0 stalls, 0 memory".

  scripts/broken-media.py --runner build/tests/coreplayer/robust_play [--window] [--per-source 50]

With --window the variants play through the player widget in a window (the
real refresh thread and GL renderer): needs an X display as well as a sound
server (scripts/test.sh provides both, or source /tmp/myenv/env.sh where the
tests run). Exit status 0 when nothing crashed, hung, stalled or ran out of
memory.
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

SOURCES = {
    'mp4': ['-f', 'lavfi', '-i', 'testsrc2=size=160x120:rate=25:duration=1.5',
            '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000:duration=1.5',
            '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '10', '-c:a', 'aac', '-shortest'],
    'mkv': ['-f', 'lavfi', '-i', 'testsrc2=size=160x120:rate=25:duration=1.5',
            '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000:duration=1.5',
            '-c:v', 'libvpx', '-deadline', 'realtime', '-g', '10', '-c:a', 'libopus', '-shortest'],
    'ts': ['-f', 'lavfi', '-i', 'testsrc2=size=160x120:rate=25:duration=1.5',
           '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000:duration=1.5',
           '-c:v', 'mpeg2video', '-g', '10', '-c:a', 'mp2', '-shortest'],
    'mp3': ['-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=44100:duration=1.5',
            '-c:a', 'libmp3lame'],
}
HLS = ['-f', 'lavfi', '-i', 'testsrc2=size=160x120:rate=25:duration=1.5',
       '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000:duration=1.5',
       '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '10', '-c:a', 'aac', '-shortest',
       '-f', 'hls', '-hls_time', '0.5', '-hls_list_size', '0',
       '-hls_segment_filename']


STALLED_LIMIT_MS = 10000


def ffmpeg(args, out):
    subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y'] + args + [out], check=True)


def make_sources(folder):
    os.makedirs(folder, exist_ok=True)
    sources = {}
    for kind, args in SOURCES.items():
        path = os.path.join(folder, 'valid.' + kind)
        if not os.path.exists(path):
            ffmpeg(args, path)
        sources[kind] = path
    hls = os.path.join(folder, 'valid-hls')
    if not os.path.exists(os.path.join(hls, 'index.m3u8')):
        os.makedirs(hls, exist_ok=True)
        ffmpeg(HLS + [os.path.join(hls, 'seg%d.ts')], os.path.join(hls, 'index.m3u8'))
    sources['hls'] = hls
    return sources


def damage(data, kind, rng):
    """One damaged copy of data and a short description of what was done."""
    data = bytearray(data)
    size = len(data)
    if kind == 'cut':
        at = rng.randrange(0, size)
        return bytes(data[:at]), 'cut at %d' % at
    if kind == 'flip':
        count = rng.choice([1, 2, 8, 32, 128])
        for _ in range(count):
            i = rng.randrange(0, size)
            data[i] ^= 1 << rng.randrange(0, 8)
        return bytes(data), '%d bits flipped' % count
    length = rng.choice([16, 188, 1024, 4096])
    at = rng.randrange(0, max(1, size - length))
    data[at:at + length] = bytes(min(length, size - at))
    return bytes(data), '%d bytes zeroed at %d' % (length, at)


def make_variants(sources, folder, per_source, seed):
    variants = []
    kinds = ['cut', 'flip', 'zero']
    for name, source in sorted(sources.items()):
        for n in range(per_source):
            rng = random.Random('%d-%s-%d' % (seed, name, n))
            kind = kinds[n % 3]
            if name == 'hls':
                target = os.path.join(folder, 'hls-%03d' % n)
                shutil.rmtree(target, ignore_errors=True)
                shutil.copytree(source, target)
                files = sorted(os.listdir(target))
                # The playlist now and then, the segments mostly.
                victim = 'index.m3u8' if n % 5 == 0 else rng.choice([f for f in files if f.endswith('.ts')])
                path = os.path.join(target, victim)
                with open(path, 'rb') as f:
                    data, what = damage(f.read(), kind, rng)
                with open(path, 'wb') as f:
                    f.write(data)
                variants.append((os.path.join(target, 'index.m3u8'), '%s: %s' % (victim, what)))
            else:
                path = os.path.join(folder, '%s-%03d.%s' % (name, n, name))
                with open(source, 'rb') as f:
                    data, what = damage(f.read(), kind, rng)
                with open(path, 'wb') as f:
                    f.write(data)
                variants.append((path, what))
    return variants


def run(runner, window, limit_ms, variants, log):
    """Runs the variants in as few processes as possible: a process that
    dies takes the variant it was playing with it and the rest go on in a
    new one. Returns {input: outcome}."""
    results = {}
    reports = []  # sanitizer reports seen (leaks at exit included)
    pending = [v[0] for v in variants]
    while pending:
        # The engine's diagnostics go to a file: a pipe that nobody reads
        # while it plays would fill up and stop the process.
        errors = tempfile.TemporaryFile()
        proc = subprocess.Popen([runner] + (['--window'] if window else []) + ['media', str(limit_ms)] + pending,
                                stdout=subprocess.PIPE,
                                stderr=errors, text=True, errors='replace')
        current = None
        for line in proc.stdout:
            line = line.rstrip('\n')
            if line.startswith('start '):
                current = line[6:]
            m = re.match(r'variant (.*) outcome=(\w+) close_ms=(\d+) rss_mb=(-?\d+)( pictures=\d+)?$', line)
            if m:
                results[m.group(1)] = (m.group(2), int(m.group(3)), int(m.group(4)))
                log.write(line + '\n')
                current = None
            elif line.startswith('HANG') and current:
                results[current] = ('hang', -1, -1)
            elif line.startswith('MEMORY') and current:
                results[current] = ('memory', -1, -1)
        code = proc.wait()
        errors.seek(0)
        stderr = errors.read().decode('utf-8', 'replace')
        errors.close()
        reports += re.findall(r'(AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:)', stderr)
        if current and current not in results:
            results[current] = ('crash', -1, -1)
        if code != 0 or current:
            deaths = getattr(run, 'deaths', 0) + 1
            run.deaths = deaths
            with open(log.name + '.death-%d' % deaths, 'w') as full:
                full.write(stderr)
            tail = '\n'.join(stderr.splitlines()[-40:])
            log.write('--- process ended with %d while playing %s\n%s\n' % (code, current, tail))
            if current:
                log.write('    (variant: %s)\n' % dict(variants).get(current, ''))
        pending = [p for p in pending if p not in results]
        if code == 0 and pending:
            # Nothing left to blame: do not loop for ever.
            for p in pending:
                results[p] = ('crash', -1, -1)
            pending = []
    return results, reports


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--runner', required=True, help='path of robust_play')
    parser.add_argument('--work', default=None, help='folder for the media (default: beside the runner)')
    parser.add_argument('--per-source', type=int, default=50, help='variants per valid file (5 files)')
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--limit-ms', type=int, default=2500, help='playing time per variant')
    parser.add_argument('--window', action='store_true',
                        help='play through the player widget in a window (needs an X display)')
    args = parser.parse_args()

    work = args.work or os.path.join(os.path.dirname(os.path.abspath(args.runner)), 'broken-media')
    started = time.time()
    sources = make_sources(os.path.join(work, 'sources'))
    variants = make_variants(sources, os.path.join(work, 'variants'), args.per_source, args.seed)
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, 'broken-media.log'), 'w') as log:
        results, reports = run(os.path.abspath(args.runner), args.window, args.limit_ms, variants, log)
        # What did not move within the limit gets one longer try: a local
        # playlist without its end marker ends only once it has not grown
        # for a few target durations.
        stalled = [(path, what) for path, what in variants if results[path][0] in ('stalled', 'frozen')]
        if stalled:
            log.write('--- again with %d ms: %d stalled or frozen\n' % (STALLED_LIMIT_MS, len(stalled)))
            again, more = run(os.path.abspath(args.runner), args.window, max(args.limit_ms, STALLED_LIMIT_MS),
                              stalled, log)
            results.update(again)
            reports += more

    counts = {}
    slow = []
    longest = 0
    for path, what in variants:
        outcome, close_ms, _ = results[path]
        if close_ms > 2000:
            slow.append(path)
        longest = max(longest, close_ms)
        counts[outcome] = counts.get(outcome, 0) + 1
        if outcome in ('crash', 'hang', 'memory', 'stalled', 'frozen') or close_ms > 2000:
            print('%s: %s (%s), close %d ms' % (outcome, path, what, close_ms))
    crashes = counts.get('crash', 0)
    hangs = counts.get('hang', 0) + len(slow)
    stalls = counts.get('stalled', 0) + counts.get('frozen', 0)
    memory = counts.get('memory', 0)
    detail = ', '.join('%s %d' % (k, counts.get(k, 0))
                       for k in ('end', 'failed', 'picture', 'sound', 'stalled', 'frozen'))
    print('%d variants%s: %d crashes, %d hangs, %d stalls, %d memory, %d sanitizer reports (%s; longest close %d ms; '
          '%.0f s)' % (len(variants), ' in a window' if args.window else '', crashes, hangs, stalls, memory,
                       len(reports), detail, longest, time.time() - started))
    return 1 if crashes or hangs or stalls or memory or reports else 0


if __name__ == '__main__':
    sys.exit(main())

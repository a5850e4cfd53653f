#!/usr/bin/env python3
"""Kills the real program with SIGKILL at random moments while it saves.

The program is started again and again in one home folder on a folder of
very short clips: every item it
plays (it walks on to the next clip of the folder) writes lastplay.txt, the
history and the local files list; some runs are asked to quit (SIGTERM) and
killed a few milliseconds later, in the middle of saving the play state and
the dock layout. After every kill each file must be whole (an old or a new
version: parseable, never empty or cut). At the end the program must start
normally on what is left. The last line is the summary, e.g.
"200 kills: 1400 file checks, 0 empty, 0 cut; next start works".

  scripts/kill-during-save.py --program build/zentavo [--kills 200] [--seed 1]

Needs the X server and sound server of the tests (source /tmp/myenv/env.sh).
"""
import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def make_clips(folder, count):
    os.makedirs(folder, exist_ok=True)
    first = os.path.join(folder, 'clip-00.mp4')
    if not os.path.exists(first):
        subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y',
                        '-f', 'lavfi', '-i', 'testsrc2=size=160x120:rate=25:duration=0.3',
                        '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000:duration=0.3',
                        '-c:v', 'libx264', '-preset', 'ultrafast', '-c:a', 'aac', '-shortest', first], check=True)
    clips = [first]
    for i in range(1, count):
        path = os.path.join(folder, 'clip-%02d.mp4' % i)
        if not os.path.exists(path):
            shutil.copyfile(first, path)
        clips.append(path)
    return clips


def parse_conf(data):
    """The key=value lines of a configuration file; None when a line is not one."""
    table = {}
    for line in data.decode('utf-8', 'replace').split('\n'):
        if not line or line.startswith('#'):
            continue
        if '=' not in line:
            return None
        key, value = line.split('=', 1)
        table[key] = value
    return table


def check_files(base, clips, problems):
    """Checks every file the program keeps; returns how many were checked."""
    checked = 0
    clip_set = set(clips)

    def read(path):
        with open(path, 'rb') as f:
            return f.read()

    def fault(kind, path, why):
        problems.setdefault(kind, []).append('%s: %s' % (os.path.relpath(path, base), why))

    def check_conf(path, whole, why=None):
        """A key=value file: not empty, every line whole, whole(table) true."""
        data = read(path)
        table = parse_conf(data)
        if not data:
            fault('empty', path, 'empty')
        elif table is None or not whole(table):
            fault('cut', path, why or repr(data[:200]))

    user = os.path.join(base, 'etc', 'user.conf')
    if os.path.exists(user):
        checked += 1
        check_conf(user, lambda t: True, 'a broken line')
    last = os.path.join(base, 'data', 'lastplay.txt')
    if os.path.exists(last):
        checked += 1
        check_conf(last, lambda t: t.get('url') in clip_set and 'name' in t)
    for name in ('historylist.txt', 'localfileslist.txt'):
        path = os.path.join(base, 'data', name)
        if not os.path.exists(path):
            continue
        checked += 1
        data = read(path)
        if not data:
            fault('empty', path, 'empty')
            continue
        if not data.endswith(b'\n'):
            fault('cut', path, 'no line end at the end')
        for line in data.decode('utf-8', 'replace').splitlines():
            fields = line.split(',')
            if len(fields) < 2 or fields[1] not in clip_set:
                fault('cut', path, repr(line[:200]))
                break
    states = os.path.join(base, 'state', 'playstate')
    if os.path.isdir(states):
        for name in os.listdir(states):
            path = os.path.join(states, name)
            if not re.fullmatch(r'[0-9a-f]{32}', name):
                continue
            checked += 1
            check_conf(path, lambda t: re.fullmatch(r'-?\d+', t.get('pos', '')) is not None
                       and all(k in t for k in ('audio', 'video', 'subtitle')))
    layouts = os.path.join(base, 'state', 'objectstate')
    if os.path.isdir(layouts):
        for name in os.listdir(layouts):
            path = os.path.join(layouts, name)
            if '.' in name:
                continue
            checked += 1
            data = read(path)
            # A QDataStream'ed QByteArray: a 32-bit big-endian length, then the bytes.
            if not data:
                fault('empty', path, 'empty')
            elif len(data) < 4 or int.from_bytes(data[:4], 'big') != len(data) - 4:
                fault('cut', path, '%d bytes, length field %d' % (len(data), int.from_bytes(data[:4], 'big')))
    return checked


def leftovers(base):
    """Temporary files of interrupted saves (name + "." + six characters)."""
    found = []
    for folder, _, files in os.walk(base):
        for name in files:
            if re.search(r'\.[A-Za-z0-9]{6}$', name) and not name.endswith('.conf'):
                found.append(os.path.join(folder, name))
    return found


def wait_for_start(log_path, proc, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            return False
        with open(log_path, 'rb') as f:
            if b'main threadID:' in f.read():
                return True
        time.sleep(0.05)
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--program', required=True)
    parser.add_argument('--kills', type=int, default=200)
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--work', default=None)
    args = parser.parse_args()

    program = os.path.abspath(args.program)
    work = os.path.abspath(args.work or os.path.join(os.path.dirname(program), 'kill-during-save'))
    clips = make_clips(os.path.join(work, 'clips'), 20)
    home = tempfile.mkdtemp(prefix='kill-home-', dir=work)
    base = os.path.join(home, '.config', 'zentavo')
    env = dict(os.environ, HOME=home)
    rng = random.Random(args.seed)
    problems = {}
    checks = 0
    terms = 0
    started_at = time.time()
    log_path = os.path.join(work, 'program.log')
    for kill in range(args.kills):
        clip = rng.choice(clips)
        with open(log_path, 'wb') as log:
            proc = subprocess.Popen([program, clip], env=env, stdout=log, stderr=subprocess.STDOUT)
        time.sleep(rng.uniform(0.1, 2.5))
        if rng.random() < 0.3 and proc.poll() is None:
            # Quitting saves the play state and the dock layout: kill in the middle.
            terms += 1
            proc.send_signal(signal.SIGTERM)
            time.sleep(rng.uniform(0.0, 0.06))
        if proc.poll() is None:
            proc.send_signal(signal.SIGKILL)
        proc.wait()
        before = sum(len(v) for v in problems.values())
        checks += check_files(base, clips, problems)
        if sum(len(v) for v in problems.values()) != before:
            shutil.copytree(base, os.path.join(work, 'fault-after-kill-%d' % kill), dirs_exist_ok=True)

    # The next start, left to run and asked to quit as a user would.
    with open(log_path, 'wb') as log:
        # --verbose: the start-up line waited for is a debug line.
        proc = subprocess.Popen([program, '--verbose'], env=env, stdout=log, stderr=subprocess.STDOUT)
    started = wait_for_start(log_path, proc, 20)
    time.sleep(1.0)
    running = proc.poll() is None
    proc.send_signal(signal.SIGTERM)
    try:
        code = proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        code = proc.wait()
    # A clean end takes its running mark away (and those of the killed
    # runs went at its start).
    marks = os.path.join(base, 'state', 'running')
    next_ok = started and running and code == 0 and os.path.isdir(marks) and not os.listdir(marks)
    checks += check_files(base, clips, problems)

    for kind, items in sorted(problems.items()):
        for item in items[:10]:
            print('%s: %s' % (kind, item))
    stray = leftovers(base)
    print('%d kills (%d during quit): %d file checks, %d empty, %d cut; %d temporary files left behind; '
          'next start %s (%.0f s)'
          % (args.kills, terms, checks, len(problems.get('empty', [])), len(problems.get('cut', [])), len(stray),
             'works' if next_ok else 'FAILED (started=%s running=%s exit=%s)' % (started, running, code),
             time.time() - started_at))
    shutil.rmtree(home, ignore_errors=True)
    return 0 if next_ok and not problems else 1


if __name__ == '__main__':
    sys.exit(main())

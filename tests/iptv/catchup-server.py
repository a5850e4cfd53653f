#!/usr/bin/env python3
"""A provider's archive on 127.0.0.1 for the catch-up tests.

It answers the archive addresses of every catch-up mode, checks that each asks
for the programme it expects (its start and length), and serves the archive
from that start as MPEG-TS. The archive is a sound file whose first sample
was "recorded" at --epoch (seconds since 1970). A request for another start
or length is refused (400); one for a time the archive does not hold gets 404.

Prints "port N" once it listens; logs each request as "ok"/"refused" lines
on standard error.
"""
import argparse
import calendar
import http.server
import os
import re
import subprocess
import sys
import threading
import time
from urllib.parse import urlsplit, parse_qs


class Archive:
    def __init__(self, args):
        self.path = args.archive
        self.epoch = args.epoch
        self.length = args.length
        self.start = args.start
        self.duration = args.duration
        self.work = args.work
        self.lock = threading.Lock()

    def cut(self, start, duration):
        """The archive from start (epoch seconds) on, as an MPEG-TS file; None
        when it holds no such time."""
        offset = start - self.epoch
        if offset < 0 or offset >= self.length:
            return None
        name = os.path.join(self.work, "cut-%d-%d.ts" % (offset, duration or 0))
        with self.lock:
            if not os.path.exists(name):
                command = ["ffmpeg", "-v", "error", "-y", "-ss", str(offset)]
                if duration:
                    command += ["-t", str(duration)]
                command += ["-i", self.path, "-c:a", "mp2", "-b:a", "192k", "-f", "mpegts", name + ".part"]
                subprocess.run(command, check=True)
                os.rename(name + ".part", name)
        return name


def minute_time(text):
    # YYYY-MM-DD:HH-MM, UTC
    return calendar.timegm(time.strptime(text, "%Y-%m-%d:%H-%M"))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    archive = None

    def log_message(self, fmt, *args):
        pass

    def refuse(self, code, why):
        sys.stderr.write("refused: %s\n" % why)
        sys.stderr.flush()
        body = why.encode()
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def expect(self, start, duration=None):
        """Refuses a request for another programme; True when it is the one."""
        a = self.archive
        if start != a.start:
            self.refuse(400, "start %s, expected %d" % (start, a.start))
            return False
        if duration is not None and duration != a.duration:
            self.refuse(400, "duration %s, expected %d" % (duration, a.duration))
            return False
        return True

    def send_file(self, name, mode):
        size = os.path.getsize(name)
        first = 0
        match = re.match(r"bytes=(\d+)-", self.headers.get("Range", ""))
        if match:
            first = min(int(match.group(1)), size)
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, size - 1, size))
        else:
            self.send_response(200)
        self.send_header("Content-Type", "video/mp2t")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(size - first))
        self.end_headers()
        # The path is not logged: an xc one holds the account's password.
        sys.stderr.write("ok %s\n" % mode)
        sys.stderr.flush()
        with open(name, "rb") as f:
            f.seek(first)
            try:
                while True:
                    chunk = f.read(65536)
                    if not chunk:
                        break
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass

    def serve(self, mode, start, duration):
        name = self.archive.cut(start, duration)
        if name is None:
            self.refuse(404, "no archive at %d" % start)
            return
        self.send_file(name, mode)

    def do_GET(self):
        a = self.archive
        url = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        path = url.path
        try:
            m = re.fullmatch(r"/default/ch1\.ts", path)
            if m and "start" in query:
                start, end = int(query["start"]), int(query["end"])
                if self.expect(start, end - start):
                    self.serve("default", start, end - start)
                return
            if path == "/append/ch1.ts" and "utc" in query:
                # The template asks for minutes ({duration:60}).
                start = int(query["utc"])
                if int(query["minutes"]) * 60 != a.duration:
                    return self.refuse(400, "minutes %s" % query["minutes"])
                if self.expect(start):
                    self.serve("append", start, a.duration)
                return
            if path == "/shift/ch1.ts" and "utc" in query:
                start, now = int(query["utc"]), int(query["lutc"])
                if now < start + a.duration or now > time.time() + 60:
                    return self.refuse(400, "lutc %d is not now" % now)
                if self.expect(start):
                    self.serve("shift", start, None)
                return
            m = re.fullmatch(r"/flussonic/ch1/timeshift_abs-(\d+)\.ts", path)
            if m:
                if self.expect(int(m.group(1))):
                    self.serve("flussonic", int(m.group(1)), None)
                return
            m = re.fullmatch(r"/fs/ch1/index-(\d+)-(\d+)\.m3u8", path)
            if m:
                start, duration = int(m.group(1)), int(m.group(2))
                if self.expect(start, duration):
                    body = ("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:%d\n#EXT-X-MEDIA-SEQUENCE:0\n"
                            "#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:%d.0,\n/fs/segment-%d-%d.ts\n#EXT-X-ENDLIST\n"
                            % (duration, duration, start, duration)).encode()
                    self.send_response(200)
                    self.send_header("Content-Type", "application/vnd.apple.mpegurl")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                return
            m = re.fullmatch(r"/fs/segment-(\d+)-(\d+)\.ts", path)
            if m:
                return self.serve("fs", int(m.group(1)), int(m.group(2)))
            m = re.fullmatch(r"/timeshift/([^/]+)/([^/]+)/(\d+)/([0-9-]+:[0-9-]+)/42\.ts", path)
            if m:
                if (m.group(1), m.group(2)) != ("viewer", "s3cret"):
                    return self.refuse(403, "account")
                minutes, start = int(m.group(3)), minute_time(m.group(4))
                if minutes * 60 < a.duration or minutes * 60 >= a.duration + 60:
                    return self.refuse(400, "minutes %d" % minutes)
                if self.expect(start):
                    self.serve("xc", start, minutes * 60)
                return
            self.refuse(404, "unknown address")
        except (KeyError, ValueError) as e:
            self.refuse(400, "bad request: %s" % e)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--archive", required=True)
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("--length", type=int, required=True)
    parser.add_argument("--start", type=int, required=True)
    parser.add_argument("--duration", type=int, required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    Handler.archive = Archive(args)
    server = Server(("127.0.0.1", 0), Handler)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A live channel on 127.0.0.1 for the start-time benchmark.

Serves, from files made beforehand by ffmpeg:
  /live.ts            an MPEG-TS stream sent at the pace of its own
                      timestamps, joined where the "broadcast" is now (so
                      usually in the middle of a group of pictures);
  /hls/live.m3u8      a live HLS playlist whose window moves on as the
                      segments "appear" in real time; /hls/<segment> the
                      segments themselves.

Each event that matters for timing is written to the log as
"<CLOCK_MONOTONIC seconds> <event> <detail>", on the same clock as the
first-picture probe:
  ts-connect, ts-keyframe (first byte of the first key frame sent),
  hls-playlist, hls-segment (a segment's last byte sent).

It serves for --seconds at most and then stops by itself.
"""

import argparse
import bisect
import json
import os
import socketserver
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler


def packets(path):
    """(byte offset, dts seconds, is video key frame) of every packet."""
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries", "packet=pos,dts_time,flags,codec_type",
         "-of", "json", path], check=True, capture_output=True, text=True).stdout
    result = []
    for p in json.loads(out)["packets"]:
        if p.get("pos") in (None, "N/A") or p.get("dts_time") in (None, "N/A"):
            continue
        key = p.get("codec_type") == "video" and "K" in p.get("flags", "")
        result.append((int(p["pos"]), float(p["dts_time"]), key))
    result.sort()
    return result


class Stream:
    def __init__(self, path, hls_dir, segment_seconds):
        self.data = open(path, "rb").read()
        self.packets = packets(path)
        self.offsets = [p[0] for p in self.packets]
        self.keys = [p[0] for p in self.packets if p[2]]
        self.first_dts = self.packets[0][1]
        self.duration = self.packets[-1][1] - self.first_dts
        self.started = time.monotonic()
        self.hls_dir = hls_dir
        self.segment_seconds = segment_seconds
        self.segments = sorted(f for f in os.listdir(hls_dir) if f.endswith(".ts")) if hls_dir else []

    def live_index(self):
        """The packet being "broadcast" now (the stream plays once, then stays at its end)."""
        elapsed = min(time.monotonic() - self.started, self.duration - 15)
        target = self.first_dts + max(0.0, elapsed)
        for i, p in enumerate(self.packets):
            if p[1] >= target:
                # Start at a whole 188-byte transport packet.
                return i
        return len(self.packets) - 1


LOG_LOCK = threading.Lock()


def log(args, event, detail=""):
    line = "%.6f %s %s\n" % (time.monotonic(), event, detail)
    with LOG_LOCK:
        with open(args.log, "a") as f:
            f.write(line)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *unused):
        pass

    def do_GET(self):
        stream = self.server.stream
        args = self.server.args
        # A query (a channel number, say) only tells connections apart.
        path = self.path.split("?", 1)[0]
        try:
            if path == "/live.ts":
                self.serve_ts(stream, args)
            elif path == "/hls/live.m3u8":
                self.serve_playlist(stream, args)
            elif path.startswith("/hls/") and os.path.basename(path) in stream.segments:
                self.serve_segment(stream, args, os.path.basename(path))
            else:
                self.send_error(404)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def serve_ts(self, stream, args):
        self.send_response(200)
        self.send_header("Content-Type", "video/mp2t")
        self.send_header("Connection", "close")
        self.end_headers()
        log(args, "ts-connect")
        index = stream.live_index()
        start_offset = stream.offsets[index]
        start_dts = stream.packets[index][1]
        start_time = time.monotonic()
        first_key = stream.keys[bisect.bisect_left(stream.keys, start_offset)] \
            if bisect.bisect_left(stream.keys, start_offset) < len(stream.keys) else None
        sent = start_offset
        key_logged = False
        while sent < len(stream.data) and time.monotonic() - start_time < args.seconds:
            now = time.monotonic()
            # Everything whose timestamp is due, up to the next packet that is not.
            due = start_dts + (now - start_time)
            j = bisect.bisect_right([p[1] for p in stream.packets[index:index + 400]], due) + index
            index = max(index, j)
            until = stream.offsets[index] if index < len(stream.offsets) else len(stream.data)
            if until > sent:
                if not key_logged and first_key is not None and sent <= first_key < until:
                    self.wfile.write(stream.data[sent:first_key])
                    self.wfile.flush()
                    log(args, "ts-keyframe", "offset=%d" % first_key)
                    key_logged = True
                    sent = first_key
                self.wfile.write(stream.data[sent:until])
                self.wfile.flush()
                sent = until
            time.sleep(0.005)

    def serve_playlist(self, stream, args):
        # Segment i appears once it has been "broadcast" whole.
        elapsed = time.monotonic() - stream.started
        available = max(1, min(len(stream.segments), int(elapsed / stream.segment_seconds)))
        first = max(0, available - 3)
        lines = ["#EXTM3U", "#EXT-X-VERSION:3",
                 "#EXT-X-TARGETDURATION:%d" % round(stream.segment_seconds),
                 "#EXT-X-MEDIA-SEQUENCE:%d" % first]
        for name in stream.segments[first:available]:
            lines += ["#EXTINF:%.3f," % stream.segment_seconds, name]
        body = ("\n".join(lines) + "\n").encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/vnd.apple.mpegurl")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        log(args, "hls-playlist", "first=%d available=%d" % (first, available))

    def serve_segment(self, stream, args, name):
        body = open(os.path.join(stream.hls_dir, name), "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "video/mp2t")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        log(args, "hls-segment", name)


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A player that hangs up mid-stream is how every run ends.
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ts", required=True, help="MPEG-TS file of the channel")
    parser.add_argument("--hls", help="folder of the HLS segments (*.ts, in name order)")
    parser.add_argument("--segment-seconds", type=float, default=2.0)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True, help="the chosen port is written here")
    parser.add_argument("--seconds", type=float, default=600, help="serve this long at most")
    args = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    server.stream = Stream(args.ts, args.hls, args.segment_seconds)
    server.args = args
    threading.Timer(args.seconds, server.shutdown).start()
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(args.port_file + ".tmp", args.port_file)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())

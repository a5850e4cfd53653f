#!/usr/bin/env python3
"""A provider's "player API" on 127.0.0.1 for the account tests.

Answers player_api.php (login, live/film/series categories and lists,
film and series details), xmltv.php, and serves media files for
/live/USER/PASS/ID.EXT, /movie/USER/PASS/ID.EXT and /series/USER/PASS/ID.EXT
from --media-dir (files named live-ID.EXT, movie-ID.EXT, episode-ID.EXT).

The catalogue is the built-in one below, or --fixture FILE (the same shape
as JSON). --streams N adds N generated live channels and --films N
generated films (for sheer size); --formats says which live containers the
account allows (default "m3u8,ts").

Modes (--mode, or later GET /control?mode=NAME):
  normal       the API as most panels answer it;
  wrongpass    every login answers auth 0;
  expired      the account is known but expired;
  stall        requests are accepted and never answered;
  brokenjson   every API answer is cut off in the middle;
  notapi       every API answer is an HTML page;
  flipped      numbers sent as strings and numeric strings as numbers.

Prints "PORT <n>" on its first line once it listens, then serves until
killed or until stdin closes.
"""

import argparse
import copy
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

USER = "alice"
PASSWORD = "Pw-7zq!x9K"

CATALOGUE = {
    "live_categories": [
        {"category_id": "1", "category_name": "News", "parent_id": 0},
        {"category_id": "2", "category_name": "Sport", "parent_id": 0},
    ],
    "live_streams": [
        {"num": 1, "name": "Alpha News", "stream_type": "live", "stream_id": 101,
         "stream_icon": "LOGO/101.png", "epg_channel_id": "alpha.news",
         "category_id": "1", "tv_archive": 1, "tv_archive_duration": 3},
        {"num": 2, "name": "Beta\x07 News\n", "stream_type": "live", "stream_id": 102,
         "stream_icon": "file:///etc/passwd", "epg_channel_id": "beta.news",
         "category_id": "1", "tv_archive": 0, "tv_archive_duration": 0},
        {"num": 3, "name": "Gamma Sport", "stream_type": "live", "stream_id": 103,
         "stream_icon": "", "epg_channel_id": None, "category_id": "2"},
        {"num": 5, "name": "24", "stream_type": "live", "stream_id": 104,
         "stream_icon": "", "epg_channel_id": "", "category_id": "2"},
        # A broken entry: no id at all.
        {"num": 4, "name": "No Id", "stream_type": "live", "category_id": "2"},
    ],
    "vod_categories": [
        {"category_id": "10", "category_name": "Drama", "parent_id": 0},
        {"category_id": "11", "category_name": "Comedy", "parent_id": 0},
    ],
    "vod_streams": [
        {"num": 1, "name": "The Long Walk", "stream_type": "movie", "stream_id": 201,
         "stream_icon": "LOGO/201.png", "rating": "7.4", "rating_5based": 3.7,
         "category_id": "10", "container_extension": "mkv", "year": "2019"},
        {"num": 2, "name": "Quiet Harbour", "stream_type": "movie", "stream_id": 202,
         "stream_icon": "", "rating": 6, "category_id": "10", "container_extension": "mp4"},
        {"num": 3, "name": "Laughing Matter", "stream_type": "movie", "stream_id": 203,
         "stream_icon": "", "rating": "", "category_id": "11", "container_extension": "mp4"},
        # In a category the server does not list: only the whole list has it.
        {"num": 4, "name": "Lost Reel", "stream_type": "movie", "stream_id": 204,
         "stream_icon": "", "rating": "5", "category_id": "99", "container_extension": "mp4"},
    ],
    "vod_info": {
        "201": {"info": {"name": "The Long Walk", "plot": "A walk that takes long.",
                         "releasedate": "2019-05-01", "rating": "7.4", "duration_secs": 12,
                         "genre": "Drama", "movie_image": "LOGO/201.png"},
                "movie_data": {"stream_id": 201, "name": "The Long Walk",
                               "container_extension": "mkv", "category_id": "10"}},
    },
    "series_categories": [
        {"category_id": "20", "category_name": "Mystery", "parent_id": 0},
    ],
    "series": [
        {"num": 1, "name": "Fog Valley", "series_id": 301, "cover": "LOGO/301.png",
         "plot": "Fog, and a valley.", "releaseDate": "2021", "rating": "8.1",
         "category_id": "20"},
    ],
    "series_info": {
        "301": {
            "seasons": [{"season_number": 1, "name": "Season 1"},
                        {"season_number": 2, "name": "Season 2"}],
            "info": {"name": "Fog Valley", "plot": "Fog, and a valley."},
            "episodes": {
                "1": [
                    {"id": "401", "episode_num": 1, "title": "Fog Valley S01E01",
                     "container_extension": "mp4", "season": 1, "info": {"duration_secs": 6}},
                    {"id": "402", "episode_num": 2, "title": "Fog Valley S01E02",
                     "container_extension": "mp4", "season": 1, "info": {"duration_secs": 6}},
                ],
                "2": [
                    {"id": "411", "episode_num": 1, "title": "Fog Valley S02E01",
                     "container_extension": "mp4", "season": 2, "info": {}},
                ],
            },
        },
    },
}


def flipped(value):
    """Numbers become strings, numeric strings numbers: both occur in the wild."""
    if isinstance(value, dict):
        return {k: flipped(v) for k, v in value.items()}
    if isinstance(value, list):
        return [flipped(v) for v in value]
    if isinstance(value, bool):
        return value
    if isinstance(value, (int, float)):
        return str(value)
    if isinstance(value, str):
        for kind in (int, float):
            try:
                return kind(value)
            except ValueError:
                pass
    return value


class State:
    def __init__(self, catalogue, media_dir, mode, formats):
        self.catalogue = catalogue
        self.formats = formats
        self.media_dir = media_dir
        self.mode = mode
        self.lock = threading.Lock()
        self.requests = []


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def send_body(self, body, content_type="application/json", status=200):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        state = self.server.state
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        with state.lock:
            mode = state.mode
            state.requests.append(url.path + ("?action=" + query["action"] if "action" in query else ""))

        if url.path == "/control":
            with state.lock:
                if "mode" in query:
                    state.mode = query["mode"]
                log = "\n".join(state.requests).encode()
            return self.send_body(log, "text/plain")
        if url.path == "/player_api.php":
            return self.api(query, mode)
        if url.path == "/xmltv.php":
            return self.guide(query, mode)
        parts = [urllib.parse.unquote(p) for p in url.path.strip("/").split("/")]
        if len(parts) == 4 and parts[0] in ("live", "movie", "series"):
            return self.media(parts)
        if url.path.startswith("/logo/"):
            return self.send_body(b"", "image/png", 404)
        self.send_body(b"not found", "text/plain", 404)

    def stall(self):
        # Holds the connection open without a byte until the client leaves.
        try:
            while self.rfile.read(1):
                pass
        except OSError:
            pass
        self.close_connection = True

    def authorised(self, query, mode):
        return (mode not in ("wrongpass",) and query.get("username") == USER
                and query.get("password") == PASSWORD)

    def api(self, query, mode):
        if mode == "stall":
            return self.stall()
        if mode == "notapi":
            return self.send_body(b"<html><body>Welcome to nginx!</body></html>", "text/html")
        state = self.server.state
        cat = state.catalogue
        port = self.server.server_address[1]
        action = query.get("action", "")
        if not self.authorised(query, mode):
            answer = {"user_info": {"auth": 0}} if not action else []
        elif not action:
            expired = mode == "expired"
            answer = {
                "user_info": {
                    "username": USER, "password": PASSWORD, "message": "Welcome",
                    "auth": 1, "status": "Expired" if expired else "Active",
                    "exp_date": "1600000000" if expired else "4102444800",
                    "is_trial": "0", "active_cons": "1", "created_at": "1500000000",
                    "max_connections": "2",
                    "allowed_output_formats": state.formats,
                },
                "server_info": {
                    "url": "127.0.0.1", "port": str(port), "https_port": "",
                    "server_protocol": "http", "timezone": "UTC",
                    "timestamp_now": int(time.time()),
                },
            }
        elif action == "get_live_categories":
            answer = cat["live_categories"]
        elif action == "get_live_streams":
            answer = self.in_category(cat["live_streams"], query)
        elif action == "get_vod_categories":
            answer = cat["vod_categories"]
        elif action == "get_vod_streams":
            answer = self.in_category(cat["vod_streams"], query)
        elif action == "get_vod_info":
            answer = cat["vod_info"].get(query.get("vod_id", ""), {"info": [], "movie_data": {}})
        elif action == "get_series_categories":
            answer = cat["series_categories"]
        elif action == "get_series":
            answer = self.in_category(cat["series"], query)
        elif action == "get_series_info":
            answer = cat["series_info"].get(query.get("series_id", ""), {"seasons": [], "episodes": []})
        else:
            answer = []
        answer = json.loads(json.dumps(answer).replace("LOGO/", "http://127.0.0.1:%d/logo/" % port))
        if mode == "flipped":
            answer = flipped(answer)
        body = json.dumps(answer).encode()
        if mode == "brokenjson":
            body = body[: max(1, len(body) // 2)]
        self.send_body(body)

    @staticmethod
    def in_category(entries, query):
        wanted = query.get("category_id")
        if not wanted:
            return entries
        return [e for e in entries if str(e.get("category_id")) == wanted]

    def guide(self, query, mode):
        if mode == "stall":
            return self.stall()
        if not self.authorised(query, mode):
            return self.send_body(b"", "text/plain", 401)
        now = int(time.time()) // 3600 * 3600
        fmt = lambda t: time.strftime("%Y%m%d%H%M%S +0000", time.gmtime(t))
        lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<tv>"]
        for s in self.server.state.catalogue["live_streams"]:
            if s.get("epg_channel_id"):
                lines.append('<channel id="%s"><display-name>%s</display-name></channel>'
                             % (s["epg_channel_id"], s["name"].strip()))
        for s in self.server.state.catalogue["live_streams"]:
            cid = s.get("epg_channel_id")
            if cid:
                for h in range(-2, 4):
                    lines.append('<programme start="%s" stop="%s" channel="%s"><title>%s hour %d</title></programme>'
                                 % (fmt(now + h * 3600), fmt(now + (h + 1) * 3600), cid, cid, h))
        lines.append("</tv>")
        self.send_body("\n".join(lines).encode(), "application/xml")

    def media(self, parts):
        kind, user, password, leaf = parts
        if user != USER or password != PASSWORD or self.server.state.mode == "wrongpass":
            return self.send_body(b"", "text/plain", 401)
        stem, _, ext = leaf.partition(".")
        prefix = {"live": "live", "movie": "movie", "series": "episode"}[kind]
        path = os.path.join(self.server.state.media_dir or "", "%s-%s.%s" % (prefix, stem, ext))
        if not self.server.state.media_dir or not os.path.isfile(path):
            return self.send_body(b"no such stream", "text/plain", 404)
        size = os.path.getsize(path)
        start, end = 0, size - 1
        rng = self.headers.get("Range", "")
        if rng.startswith("bytes="):
            first, _, last = rng[6:].partition("-")
            start = int(first) if first else 0
            end = min(int(last), size - 1) if last else size - 1
        if start >= size:
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(206 if rng else 200)
        self.send_header("Content-Type", "video/mp2t" if ext == "ts" else "application/octet-stream")
        self.send_header("Accept-Ranges", "bytes")
        if rng:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        self.send_header("Content-Length", str(end - start + 1))
        self.end_headers()
        with open(path, "rb") as f:
            f.seek(start)
            left = end - start + 1
            try:
                while left > 0:
                    piece = f.read(min(65536, left))
                    if not piece:
                        break
                    self.wfile.write(piece)
                    left -= len(piece)
            except OSError:
                pass


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", default="normal")
    parser.add_argument("--fixture")
    parser.add_argument("--media-dir")
    parser.add_argument("--streams", type=int, default=0)
    parser.add_argument("--films", type=int, default=0)
    parser.add_argument("--formats", default="m3u8,ts")
    args = parser.parse_args()

    catalogue = copy.deepcopy(CATALOGUE)
    if args.fixture:
        with open(args.fixture, encoding="utf-8") as f:
            catalogue.update(json.load(f))
    for n in range(args.streams):
        catalogue["live_streams"].append(
            {"num": 1000 + n, "name": "Generated %d" % n, "stream_type": "live",
             "stream_id": 100000 + n, "stream_icon": "", "epg_channel_id": "gen.%d" % n,
             "category_id": "2", "tv_archive": 0})
    for n in range(args.films):
        catalogue["vod_streams"].append(
            {"num": 1000 + n, "name": "Generated Film %d" % n, "stream_type": "movie",
             "stream_id": 500000 + n, "stream_icon": "", "rating": str(n % 10),
             "category_id": "10" if n % 2 else "11", "container_extension": "mp4",
             "year": str(1950 + n % 70)})

    server = Server(("127.0.0.1", 0), Handler)
    server.state = State(catalogue, args.media_dir, args.mode,
                         [f for f in args.formats.split(",") if f])
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # Ends with the test that started it, even when that one crashed.
    try:
        while sys.stdin.read(1):
            pass
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

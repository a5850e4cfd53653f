#!/usr/bin/env python3
"""Writes a synthetic XMLTV guide for the guide benchmark to standard output.

    tests/bench/make-guide.py --channels 1000 --days 14 | gzip -1 > guide.xml.gz

Channels "ch0001.bench" ... with display names "Bench Channel 1" ...; each
day of each channel is filled with programmes of 15 to 60 minutes (about 45 a day) with
titles, episode numbers, categories and descriptions of a few sentences made
from a word list. The same arguments give the same guide (fixed seed).
"""
import argparse
import random
import sys
from datetime import datetime, timedelta, timezone

WORDS = ("the of and a to in is you that it he was for on are as with his they at be this have from or one "
         "had by word but not what all were we when your can said there use an each which she do how their if "
         "will up other about out many then them these so some her would make like him into time has look two "
         "more write go see number no way could people my than first water been call who oil its now find long "
         "down day did get come made may part journey island detective garden kitchen mountain river winter "
         "summer orchestra election market harbour village family secret evidence planet ocean history").split()
GENRES = ["News", "Documentary", "Drama", "Comedy", "Sports", "Children", "Music", "Film", "Magazine", "Series"]
NOUNS = ["Island", "Kitchen", "Detective", "Garden", "Journey", "Mountain", "Harbour", "Village", "Planet",
         "Orchestra", "Market", "Family", "Secret", "Evidence", "River", "Winter", "Summer", "Night", "City"]
ADJECTIVES = ["Great", "Hidden", "Last", "Wild", "Northern", "Little", "Golden", "Lost", "Modern", "Ancient"]


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def sentence(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randint(8, 22))]
    return " ".join(words).capitalize() + "."


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--channels", type=int, default=1000)
    parser.add_argument("--days", type=int, default=14)
    parser.add_argument("--start", default="", help="first day, YYYYMMDD (default: yesterday)")
    parser.add_argument("--sentences", type=int, default=24, help="most sentences of a description")
    args = parser.parse_args()

    rng = random.Random(29)
    if args.start:
        first = datetime.strptime(args.start, "%Y%m%d").replace(tzinfo=timezone.utc)
    else:
        today = datetime.now(timezone.utc).replace(hour=0, minute=0, second=0, microsecond=0)
        first = today - timedelta(days=1)
    end = first + timedelta(days=args.days)
    out = sys.stdout
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE tv SYSTEM "xmltv.dtd">\n'
              '<tv generator-info-name="make-guide">\n')
    for n in range(1, args.channels + 1):
        out.write('  <channel id="ch%04d.bench">\n    <display-name>Bench Channel %d</display-name>\n'
                  '    <icon src="http://127.0.0.1/logos/%d.png"/>\n  </channel>\n' % (n, n, n))
    fmt = "%Y%m%d%H%M%S +0000"
    for n in range(1, args.channels + 1):
        t = first
        episode = 0
        while t < end:
            length = timedelta(minutes=rng.choice((15, 15, 30, 30, 30, 45, 60)))
            title = "The %s %s" % (rng.choice(ADJECTIVES), rng.choice(NOUNS))
            episode += 1
            desc = " ".join(sentence(rng) for _ in range(rng.randint(3, args.sentences)))
            out.write('  <programme start="%s" stop="%s" channel="ch%04d.bench">\n'
                      '    <title lang="en">%s</title>\n    <sub-title lang="en">%s</sub-title>\n'
                      '    <desc lang="en">%s</desc>\n    <category lang="en">%s</category>\n'
                      '    <episode-num system="xmltv_ns">%d.%d.</episode-num>\n  </programme>\n'
                      % (t.strftime(fmt), (t + length).strftime(fmt), n, escape(title),
                         escape(sentence(rng)[:60]), escape(desc), rng.choice(GENRES), episode // 20, episode % 20))
            t += length
    out.write("</tv>\n")


if __name__ == "__main__":
    main()

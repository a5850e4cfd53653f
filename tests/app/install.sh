#!/usr/bin/env bash
# Installs the built program into a scratch folder, as `cmake --install`
# does for a user, and checks what lands there: the program (which runs),
# its desktop entry, icons, AppStream data and translations; the desktop
# entry and the AppStream data pass their validators.
set -u
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail=0
check() { if ! eval "$1"; then echo "FAIL: $2"; fail=1; fi; }

if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log"; rm -f "$prefix.log"
    exit 1
fi
rm -f "$prefix.log"

id=org.zentavo.Zentavo
for file in bin/zentavo share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/zentavo.svg share/languages/German.qm share/languages/Chinese.qm; do
    check '[ -s "$prefix/$file" ]' "$file was not installed"
done
for size in 16 22 24 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/zentavo.png
    check '[ -s "$png" ] && file "$png" | grep -q "$size x $size"' "no $size pixel icon"
done
if [ -e "$source/LICENSE" ]; then
    check '[ -s "$prefix/share/doc/zentavo/LICENSE" ]' "the licence was not installed"
fi

desktop=$prefix/share/applications/$id.desktop
if command -v desktop-file-validate >/dev/null; then
    check 'desktop-file-validate "$desktop"' "desktop-file-validate: $(desktop-file-validate "$desktop" 2>&1)"
else
    echo "FAIL: desktop-file-validate is not installed (desktop-file-utils)"; fail=1
fi
# Channel lists open with the player, and the media it plays.
for type in audio/x-mpegurl application/vnd.apple.mpegurl video/mp4 video/x-matroska audio/mpeg; do
    check 'grep -q "^MimeType=.*$type;" "$desktop"' "the desktop entry does not take $type"
done
if command -v appstreamcli >/dev/null; then
    check 'appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null 2>&1' \
        "appstreamcli validate: $(appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" 2>&1)"
else
    echo "FAIL: appstreamcli is not installed (appstream)"; fail=1
fi

version=$(HOME=$prefix QT_QPA_PLATFORM=offscreen "$prefix/bin/zentavo" --version 2>/dev/null)
check '[ "$version" = "zentavo 1.7.6" ]' "the installed program said '$version' to --version"

[ $fail -eq 0 ] && echo "install checks passed"
exit $fail

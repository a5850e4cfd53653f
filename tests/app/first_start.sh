#!/usr/bin/env bash
# Starts the player in a home folder that has never seen it, as a user
# would, and checks what the first start leaves behind.
set -u
program=$1
home=$(mktemp -d)
log=$home/zentavo.log
trap 'rm -rf "$home"' EXIT

# The line looked for below is a debug line of the start-up.
HOME=$home QT_LOGGING_RULES="zentavo.app.debug=true" "$program" >"$log" 2>&1 &
pid=$!
# The window is shown before the event loop starts, and then this line goes out.
for _ in $(seq 1 100); do
    grep -q "main threadID:" "$log" && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
running=yes
kill -0 $pid 2>/dev/null || running=no
# A normal stop: the window closes and the running mark goes.
kill -TERM $pid 2>/dev/null
wait $pid 2>/dev/null

fail=0
check() { if ! eval "$1"; then echo "FAIL: $2"; fail=1; fi; }
check '[ $running = yes ]' "the player was not running after start-up"
check 'grep -q "main threadID:" "$log"' "the main window was not shown"
base=$home/.config/zentavo
for folder in "" etc data state share share/themes/skins share/themes/widgets; do
    check '[ -d "$base/$folder" ]' "missing folder $base/$folder"
done
# A first start is no crash: it changes no setting (nothing writes user.conf
# before the user changes one), and a normal stop takes its running mark away.
check '[ ! -e "$base/etc/user.conf" ]' "the first start wrote user.conf"
check '[ -d "$base/state/running" ] && [ -z "$(ls -A "$base/state/running")" ]' "a running mark is left after a normal stop"
if [ $fail -ne 0 ]; then
    echo "--- player output"; tail -n 40 "$log"
    exit 1
fi
echo "first start checks passed"

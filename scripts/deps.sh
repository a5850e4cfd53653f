#!/usr/bin/env bash
# Installs the Debian 12 packages Zentavo needs that are not installed yet.
#   scripts/deps.sh          packages to build and run the player (with the VAAPI/VDPAU
#                            runtimes hardware decoding tries, and a CJK subtitle font)
#   scripts/deps.sh --test   also what the test suite needs (Xvfb, PulseAudio, ffmpeg, sox,
#                            xdotool, a window manager, the tesseract OCR, Python, a session bus
#                            and a secret store (GNOME Keyring),
#                            the desktop entry and AppStream validators, gdb for the stacks of
#                            a hung close in the robustness runs)
#   scripts/deps.sh --fuzz   also clang and its runtime for the fuzz targets (scripts/fuzz.sh)
# Nothing is downloaded when everything is already there.
set -euo pipefail

build_packages=(
    build-essential cmake pkg-config
    qtbase5-dev qtmultimedia5-dev libqt5multimedia5-plugins libqt5opengl5-dev
    qttools5-dev qttools5-dev-tools
    libavcodec-dev libavformat-dev libavfilter-dev libswscale-dev libswresample-dev libavutil-dev
    libpulse-dev libass-dev libuchardet-dev libkf5archive-dev qtkeychain-qt5-dev libexpat1-dev libqt5sql5-sqlite
    fonts-font-awesome fonts-wqy-zenhei
    libva2 libva-drm2 libva-x11-2 libvdpau1 mesa-va-drivers vdpau-driver-all libvdpau-va-gl1
)
test_packages=(ffmpeg xvfb xauth xdotool x11-utils openbox libxfixes-dev
    pulseaudio pulseaudio-utils sox tesseract-ocr tesseract-ocr-eng python3 xz-utils gzip libxml2-utils
    dbus-daemon dbus-bin gnome-keyring desktop-file-utils appstream file gdb)
fuzz_packages=(clang libclang-rt-dev)

packages=("${build_packages[@]}")
if [ "${1:-}" = "--test" ]; then
    packages+=("${test_packages[@]}")
fi
if [ "${1:-}" = "--fuzz" ]; then
    packages+=("${fuzz_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"

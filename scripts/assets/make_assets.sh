#!/usr/bin/env bash
# Regenerates the three binary resources in web/ from the sources beside this
# script and checks each one: the built-in cabinet impulse response, the maker
# logo and the product icon. Needs python3 and rsvg-convert (librsvg2-bin).
# The output is byte-for-byte the same on every run.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
web="$(cd "$here/../.." && pwd)/web"
mkdir -p "$web"

command -v rsvg-convert >/dev/null || { echo "make_assets: rsvg-convert not found (apt-get install librsvg2-bin)" >&2; exit 1; }

python3 "$here/make_cabinet_ir.py" "$web/2 x 12 CABINET.WAV"

# rsvg-convert writes 8-bit RGBA and no time or text chunks.
rsvg-convert --width 339 --height 185 --format png \
    --output "$web/orvel-audio-logo.png" "$here/orvel-audio-logo.svg"
rsvg-convert --width 1024 --height 1024 --format png \
    --output "$web/VB icon logo sm.png" "$here/vb-icon.svg"

python3 "$here/check_png.py" "$web/orvel-audio-logo.png" 339 185
python3 "$here/check_png.py" "$web/VB icon logo sm.png" 1024 1024

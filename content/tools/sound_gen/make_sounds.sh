#!/bin/sh
# Builds the sound synthesiser and writes every sound into content/sounds/.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../sounds}
bin=${TMPDIR:-/tmp}/bw_sound_gen
g++ -std=c++20 -O2 -Wall -Wextra -o "$bin" "$here/sound_gen.cpp"
mkdir -p "$out"
"$bin" "$out"

#!/bin/sh
# Builds the campus generator and rewrites the campus scene and its materials.
set -e
here=$(cd "$(dirname "$0")" && pwd)
content=${1:-$here/../..}
bin=${TMPDIR:-/tmp}/bw_campus_gen
g++ -std=c++20 -O1 -Wall -Wextra -Wpedantic -Wshadow=local -o "$bin" "$here/campus_gen.cpp"
mkdir -p "$content/scenes" "$content/materials"
"$bin" "$content"

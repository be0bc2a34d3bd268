#!/bin/sh
# Renders a copy of the shipped demo with orvx and compares every frame with what an
# independent tool makes of the same input (mirrored left to right, widened to 16 bits).
# Arguments: the orvx program and the source tree.
set -e
orvx=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/demo" "$work/demo"
mkdir -p "$work/build/demo"
"$orvx" -exec "$work/demo/demo.orv" -t 1-5
# The five references in one run of oiiotool (-d holds for every output after it).
set -- -d uint16
for i in 1 2 3 4 5; do
    set -- "$@" "$src/demo/frames/plate.000$i.tif" --flop -o "$work/ref$i.tif"
done
oiiotool "$@"
for i in 1 2 3 4 5; do
    out="$work/build/demo/plate_out.000$i.tif"
    idiff -a "$work/ref$i.tif" "$out" >/dev/null || { echo "frame $i differs"; exit 1; }
done
echo "demo: five frames match"

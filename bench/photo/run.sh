#!/usr/bin/env bash
# Photo benchmark (not run by CI): 50 twelve-megapixel JPEGs converted to WebP at 1080 px
# by the engine and by the `vips` program (Debian libvips-tools), and one cut-out of a
# twelve-megapixel photo. Prints the times and the engine/vips ratio (goal: at most 1.0).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
count=${COUNT:-50}

cmake --build "$build" --target kestrova_photo_bench >/dev/null
bench="$build/bench/photo/kestrova_photo_bench"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/ours" "$work/vips"

# A 4000 × 3000 photo-like picture: the test portrait enlarged with fine grain added.
vips resize "$root/tests/fixtures/photo/astronaut.jpg" "$work/big.v" 20
vips extract_area "$work/big.v" "$work/crop.v" 0 500 4000 3000
vips gaussnoise "$work/noise.v" 4000 3000 --sigma 6 --mean 0
vips bandjoin "$work/noise.v $work/noise.v $work/noise.v" "$work/noise3.v"
vips add "$work/crop.v" "$work/noise3.v" "$work/sum.v"
vips cast "$work/sum.v" "$work/photo.jpg[Q=92]" uchar
for i in $(seq -w 1 "$count"); do cp "$work/photo.jpg" "$work/in/photo$i.jpg"; done
echo "input: $count × $(vipsheader "$work/photo.jpg") ($(du -h "$work/photo.jpg" | cut -f1) each)"

start=$(date +%s%N)
"$bench" convert "$work/in" "$work/ours" >/dev/null
ours=$(( $(date +%s%N) - start ))

start=$(date +%s%N)
for f in "$work"/in/*.jpg; do
    name=$(basename "$f" .jpg)
    vips thumbnail "$f" "$work/vips/$name.webp[Q=85,strip]" 1080 --height 1080 --size down
done
theirs=$(( $(date +%s%N) - start ))

awk -v a="$ours" -v b="$theirs" \
    'BEGIN { printf "engine: %.2f s   vips: %.2f s   ratio: %.2f\n", a / 1e9, b / 1e9, a / b }'
"$bench" cutout "$work/photo.jpg"

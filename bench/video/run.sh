#!/usr/bin/env bash
# Times the video engine against the ffmpeg program doing the same work with the same codec
# settings, and prints each ratio (ours / ffmpeg; at most 1.0 is the goal).
# Usage: bench/video/run.sh [build folder]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
bench=$build/bench/video/kestrova-video-bench
cmake --build "$build" --target kestrova-video-bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff=(ffmpeg -hide_banner -nostdin -loglevel error -y)
rounds=${ROUNDS:-3}

echo "Making inputs in $work …"
"${ff[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 \
    -t 60 -c:v libx264 -preset veryfast -b:v 8M -g 60 -pix_fmt yuv420p -c:a aac -b:a 160k \
    -ac 2 -movflags +faststart "$work/input.mp4"
"${ff[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 \
    -t 60 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -b:v 6M -g 60 \
    -c:a libopus -b:a 128k "$work/input.webm"

seconds() { # runs "$@", prints the wall time in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
run_case() { # name, ours command…, --, ffmpeg command…
    local name=$1; shift
    local ours=() theirs=()
    while [ "$1" != "--" ]; do ours+=("$1"); shift; done; shift
    theirs=("$@")
    # Alternating rounds, best of each: the machine's other load hits both sides alike.
    local a=1e9 b=1e9 t
    for ((round = 0; round < rounds; ++round)); do
        rm -rf "$work/out" && mkdir -p "$work/out"
        t=$(seconds "${ours[@]}")
        a=$(awk -v x="$a" -v y="$t" 'BEGIN { print (y < x ? y : x) }')
        rm -rf "$work/out" && mkdir -p "$work/out"
        t=$(seconds "${theirs[@]}")
        b=$(awk -v x="$b" -v y="$t" 'BEGIN { print (y < x ? y : x) }')
    done
    printf '%-26s ours %7.2f s   ffmpeg %7.2f s   ratio %5.2f\n' "$name" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"
}

in=$work/input.mp4
webm=$work/input.webm
x264=(-c:v libx264 -preset veryfast -profile:v high -pix_fmt yuv420p -g 60)
aac=(-c:a aac -ac 2 -ar 48000)

copy=$(seconds cp "$in" "$work/copy.mp4")
printf '%-26s %7.2f s\n' "plain file copy" "$copy"

run_case "fast trim 10-40 s" "$bench" trim "$in" 10 40 "$work/out" -- \
    "${ff[@]}" -ss 10 -i "$in" -t 30 -map 0:v:0 -map 0:a:0 -c copy -movflags +faststart "$work/out/ff.mp4"

run_case "H.264 transcode 4 Mb/s" "$bench" transcode "$in" "$work/out" 4000000 -- \
    "${ff[@]}" -i "$in" "${x264[@]}" -b:v 4000000 "${aac[@]}" -b:a 128k -movflags +faststart "$work/out/ff.mp4"

# The compress page's choice for 720p at bpp 0.07: 1,935,360 b/s.
run_case "compress to 720p" "$bench" compress "$in" "$work/out" 1280 1935360 -- \
    "${ff[@]}" -i "$in" -vf scale=1280:720 "${x264[@]}" -b:v 1935360 "${aac[@]}" -b:a 128k \
    -movflags +faststart "$work/out/ff.mp4"

# 20 MB for 60 s: 2,464,000 b/s video at 720p, 96 kb/s sound.
run_case "compress to 20 MB" "$bench" size "$in" "$work/out" 20000000 -- \
    "${ff[@]}" -i "$in" -vf scale=1280:720 "${x264[@]}" -b:v 2464000 "${aac[@]}" -b:a 96k \
    -movflags +faststart "$work/out/ff.mp4"

run_case "GIF 10 s, 15 fps, 480 px" "$bench" gif "$in" "$work/out" 0 10 15 480 -- \
    "${ff[@]}" -t 10 -i "$in" -filter_complex \
    "fps=15,scale=480:-1:flags=bicubic,split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=none" \
    -loop 0 "$work/out/ff.gif"

run_case "compress VP9 WebM to 720p" "$bench" compress "$webm" "$work/out" 1280 1935360 -- \
    "${ff[@]}" -i "$webm" -vf scale=1280:720 "${x264[@]}" -b:v 1935360 "${aac[@]}" -b:a 128k \
    -movflags +faststart "$work/out/ff.mp4"

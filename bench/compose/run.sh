#!/bin/sh
# Compositions against the ffmpeg program on a 1080p, 60 s clip: cutting to three kept
# ranges (trim/concat) and mixing a second sound under the video (amix), both encoded with
# the same settings (x264 veryfast, High profile, the same average rate, key frame every
# 2 s, AAC 160 kb/s). Prints the times and our time ÷ ffmpeg's (goal: at most 1.0).
# Not run by CI. Usage: bench/compose/run.sh [work folder]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$root/build-bench/compose}
build=$root/build-bench
mkdir -p "$work"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target kestrova_compose_bench >/dev/null
driver=$build/bench/compose/kestrova_compose_bench

video=$work/source-1080p.mp4
sound=$work/second-sound.m4a
if [ ! -f "$video" ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 \
        -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 \
        -c:v libx264 -preset medium -b:v 8M -pix_fmt yuv420p -c:a aac -b:a 160k -ac 2 "$video"
fi
if [ ! -f "$sound" ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "anoisesrc=color=pink:amplitude=0.2:duration=70" \
        -ar 48000 -ac 2 -c:a aac -b:a 160k "$sound"
fi

# The average video rate the compositions choose: the source's rate × 1.1 − 160 kb/s.
bytes=$(stat -c %s "$video")
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
rate=$(awk -v b="$bytes" -v d="$duration" 'BEGIN { r = int(b * 8 / d * 1.1) - 160000; if (r < 500000) r = 500000; print r }')
encode="-c:v libx264 -preset veryfast -profile:v high -b:v $rate -g 60 -pix_fmt yuv420p -c:a aac -b:a 160k -movflags +faststart"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

rm -f "$work"/*cut*.mp4 "$work"/*mixed*.mp4
ours_cut=$("$driver" cut "$video" "$work" | cut -d' ' -f1)
t0=$(now)
ffmpeg -nostdin -v error -y -i "$video" -filter_complex \
    "[0:v]trim=5:15,setpts=PTS-STARTPTS[v0];[0:a]atrim=5:15,asetpts=PTS-STARTPTS[a0];\
[0:v]trim=25:35,setpts=PTS-STARTPTS[v1];[0:a]atrim=25:35,asetpts=PTS-STARTPTS[a1];\
[0:v]trim=45:55,setpts=PTS-STARTPTS[v2];[0:a]atrim=45:55,asetpts=PTS-STARTPTS[a2];\
[v0][a0][v1][a1][v2][a2]concat=n=3:v=1:a=1[v][a]" \
    -map "[v]" -map "[a]" $encode "$work/ffmpeg-cut.mp4"
ffmpeg_cut=$(seconds "$t0" "$(now)")

ours_mix=$("$driver" mix "$video" "$sound" "$work" | cut -d' ' -f1)
t0=$(now)
ffmpeg -nostdin -v error -y -i "$video" -i "$sound" -filter_complex \
    "[0:a]volume=0.3[o];[o][1:a]amix=inputs=2:duration=first:normalize=0[a]" \
    -map 0:v -map "[a]" $encode "$work/ffmpeg-mixed.mp4"
ffmpeg_mix=$(seconds "$t0" "$(now)")

printf '%-6s %10s %10s %8s\n' task ours ffmpeg ratio
for task in cut mix; do
    eval o=\$ours_$task f=\$ffmpeg_$task
    printf '%-6s %9.2fs %9.2fs %8.2f\n' "$task" "$o" "$f" "$(awk -v o="$o" -v f="$f" 'BEGIN { print o / f }')"
done

#!/usr/bin/env bash
# Audio benchmark: a 10-minute stereo WAV converted to M4A, MP3 and FLAC, loudness-normalised
# and measured, by our engine and by the ffmpeg program; prints seconds and ratios ours/ffmpeg.
#   bench/audio/run.sh [build folder]     (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
driver="$build/bench/audio/kestrova_audio_bench"
cmake --build "$build" --target kestrova_audio_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input="$work/input.wav"
# Music-like material: pink noise under a chord that swells, 48 kHz stereo 16-bit.
ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "anoisesrc=color=pink:amplitude=0.08:sample_rate=48000:duration=600" \
    -f lavfi -i "aevalsrc=0.2*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.1*t))+0.1*sin(2*PI*330*t)|0.2*sin(2*PI*277*t)+0.1*sin(2*PI*440*t):s=48000:d=600" \
    -filter_complex "[0:a]aformat=channel_layouts=stereo[n];[n][1:a]amix=inputs=2:normalize=0" \
    -c:a pcm_s16le "$input"

# The best of three runs of each, so other work on the machine disturbs the figures less.
best() { printf "%s\n" "$@" | sort -g | head -1; }
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc -l; }
ours1() { mkdir -p "$work/ours"; "$driver" "$1" "$input" "$work/ours" 2>/dev/null; rm -rf "$work/ours"; }
ours() { best "$(ours1 "$1")" "$(ours1 "$1")" "$(ours1 "$1")"; }
ff1() { seconds ffmpeg -nostdin -hide_banner -y -i "$input" "$@"; }
ff() { best "$(ff1 "$@")" "$(ff1 "$@")" "$(ff1 "$@")"; }

printf "%-10s %10s %10s %8s\n" operation ours ffmpeg ratio
row() {
    local name=$1 a=$2 b=$3
    printf "%-10s %10.2f %10.2f %8.2f\n" "$name" "$a" "$b" "$(echo "$a / $b" | bc -l)"
}
row m4a      "$(ours m4a)"      "$(ff -c:a aac -b:a 192k "$work/ff.m4a")"
row mp3      "$(ours mp3)"      "$(ff -c:a libmp3lame -b:a 192k "$work/ff.mp3")"
row flac     "$(ours flac)"     "$(ff -c:a flac "$work/ff.flac")"
row loudnorm "$(ours loudnorm)" "$(ff -af loudnorm=I=-16 -ar 48000 -c:a pcm_s16le "$work/ff.wav")"
row loudness "$(ours loudness)" "$(ff -af ebur128 -f null -)"

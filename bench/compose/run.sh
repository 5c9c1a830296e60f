#!/usr/bin/env bash
# Composition cases for bench/run, on a 1080p, 60 s clip: cutting to three kept ranges
# (trim/concat) and mixing a second sound under the video (amix), both encoded with the same
# settings as the ffmpeg program (x264 veryfast, High profile, the same average rate, key frame
# every 2 s, AAC 160 kb/s).
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" compose "$@"

target=kestrova_compose_bench

cases() {
    local driver=$drivers/kestrova_compose_bench video=$work/source-1080p.mp4
    local sound=$work/second-sound.m4a
    "${ff[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 \
        -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 \
        -c:v libx264 -preset medium -b:v 8M -pix_fmt yuv420p -c:a aac -b:a 160k -ac 2 "$video"
    "${ff[@]}" -f lavfi -i "anoisesrc=color=pink:amplitude=0.2:duration=70" \
        -ar 48000 -ac 2 -c:a aac -b:a 160k "$sound"

    local encode
    composition_encode "$video"

    compare "cut to 3 ranges" ffmpeg "$driver" cut "$video" "$work/out" -- \
        "${ff[@]}" -i "$video" -filter_complex \
        "[0:v]trim=5:15,setpts=PTS-STARTPTS[v0];[0:a]atrim=5:15,asetpts=PTS-STARTPTS[a0];\
[0:v]trim=25:35,setpts=PTS-STARTPTS[v1];[0:a]atrim=25:35,asetpts=PTS-STARTPTS[a1];\
[0:v]trim=45:55,setpts=PTS-STARTPTS[v2];[0:a]atrim=45:55,asetpts=PTS-STARTPTS[a2];\
[v0][a0][v1][a1][v2][a2]concat=n=3:v=1:a=1[v][a]" \
        -map "[v]" -map "[a]" "${encode[@]}" "$work/out/ffmpeg-cut.mp4"
    compare "mix a second sound" ffmpeg "$driver" mix "$video" "$sound" "$work/out" -- \
        "${ff[@]}" -i "$video" -i "$sound" -filter_complex \
        "[0:a]volume=0.3[o];[o][1:a]amix=inputs=2:duration=first:normalize=0[a]" \
        -map 0:v -map "[a]" "${encode[@]}" "$work/out/ffmpeg-mixed.mp4"
}

#!/usr/bin/env bash
# Caption cases for bench/run: burning SRT lines into a 60 s 1080p clip in the default look,
# against the same composition without captions and against the ffmpeg program's subtitles
# filter at the same encoder settings (x264 veryfast, High profile, the same average rate);
# the drawing time of one 1080×1920 caption frame of every style; and the time of a 10 s
# 1080×1920 generated video (gradient, bars waveform, captions).
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" captions "$@"

target=kestrova_captions_bench

cases() {
    local driver=$drivers/kestrova_captions_bench video=$work/source-1080p.mp4 srt=$work/lines.srt
    "${ff[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 \
        -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 \
        -c:v libx264 -preset medium -b:v 8M -pix_fmt yuv420p -c:a aac -b:a 160k -ac 2 "$video"
    # A caption line of three to four words every 2 s, on screen for 1.8 s.
    : >"$srt"
    local i
    for ((i = 0; i < 30; ++i)); do
        printf '%d\n00:00:%02d,000 --> 00:00:%02d,800\nLine %d of the burned captions\n\n' \
            $((i + 1)) $((2 * i)) $((2 * i + 1)) "$i" >>"$srt"
    done

    local encode
    composition_encode "$video"

    compare "burn-in vs no captions" plain "$driver" burn "$video" "$srt" "$work/out" -- \
        "$driver" plain "$video" "$work/out"
    compare "burn-in vs every frame drawn, no captions" drawn "$driver" burn "$video" "$srt" \
        "$work/out" -- "$driver" drawn "$video" "$work/out"
    compare "burn-in vs subtitles filter" ffmpeg "$driver" burn "$video" "$srt" "$work/out" -- \
        "${ff[@]}" -i "$video" -vf "subtitles=$srt" "${encode[@]}" "$work/out/ffmpeg-burned.mp4"
    "$driver" frames 50
    rm -rf "$work/out" && mkdir -p "$work/out"
    "$driver" generated "$work/out"
}

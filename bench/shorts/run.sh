#!/usr/bin/env bash
# Shorts case for bench/run: three 30 s shorts of a 10-minute 1080p talk (espeak-ng speech
# under a test picture) against the ffmpeg program encoding the same 90 s as 1080×1920 at the
# shorts' settings (x264 veryfast, High profile, the source's rate × 1.25 − 160 kb/s, key frame
# every 2 s, AAC 160 kb/s). The transcription is done first and timed apart: the job takes it
# from the memo, as a second run on the same file does. Goal: ours at most 1.2 × ffmpeg.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" shorts "$@"

target=kestrova_shorts_bench

cases() {
    local driver=$drivers/kestrova_shorts_bench video=$work/talk-1080p.mp4
    local sentences=(
        "Why do most videos lose their viewers in the first few seconds?"
        "The secret is a strong opening that tells people what they will get."
        "Never start with a long introduction about yourself."
        "Show the result first, then explain how you got there."
        "You can test this with your next three uploads and compare the numbers."
        "The worst mistake is to hide the best part at the very end."
        "Stop guessing and look at where people leave the video."
        "Nobody minds a short pause, but a slow start costs you the audience."
    )
    local i text=""
    for ((i = 0; i < 26; ++i)); do
        text+="${sentences[*]} "
    done
    printf '%s\n' "$text" >"$work/talk.txt"
    espeak-ng -w "$work/speech.wav" -f "$work/talk.txt"
    "${ff[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=600 -i "$work/speech.wav" \
        -af apad -t 600 -c:v libx264 -preset veryfast -b:v 8M -g 60 -pix_fmt yuv420p \
        -c:a aac -b:a 160k -ac 2 "$video"

    local bytes duration rate
    bytes=$(stat -c %s "$video")
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
    rate=$(awk -v b="$bytes" -v d="$duration" 'BEGIN { r = int(b * 8 / d * 1.25) - 160000; if (r < 500000) r = 500000; print r }')
    local encode=(-c:v libx264 -preset veryfast -profile:v high -b:v "$rate" -g 60 -pix_fmt yuv420p
        -c:a aac -b:a 160k -movflags +faststart)
    local vertical="scale=-2:1920,crop=1080:1920"

    # The driver's own settings stay out of the person's: a scratch home.
    local home=$work/home
    mkdir -p "$home"
    local ours=(env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
        XDG_CACHE_HOME="$home/cache" "$driver" "$video" "$work/out" 3 30)
    local a=1e9 am=0 listen=0 b=1e9 bm=0 round
    for ((round = 0; round < rounds; ++round)); do
        measure "${ours[@]}"
        local heard made
        # The driver's own line: the seconds of the transcription and of the shorts.
        read -r heard made < <(grep -E '^[0-9.]+ [0-9.]+$' "$work/.log" | head -1)
        if awk -v x="$made" -v y="$a" 'BEGIN { exit !(x < y) }'; then a=$made am=$peak listen=$heard; fi
        measure "${ff[@]}" -ss 60 -t 30 -i "$video" -ss 240 -t 30 -i "$video" \
            -ss 420 -t 30 -i "$video" \
            -map 0:v -map 0:a -vf "$vertical" "${encode[@]}" "$work/out/ff-1.mp4" \
            -map 1:v -map 1:a -vf "$vertical" "${encode[@]}" "$work/out/ff-2.mp4" \
            -map 2:v -map 2:a -vf "$vertical" "${encode[@]}" "$work/out/ff-3.mp4"
        if awk -v x="$took" -v y="$b" 'BEGIN { exit !(x < y) }'; then b=$took bm=$peak; fi
    done
    awk -v a="$a" -v b="$b" -v l="$listen" -v am="$am" -v bm="$bm" \
        'BEGIN { printf "shorts three 30 s shorts of 10 min 1080p: ours %.2f s (transcription %.2f s apart), ffmpeg %.2f s, ratio %.2f (goal ≤ 1.2; memory: ours %d MB, ffmpeg %d MB)\n",
                 a, l, b, (b > 0 ? a / b : 0), am / 1024, bm / 1024 }'
}

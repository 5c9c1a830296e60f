#!/usr/bin/env bash
# Generated-video cases for bench/run, each beside the ffmpeg program encoding a video of the
# same size and length at the same encoder settings (x264 veryfast, W × H × 4 bit/s, finest
# quantiser 18):
#   script   a script of about a minute narrated into a 1080×1920 captioned video (goal:
#            under 20 s), against encoding 60 s of a 1080×1920 gradient with the voice
#   audio    a 3-minute recording on the bars waveform at 1920×1080 with title (goal: under
#            25 s), against the ffmpeg program's showwaves at that size; then the same with
#            captions from the speech (transcription included)
# The driver prints the time of each step on stderr; the last run's lines are shown.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" videomaker "$@"

target=kestrova_videomaker_bench

cases() {
    local driver=$drivers/kestrova_videomaker_bench script=$work/script.txt
    cat >"$script" <<'TEXT'
Every good video starts with a plan. Before you press record, write down the one idea you want people to remember.
Keep your sentences short. Short sentences are easier to say, easier to hear, and much easier to follow on a small screen.
Open with a question or a surprising fact, because the first three seconds decide whether someone keeps watching.
Then give three clear points. Name each one, explain it in a sentence or two, and show an example whenever you can.
Captions matter more than most people think. Many viewers watch without sound, on a train, in a queue, or late at night.
When the words appear in time with the voice, the message still lands, even when the phone is on mute.
Pick colours that match your brand and keep them the same from one video to the next, so people recognise you at a glance.
Finally, end with one simple action: follow for more, try the idea today, or share the video with a friend who needs it.
That is all it takes. Plan, keep it short, caption everything, and finish strong.
TEXT
    compare "script 1080x1920" ffmpeg "$driver" script "$script" "$work/out" -- \
        "${ff[@]}" -f lavfi -i "gradients=s=1080x1920:d=60:speed=0.01" \
        -f lavfi -i "sine=frequency=220:sample_rate=48000:duration=60" \
        -c:v libx264 -preset veryfast -profile:v high -b:v 8294400 -qmin 18 -pix_fmt yuv420p \
        -c:a aac -b:a 192k "$work/out/ff.mp4"
    local keep=$work/keep
    mkdir -p "$keep"
    "$driver" script "$script" "$keep" 2>"$work/steps.txt"
    sed 's/^/videomaker script steps: /' "$work/steps.txt"
    echo "videomaker script result: $(ffprobe -v error -show_entries format=duration:stream=width,height,codec_type -of csv=p=0 "$keep"/*.mp4 | tr '\n' ' ')"

    # Three minutes of speech and a soft tone under it, stereo at 44.1 kHz.
    espeak-ng -w "$work/voice.wav" "$(tr '\n' ' ' <"$script")"
    "${ff[@]}" -stream_loop -1 -i "$work/voice.wav" \
        -f lavfi -i "sine=frequency=180:sample_rate=44100:duration=180" \
        -filter_complex "[0]aresample=44100,pan=stereo|c0=c0|c1=c0[v];[1]volume=0.1,pan=stereo|c0=c0|c1=c0[t];[v][t]amix=inputs=2:duration=shortest:normalize=0" \
        -t 180 -c:a pcm_s16le "$work/episode.wav"
    compare "audio 3 min 1920x1080" ffmpeg "$driver" audio "$work/episode.wav" "$work/out" -- \
        "${ff[@]}" -i "$work/episode.wav" \
        -filter_complex "[0]showwaves=s=1920x1080:rate=30:mode=cline,format=yuv420p[v]" \
        -map "[v]" -map 0:a -c:v libx264 -preset veryfast -profile:v high -b:v 8294400 -qmin 18 \
        -c:a aac -b:a 192k "$work/out/ff.mp4"
    rm -rf "$keep" && mkdir -p "$keep"
    "$driver" audio "$work/episode.wav" "$keep" 2>"$work/steps.txt"
    sed 's/^/videomaker audio steps: /' "$work/steps.txt"
    rm -rf "$keep" && mkdir -p "$keep"
    single "audio 3 min 1920x1080 with captions" "$driver" audio "$work/episode.wav" "$keep" en-US
    "$driver" audio "$work/episode.wav" "$keep" en-US 2>"$work/steps.txt"
    sed 's/^/videomaker audio captions steps: /' "$work/steps.txt"
}

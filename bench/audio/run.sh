#!/usr/bin/env bash
# Audio cases for bench/run: a 10-minute stereo WAV converted to M4A, MP3 and FLAC,
# loudness-normalised and measured, by our engine and by the ffmpeg program.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" audio "$@"

target=kestrova_audio_bench

cases() {
    local driver=$drivers/kestrova_audio_bench input=$work/input.wav
    # Music-like material: pink noise under a chord that swells, 48 kHz stereo 16-bit.
    "${ff[@]}" \
        -f lavfi -i "anoisesrc=color=pink:amplitude=0.08:sample_rate=48000:duration=600" \
        -f lavfi -i "aevalsrc=0.2*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.1*t))+0.1*sin(2*PI*330*t)|0.2*sin(2*PI*277*t)+0.1*sin(2*PI*440*t):s=48000:d=600" \
        -filter_complex "[0:a]aformat=channel_layouts=stereo[n];[n][1:a]amix=inputs=2:normalize=0" \
        -c:a pcm_s16le "$input"

    compare "m4a" ffmpeg "$driver" m4a "$input" "$work/out" -- \
        "${ff[@]}" -i "$input" -c:a aac -b:a 192k "$work/out/ff.m4a"
    compare "mp3" ffmpeg "$driver" mp3 "$input" "$work/out" -- \
        "${ff[@]}" -i "$input" -c:a libmp3lame -b:a 192k "$work/out/ff.mp3"
    compare "flac" ffmpeg "$driver" flac "$input" "$work/out" -- \
        "${ff[@]}" -i "$input" -c:a flac "$work/out/ff.flac"
    compare "loudnorm" ffmpeg "$driver" loudnorm "$input" "$work/out" -- \
        "${ff[@]}" -i "$input" -af loudnorm=I=-16 -ar 48000 -c:a pcm_s16le "$work/out/ff.wav"
    compare "loudness" ffmpeg "$driver" loudness "$input" "$work/out" -- \
        "${ff[@]}" -i "$input" -af ebur128 -f null -
}

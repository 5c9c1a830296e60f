#!/usr/bin/env bash
# Sound clean-up cases for bench/run, each beside the ffmpeg program doing the same work:
#   noise    speech under white and pink noise at 10 dB SNR with 50 Hz hum: our noise removal
#            against afftdn after an 80 Hz high-pass; SI-SDR against the clean speech
#   studio   quiet noisy speech made studio voice against afftdn + loudnorm: loudness and true
#            peak by the ebur128 filter
#   vocals   a song (voice in the centre, two instruments panned apart): both stems against the
#            known parts, and the instrumental against plain left-minus-right cancellation
#   memory   peak memory and seconds per minute of sound against the length of a 48 kHz stereo
#            recording (CLEANUP_MINUTES, default 10 60 180) for noise removal, music removal
#            and the vocal remover, which work in blocks; the same work on the whole recording
#            in memory (as before blocks) at the first length for reference. Goal: under
#            600 MB at every length, no more seconds per minute than the whole-recording path.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" cleanup "$@"

target=kestrova_cleanup_bench

# mean_db <file>: the RMS level in dB as volumedetect reads it.
mean_db() {
    ffmpeg -hide_banner -nostdin -i "$1" -af volumedetect -f null - 2>&1 |
        awk '/mean_volume/ { print $5 }'
}

# loudness <file>: "I <LUFS> TP <dBTP>" from the ebur128 filter's summary.
loudness() {
    ffmpeg -hide_banner -nostdin -nostats -i "$1" -af ebur128=peak=true -f null - 2>&1 |
        awk '/Summary:/ { s = 1 } s && /I:/ { i = $2 } s && /Peak:/ { p = $2 } END { print "I", i, "TP", p }'
}

# memory_cases: the memory lines (one run each: the long inputs take minutes).
memory_cases() {
    local driver=$drivers/kestrova_cleanup_bench minutes seconds file op first=1
    for minutes in ${CLEANUP_MINUTES:-10 60 180}; do
        seconds=$((minutes * 60))
        file=$work/long.wav
        "${ff[@]}" -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:sample_rate=48000:duration=$seconds:seed=3" \
            -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:sample_rate=48000:duration=$seconds:seed=4" \
            -f lavfi -i "sine=frequency=220:sample_rate=48000:duration=$seconds" \
            -filter_complex "[0][1]amerge=inputs=2[n];[2]pan=stereo|c0=c0|c1=c0[t];[n][t]amix=inputs=2:normalize=0" \
            -c:a pcm_s16le "$file"
        local ops=(noise music vocals)
        ((first)) && ops+=(whole-noise whole-music whole-vocals)
        for op in "${ops[@]}"; do
            measure "$driver" "$op" "$file" "$work/out"
            awk -v op="$op" -v m="$minutes" -v t="$took" -v p="$peak" 'BEGIN {
                printf "cleanup memory %s, %d min of 48 kHz stereo: %.1f s (%.2f s per minute), peak %d MB\n",
                       op, m, t, t / m, p / 1024 }'
        done
        first=0
        rm -f "$file"
    done
}

cases() {
    local driver=$drivers/kestrova_cleanup_bench keep=$work/keep
    mkdir -p "$keep"
    espeak-ng -w "$work/voice.wav" "Kestrova cleans up recordings made in noisy rooms. \
The voice should stay clear and natural while fans, traffic and mains hum fall away. \
Every sentence here is measured against the clean original, sample by sample, so any \
damage to the speech counts as much as the noise that is left. The same speech is then \
sung over two instruments panned apart, to see how well the centre can be lifted out."
    "${ff[@]}" -i "$work/voice.wav" -af "aresample=48000,pan=stereo|c0=c0|c1=c0" \
        -c:a pcm_s16le "$work/clean.wav"
    local length
    length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/clean.wav")

    # Noise: white and pink plus hum, set 10 dB under the speech's level.
    "${ff[@]}" -f lavfi -i "anoisesrc=color=white:amplitude=0.1:sample_rate=48000:duration=$length:seed=1" \
        -f lavfi -i "anoisesrc=color=pink:amplitude=0.1:sample_rate=48000:duration=$length:seed=2" \
        -f lavfi -i "sine=frequency=50:sample_rate=48000:duration=$length" \
        -filter_complex "[2]volume=0.3[h];[0][1][h]amix=inputs=3:normalize=0,pan=stereo|c0=c0|c1=c0" \
        -c:a pcm_f32le "$work/noise.wav"
    local gain
    gain=$(awk -v s="$(mean_db "$work/clean.wav")" -v n="$(mean_db "$work/noise.wav")" \
        'BEGIN { print s - 10 - n }')
    "${ff[@]}" -i "$work/clean.wav" -i "$work/noise.wav" \
        -filter_complex "[1]volume=${gain}dB[n];[0][n]amix=inputs=2:duration=first:normalize=0" \
        -c:a pcm_f32le "$work/noisy.wav"
    local peer_noise=(-af "highpass=f=80,afftdn" -c:a pcm_f32le)
    compare "noise" ffmpeg "$driver" noise "$work/noisy.wav" "$work/out" -- \
        "${ff[@]}" -i "$work/noisy.wav" "${peer_noise[@]}" "$work/out/ff.wav"
    "$driver" noise "$work/noisy.wav" "$keep"
    "${ff[@]}" -i "$work/noisy.wav" "${peer_noise[@]}" "$keep/ff-noise.wav"
    read -r _ before < <("$driver" score "$work/clean.wav" "$work/noisy.wav")
    read -r _ ours < <("$driver" score "$work/clean.wav" "$keep/noisy clean.wav")
    read -r _ theirs < <("$driver" score "$work/clean.wav" "$keep/ff-noise.wav")
    awk -v b="$before" -v a="$ours" -v f="$theirs" 'BEGIN {
        printf "cleanup noise quality: SI-SDR in %.2f dB; ours %.2f dB (gain %+.2f), ffmpeg %.2f dB (gain %+.2f)\n",
               b, a, a - b, f, f - b }'

    # Studio voice: the noisy speech 14 dB quieter.
    "${ff[@]}" -i "$work/noisy.wav" -af volume=-14dB -c:a pcm_f32le "$work/quiet.wav"
    local peer_studio=(-af "highpass=f=80,afftdn,loudnorm=I=-16:TP=-1" -ar 48000 -c:a pcm_f32le)
    compare "studio" ffmpeg "$driver" studio "$work/quiet.wav" "$work/out" -- \
        "${ff[@]}" -i "$work/quiet.wav" "${peer_studio[@]}" "$work/out/ff.wav"
    "$driver" studio "$work/quiet.wav" "$keep"
    "${ff[@]}" -i "$work/quiet.wav" "${peer_studio[@]}" "$keep/ff-studio.wav"
    echo "cleanup studio loudness: ours $(loudness "$keep/quiet studio voice.wav"), ffmpeg $(loudness "$keep/ff-studio.wav") (goal I -16 ±0.5, TP < -1)"

    # Vocals: the voice in the centre; instruments at 75/25 % left and right.
    "${ff[@]}" -f lavfi -i "aevalsrc=0.12*(sin(2*PI*220*t)+0.5*sin(2*PI*440*t)+0.3*sin(2*PI*660*t))*(0.5+0.5*abs(sin(2*PI*1*t))):s=48000:d=$length" \
        -f lavfi -i "aevalsrc=0.1*(sin(2*PI*329.6*t)+0.6*sin(2*PI*659.2*t)+0.25*sin(2*PI*1318.5*t))*(0.5+0.5*abs(sin(2*PI*1.5*t))):s=48000:d=$length" \
        -filter_complex "[0]pan=stereo|c0=0.75*c0|c1=0.25*c0[a];[1]pan=stereo|c0=0.25*c0|c1=0.75*c0[b];[a][b]amix=inputs=2:normalize=0" \
        -c:a pcm_f32le "$work/instrumental.wav"
    "${ff[@]}" -i "$work/clean.wav" -i "$work/instrumental.wav" \
        -filter_complex "[0][1]amix=inputs=2:duration=first:normalize=0" -c:a pcm_f32le "$work/song.wav"
    local peer_vocals=(-af "pan=stereo|c0=c0-c1|c1=c1-c0" -c:a pcm_f32le)
    compare "vocals" ffmpeg "$driver" vocals "$work/song.wav" "$work/out" -- \
        "${ff[@]}" -i "$work/song.wav" "${peer_vocals[@]}" "$work/out/ff.wav"
    "$driver" vocals "$work/song.wav" "$keep"
    "${ff[@]}" -i "$work/song.wav" "${peer_vocals[@]}" "$keep/ff-instrumental.wav"
    local ours_i ours_v theirs_i
    ours_i=$("$driver" score "$work/instrumental.wav" "$keep/song instrumental.wav")
    ours_v=$("$driver" score "$work/clean.wav" "$keep/song vocals.wav")
    theirs_i=$("$driver" score "$work/instrumental.wav" "$keep/ff-instrumental.wav")
    echo "cleanup vocals quality (SDR SI-SDR, dB): ours instrumental $ours_i, vocals $ours_v; left-minus-right instrumental $theirs_i (goal: ours ≥ 3 dB above)"

    memory_cases
}

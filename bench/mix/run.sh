#!/usr/bin/env bash
# Mixing quality for bench/run: figures, not times. A talk spoken by flite (sentences with
# pauses of 0.45 to 1.5 s, so where speech is is known) is
#   dubbed     transcribed and cut into dub lines: how many sentence starts have a line
#              starting within 0.3 s of them (goal: at least 90 %);
#   lowered    mixed with a synthetic stereo music bed (ffmpeg: two chords panned apart,
#              off-centre snare hits, pink noise) 3 dB and 12 dB under the voice and put
#              through the music mixer's "lower" at 0.25: the music's level against the
#              voice's (goal: about -12 dB);
#   ducked     the same mixtures through "duck" at 0.25: the music during speech against
#              the music in pauses of 1 s or more, from 0.75 s into each pause (goal: at
#              least 8 dB lower during speech);
#   denoised   the talk under pink noise at 10 dB SNR through "Strong" noise removal: the
#              share of speech frames (20 ms, within 20 dB of the talk's loud frames) left
#              more than 10 dB under the clean speech (goal: none).
# The music's level in a result is its projection on the music put in, per 100 ms block.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" mix "$@"

target=kestrova_mix_bench

cases() {
    local driver=$drivers/kestrova_mix_bench
    "${ff[@]}" \
        -f lavfi -i "aevalsrc=0.2*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.5*t))+0.12*sin(2*PI*330*t)|0.2*sin(2*PI*277*t)*(0.6+0.4*sin(2*PI*0.7*t))+0.12*sin(2*PI*440*t):s=48000:d=60" \
        -f lavfi -i "aevalsrc=0.5*exp(-25*mod(t\,0.5))*(2*random(0)-1):s=48000:d=60" \
        -f lavfi -i "anoisesrc=color=pink:amplitude=0.03:sample_rate=48000:duration=60:seed=7" \
        -f lavfi -i "anoisesrc=color=pink:amplitude=0.03:sample_rate=48000:duration=60:seed=8" \
        -filter_complex "[1:a]pan=stereo|c0=0.8*c0|c1=0.5*c0[s];[2:a][3:a]amerge=inputs=2[n];[0:a][s][n]amix=inputs=3:normalize=0" \
        -c:a pcm_f32le "$work/music.wav"
    "${ff[@]}" -f lavfi -i "anoisesrc=color=pink:amplitude=0.2:sample_rate=48000:duration=60:seed=3" \
        -c:a pcm_f32le "$work/noise.wav"
    "$driver" "$work/music.wav" "$work/noise.wav" "$work/out"
}

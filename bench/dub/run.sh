#!/usr/bin/env bash
# Dubbing case for bench/run, beside the ffmpeg program:
#   talk   a 60 s 1080p H.264 talk (espeak-ng speech over two tones panned apart) dubbed into
#          Spanish: transcription, offline translation, the Spanish voice, the music kept by
#          separation and the new sound put under the copied picture; the peer is the ffmpeg
#          program putting a sound under the same picture by stream copy, the least any dub
#          must do. The picture's packets are then hashed on both sides of the dub: equal
#          hashes show the encoder never ran.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" dub "$@"

target=kestrova_dub_bench

# picture_hash <file>: the MD5 of the picture stream's packets.
picture_hash() {
    ffmpeg -hide_banner -nostdin -loglevel error -i "$1" -map 0:v -c copy -f streamhash \
        -hash md5 - | cut -d= -f2
}

cases() {
    local driver=$drivers/kestrova_dub_bench keep=$work/keep
    mkdir -p "$keep"
    espeak-ng -s 150 -w "$work/voice.wav" "Welcome to this short talk about cooking at home. \
Today we make a simple soup. First you wash the vegetables and cut them into small pieces. \
Then you put a large pot on the stove. Add some oil and wait until it is warm. Put the onions \
in the pot and cook them slowly. After five minutes add the carrots and the potatoes. Pour in \
the water and add a little salt. Let the soup cook for twenty minutes. Taste it and add more \
salt if you like. You can also add fresh herbs from the garden. When the vegetables are soft \
the soup is ready. Serve it hot with a piece of bread. This soup is cheap, healthy and very \
easy to make. My family eats it every week in the winter. Children like it because it is \
sweet and warm. You can keep the rest in the fridge for three days. Thank you for watching \
and see you next time. Good luck in your kitchen and enjoy your meal."
    "${ff[@]}" -i "$work/voice.wav" -f lavfi -i "sine=frequency=220:duration=60" \
        -f lavfi -i "sine=frequency=330:duration=60" -filter_complex \
        "[0]aresample=48000,apad=whole_dur=60,pan=stereo|c0=c0|c1=c0[v];[1]aresample=48000,pan=stereo|c0=0.3*c0|c1=0*c0[a];[2]aresample=48000,pan=stereo|c0=0*c0|c1=0.3*c0[b];[v][a][b]amix=inputs=3:duration=first:normalize=0" \
        -c:a pcm_s16le "$work/sound.wav"
    "${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=30" -i "$work/sound.wav" -t 60 \
        -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 128k "$work/talk.mp4"

    compare "talk" ffmpeg "$driver" "$work/talk.mp4" "$work/out" -- \
        "${ff[@]}" -i "$work/talk.mp4" -i "$work/sound.wav" -map 0:v -map 1:a -c:v copy \
        -c:a aac -b:a 192k "$work/out/ff.mp4"
    echo "dub talk steps (one more run):"
    "$driver" "$work/talk.mp4" "$keep" --steps | sed 's/^/  /'
    local before after
    before=$(picture_hash "$work/talk.mp4")
    after=$(picture_hash "$keep/talk Spanish dub.mp4")
    echo "dub talk picture: source $before, dub $after ($([ "$before" = "$after" ] && echo "copied, the encoder did not run" || echo "RE-ENCODED")); goal: under 15 s"
}

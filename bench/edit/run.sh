#!/usr/bin/env bash
# AI editor cases for bench/run, on a 10-minute 1080p talk (espeak-ng speech in two voices,
# with "um"/"uh" fillers, retakes and pauses of 0.3 to 2.5 s put in between the sentences):
#   plan     planning the edit (pauses, fillers, retakes) against transcribing the talk alone;
#            the goal is at most the transcription time plus 1 s
#   render   rendering the planned kept stretches against the ffmpeg program cutting the same
#            stretches (trim/concat) with the same encoder settings; goal: at most 1.1×
# The talk takes minutes to make, so it is kept in EDIT_CACHE (default: <build>/bench/edit/cache)
# and made again only when missing.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" edit "$@"

target=kestrova_edit_bench

# make_talk <folder>: "talk-1080p.mp4" in <folder>, unless it is there already.
make_talk() {
    local cache=$1 talk=$1/talk-1080p.mp4
    [ -f "$talk" ] && return
    local parts=$work/parts
    mkdir -p "$cache" "$parts"
    local sentences=(
        "Welcome back to the channel. Today we look at how a short video gets made."
        "Um, the first thing is the idea. Uh, without an idea nothing else matters."
        "So what we, so what we do is write the idea down in one sentence."
        "Then we plan the shots. Each shot needs a reason to be there."
        "Lighting is, lighting is the part most people skip, and it shows."
        "Um, a window gives soft light for free. Uh, use it when you can."
        "Sound matters more than the picture. People forgive a soft image, not bad sound."
        "The the microphone should sit close to the speaker, about a hand away."
        "Now, uh, editing. This is where the video really comes together."
        "Cut the long pauses. Cut the, cut the retakes. Keep the energy up."
        "Hmm, music is next. Pick something quiet that does not fight the voice."
        "Finally we export, upload and, um, write a title that people want to click."
    )
    local voices=(en-us en-gb) pauses=(0.3 1.2 0.5 2.5 0.8 1.6) list=$parts/list.txt i=0 p
    for p in "${pauses[@]}"; do
        "${ff[@]}" -f lavfi -i "anullsrc=r=22050:cl=mono" -t "$p" -c:a pcm_s16le "$parts/pause-$p.wav"
    done
    : >"$list"
    for ((round = 0; round < 4; ++round)); do
        for sentence in "${sentences[@]}"; do
            espeak-ng -v "${voices[$((i % 2))]}" -s $((150 + (i % 3) * 15)) -w "$parts/$i.wav" "$sentence"
            p=${pauses[$((i % ${#pauses[@]}))]}
            printf "file '%s'\nfile '%s'\n" "$parts/$i.wav" "$parts/pause-$p.wav" >>"$list"
            i=$((i + 1))
        done
    done
    "${ff[@]}" -f concat -safe 0 -i "$list" -c:a pcm_s16le "$parts/speech.wav"
    "${ff[@]}" -stream_loop -1 -i "$parts/speech.wav" -t 600 -ar 48000 -ac 2 -c:a pcm_s16le \
        "$parts/talk.wav"
    "${ff[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=600 -i "$parts/talk.wav" \
        -c:v libx264 -preset veryfast -b:v 6M -pix_fmt yuv420p -c:a aac -b:a 160k -shortest \
        "$cache/making.mp4"
    mv "$cache/making.mp4" "$talk"
    rm -rf "$parts"
}

cases() {
    local driver=$drivers/kestrova_edit_bench cache=${EDIT_CACHE:-$build/bench/edit/cache}
    make_talk "$cache"
    local talk=$cache/talk-1080p.mp4

    # The planning run keeps its plan (and its cuts by kind) beside the talk for the render.
    local line plan=$cache/plan.txt
    line=$(compare "plan" transcription "$driver" plan "$talk" "$plan" -- \
        "$driver" transcribe "$talk")
    echo "$line"
    awk '{ for (i = 1; i < NF; ++i) {
               if ($i == "ours" && p == "") p = $(i + 1)
               if ($i == "transcription" && t == "") t = $(i + 1) } }
        END { printf "edit plan: planning beyond the transcription %.2f s (goal ≤ 1 s)\n", p - t }' <<<"$line"
    echo "edit plan cuts: $(cat "$plan.cuts")"

    # The ffmpeg program trims and joins the same stretches with the compositions' settings.
    local encode n=0 graph=$work/graph.txt joins="" lower upper
    composition_encode "$talk"
    : >"$graph"
    while read -r lower upper; do
        printf "[0:v]trim=start=%s:end=%s,setpts=PTS-STARTPTS[v%d];[0:a]atrim=start=%s:end=%s,asetpts=PTS-STARTPTS[a%d];\n" \
            "$lower" "$upper" "$n" "$lower" "$upper" "$n" >>"$graph"
        joins+="[v$n][a$n]"
        n=$((n + 1))
    done < <("$driver" stretches "$plan")
    printf "%sconcat=n=%d:v=1:a=1[v][a]\n" "$joins" "$n" >>"$graph"
    echo "edit render: $n kept stretches" >&2
    compare "render" ffmpeg "$driver" render "$talk" "$plan" "$work/out" -- \
        "${ff[@]}" -i "$talk" -filter_complex_script "$graph" -map "[v]" -map "[a]" \
        "${encode[@]}" "$work/out/ffmpeg-cut.mp4"
}

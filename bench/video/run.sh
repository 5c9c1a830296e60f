#!/usr/bin/env bash
# Video cases for bench/run: the video engine against the ffmpeg program doing the same work
# with the same codec settings, on a 60 s 1080p H.264 file and a VP9 WebM.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" video "$@"

target=kestrova-video-bench

# gif_case <name> <video>: 10 s at 15 fps, 480 px wide: time and memory of both sides, then
# the PSNR of each GIF against the frames it was made from.
gif_case() {
    local name=$1 video=$2 ours q=$work/quality
    local chain="fps=15,scale=480:-1:flags=bicubic"
    compare "GIF of the $name, 10 s, 15 fps, 480 px" ffmpeg "$bench" gif "$video" "$work/out" 0 10 15 480 -- \
        "${ff[@]}" -t 10 -i "$video" -filter_complex "$chain,split[a][b];[a]palettegen[p];[b][p]paletteuse" \
        -loop 0 "$work/out/ff.gif"
    rm -rf "$q" && mkdir -p "$q"
    ours=$("$bench" gif "$video" "$q" 0 10 15 480)
    "${ff[@]}" -t 10 -i "$video" -filter_complex "$chain,split[a][b];[a]palettegen[p];[b][p]paletteuse" \
        -loop 0 "$q/ff.gif"
    "${ff[@]}" -t 10 -i "$video" -vf "$chain" -f rawvideo -pix_fmt rgb24 "$q/ff.rgb"
    "$bench" gif-quality "$video" 0 10 15 480 "$ours" "$q/ff.gif" "$q/ff.rgb"
}

cases() {
    local bench=$drivers/kestrova-video-bench in=$work/input.mp4 webm=$work/input.webm
    "${ff[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 \
        -t 60 -c:v libx264 -preset veryfast -b:v 8M -g 60 -pix_fmt yuv420p -c:a aac -b:a 160k \
        -ac 2 -movflags +faststart "$in"
    "${ff[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 \
        -t 60 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -b:v 6M -g 60 \
        -c:a libopus -b:a 128k "$webm"
    local x264=(-c:v libx264 -preset veryfast -profile:v high -pix_fmt yuv420p -g 60)
    local aac=(-c:a aac -ac 2 -ar 48000)

    single "plain file copy" cp "$in" "$work/out/copy.mp4"

    compare "fast trim 10-40 s" ffmpeg "$bench" trim "$in" 10 40 "$work/out" -- \
        "${ff[@]}" -ss 10 -i "$in" -t 30 -map 0:v:0 -map 0:a:0 -c copy -movflags +faststart "$work/out/ff.mp4"

    # The trim against copying the bytes it keeps (the driver times both, best of its rounds).
    "$bench" fast-trim "$in" "$work/out"

    compare "H.264 transcode 4 Mb/s" ffmpeg "$bench" transcode "$in" "$work/out" 4000000 -- \
        "${ff[@]}" -i "$in" "${x264[@]}" -b:v 4000000 "${aac[@]}" -b:a 128k -movflags +faststart "$work/out/ff.mp4"

    # The compress page's choice for 720p at bpp 0.07: 1,935,360 b/s.
    compare "compress to 720p" ffmpeg "$bench" compress "$in" "$work/out" 1280 1935360 -- \
        "${ff[@]}" -i "$in" -vf scale=1280:720 "${x264[@]}" -b:v 1935360 "${aac[@]}" -b:a 128k \
        -movflags +faststart "$work/out/ff.mp4"

    # 20 MB for 60 s: 2,464,000 b/s video at 720p, 96 kb/s sound.
    compare "compress to 20 MB" ffmpeg "$bench" size "$in" "$work/out" 20000000 -- \
        "${ff[@]}" -i "$in" -vf scale=1280:720 "${x264[@]}" -b:v 2464000 "${aac[@]}" -b:a 96k \
        -movflags +faststart "$work/out/ff.mp4"

    # GIFs of the test pattern and of a filmed-looking clip (a slow zoom into the portrait
    # fixture with moving grain), against the ffmpeg program's palettegen/paletteuse as
    # usually run (one palette for the clip, its default dithering).
    local real=$work/real.mp4
    "${ff[@]}" -loop 1 -i "$root/tests/fixtures/photo/astronaut.jpg" -vf \
        "scale=1600:1600,zoompan=z='1+0.002*on':x='iw/2-(iw/zoom/2)':y='ih/3-(ih/zoom/3)':d=300:s=1280x720:fps=30,noise=alls=6:allf=t" \
        -t 10 -c:v libx264 -preset veryfast -b:v 8M -pix_fmt yuv420p "$real"
    gif_case "test pattern" "$in"
    gif_case "filmed clip" "$real"

    compare "compress VP9 WebM to 720p" ffmpeg "$bench" compress "$webm" "$work/out" 1280 1935360 -- \
        "${ff[@]}" -i "$webm" -vf scale=1280:720 "${x264[@]}" -b:v 1935360 "${aac[@]}" -b:a 128k \
        -movflags +faststart "$work/out/ff.mp4"

    # A 30 s vertical short from 540 s into a 10-minute 1080p file against one made from a
    # file of just those 30 s (the driver times both, best of its rounds).
    local long=$work/long.mp4 own=$work/own.mp4
    "${ff[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 \
        -t 600 -c:v libx264 -preset ultrafast -b:v 8M -g 60 -pix_fmt yuv420p -c:a aac -b:a 160k \
        -ac 2 -movflags +faststart "$long"
    "${ff[@]}" -ss 540 -i "$long" -t 30 -c:v libx264 -preset ultrafast -b:v 8M -g 60 -pix_fmt yuv420p \
        -c:a aac -b:a 160k -ac 2 -movflags +faststart "$own"
    "$bench" short "$long" "$own" "$work/out"
}

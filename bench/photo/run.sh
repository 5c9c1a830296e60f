#!/usr/bin/env bash
# Photo cases for bench/run: COUNT (default 50) twelve-megapixel JPEGs converted to WebP at
# 1080 px by the engine and by the `vips` program (Debian libvips-tools), one cut-out of a
# twelve-megapixel photo, and the Remove Background page's first preview of it with the
# memory kept after leaving the page, and again with the photo chosen a second after the page
# opened (no peer).
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" photo "$@"

target=kestrova_photo_bench

# The peer's loop: one `vips thumbnail` per file, as a script would do it.
vips_thumbnails() {
    local f
    for f in "$1"/*.jpg; do
        vips thumbnail "$f" "$2/$(basename "$f" .jpg).webp[Q=85,strip]" 1080 --height 1080 --size down
    done
}

cases() {
    local driver=$drivers/kestrova_photo_bench count=${COUNT:-50} i
    mkdir -p "$work/in"
    # A 4000 × 3000 photo-like picture: the test portrait enlarged with fine grain added.
    vips resize "$root/tests/fixtures/photo/astronaut.jpg" "$work/big.v" 20
    vips extract_area "$work/big.v" "$work/crop.v" 0 500 4000 3000
    vips gaussnoise "$work/noise.v" 4000 3000 --sigma 6 --mean 0
    vips bandjoin "$work/noise.v $work/noise.v $work/noise.v" "$work/noise3.v"
    vips add "$work/crop.v" "$work/noise3.v" "$work/sum.v"
    vips cast "$work/sum.v" "$work/photo.jpg[Q=92]" uchar
    for i in $(seq -w 1 "$count"); do cp "$work/photo.jpg" "$work/in/photo$i.jpg"; done

    export -f vips_thumbnails
    compare "$count JPEGs to WebP 1080 px" vips "$driver" convert "$work/in" "$work/out" -- \
        bash -c 'vips_thumbnails "$1" "$2"' bash "$work/in" "$work/out"
    single "cut-out of a 4000x3000 photo" "$driver" cutout "$work/photo.jpg"
    # Each round a fresh process, so the first preview also reads the network.
    for ((i = 0; i < rounds; ++i)); do "$driver" preview "$work/photo.jpg"; done
    for ((i = 0; i < rounds; ++i)); do "$driver" page "$work/photo.jpg" 1; done
}

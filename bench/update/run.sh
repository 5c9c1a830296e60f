#!/usr/bin/env bash
# Update cases for bench/run: a signed release archive of about 100 MB verified (SHA-256 and
# signature) and unpacked beside an install by the updater, against `sha256sum` and `tar -xzf`
# doing the checksum and the unpacking.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" update "$@"

target=kestrova_update_bench

cases() {
    local driver=$drivers/kestrova_update_bench release=Kestrova-9.0-linux-x86_64
    mkdir -p "$work/release/$release/share"
    head -c 100M /dev/urandom >"$work/release/$release/share/data.bin"
    head -c 20M < <(yes "Kestrova release notes and resources, line after line.") \
        >"$work/release/$release/share/text.txt"
    printf '#!/bin/sh\n' >"$work/release/$release/kestrova"
    chmod +x "$work/release/$release/kestrova"
    printf '{"id": "com.norvane.kestrova", "version": "9.0"}\n' \
        >"$work/release/$release/release.json"
    tar -czf "$work/$release.tar.gz" -C "$work/release" "$release"
    "$driver" sign "$work/$release.tar.gz" 9.0 "$work/record"
    echo "update: the archive is $(($(stat -c %s "$work/$release.tar.gz") / 1000000)) MB" >&2
    # The updater deletes the archive it staged: it gets a link to the one made here.
    compare "verify and stage a 100 MB release" "sha256sum+tar" \
        bash -c 'ln "$1" "$3/update.tar.gz" && "$4" stage "$3/update.tar.gz" "$2" "$3/kestrova"' \
        bash "$work/$release.tar.gz" "$work/record" "$work/out" "$driver" -- \
        bash -c 'sha256sum "$1" >/dev/null && tar -xzf "$1" -C "$2"' bash "$work/$release.tar.gz" \
        "$work/out"
}

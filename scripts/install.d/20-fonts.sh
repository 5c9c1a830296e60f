#!/usr/bin/env bash
# Installs the caption fonts: the OFL TTF files of the npm packages @expo-google-fonts/*,
# fetched with `npm pack` (no install scripts run), each checked against the SHA-256 below
# and copied into resources/Fonts/ of the source tree with the families' licences.
# Idempotent. When the registry cannot be reached it warns and leaves the fonts absent:
# captions then fall back to the system font.
set -euo pipefail

# package version sha256 font files (paths inside the package)
packages=(
    "poppins 0.4.1 de5ee7515fec3f68ce73aea4ceec8dee1d51434a3791bcdf1b994e76385a3c89
     800ExtraBold/Poppins_800ExtraBold.ttf 900Black/Poppins_900Black.ttf"
    "baloo-2 0.4.2 8a091c14b3ae3e476e49e389fa0087326519b15d35fe2c1cf0827c88bba23519
     600SemiBold/Baloo2_600SemiBold.ttf 800ExtraBold/Baloo2_800ExtraBold.ttf"
    "montserrat 0.4.2 27dfd624c74ba3240597a643d580ea8fe043eda17aceeee50364e08d542cd78e
     700Bold/Montserrat_700Bold.ttf 800ExtraBold/Montserrat_800ExtraBold.ttf
     900Black/Montserrat_900Black.ttf"
    "anton 0.4.2 ea9320152f74c151575a49d8712011ec49681e5008db71df5a8cad94ae88133b
     400Regular/Anton_400Regular.ttf"
    "bebas-neue 0.4.1 a4f04895fbabc48ba3a0cff976bb8b9ba2078cf48dd0b63a73fc538e7e6326a0
     400Regular/BebasNeue_400Regular.ttf"
    "luckiest-guy 0.4.1 24350178e8f8cc94c0718a433e0703706b37c34962409bc4935c199fef7de24c
     400Regular/LuckiestGuy_400Regular.ttf"
    "bangers 0.4.1 bedff275786fa86283640c4d3d18dac54afbde90c72bdc8342e5b643ca935553
     400Regular/Bangers_400Regular.ttf"
)

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
target="${KESTROVA_FONT_DIR:-$root/resources/Fonts}"
stamp="$target/.version"
want=$(printf '%s\n' "${packages[@]}" | sha256sum | cut -d' ' -f1)

warn() { echo "warning: caption fonts not installed: $*" >&2; }

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"
source "$root/scripts/lib/npm-pack.bash"
for entry in "${packages[@]}"; do
    read -r name version sha256 files <<<"$(echo $entry)"
    if ! archive=$(npm_pack "@expo-google-fonts/$name@$version" "$work/$name" "$sha256" \
            2>"$work/why"); then
        warn "$(cat "$work/why")"
        exit 0
    fi
    read -r -a list <<<"$files"
    tar -xzf "$archive" -C "$work/$name" package/LICENSE_FONT "${list[@]/#/package/}"
    for file in "${list[@]}"; do
        cp "$work/$name/package/$file" "$work/out/"
    done
    cp "$work/$name/package/LICENSE_FONT" "$work/out/LICENSE-$name.txt"
done
echo "$want" >"$work/out/.version"
mkdir -p "$(dirname "$target")"
rm -rf "$target.new"
cp -r "$work/out" "$target.new"
rm -rf "$target"
mv "$target.new" "$target"

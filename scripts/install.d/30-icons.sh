#!/usr/bin/env bash
# Installs the window's icons: the outline SVGs of the npm package @tabler/icons (MIT),
# fetched with `npm pack` (no install scripts run), checked against the SHA-256 below and
# unpacked into resources/icons/ of the source tree. Idempotent. When the registry cannot be
# reached it warns and leaves the icons absent: the window then draws without them.
set -euo pipefail

package="@tabler/icons"
version="3.57.0"
sha256="2f8ece2bc721a92e5211f614dd1f14aed18e54627a0f285efc98ed2971b23d0f"

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
target="${KESTROVA_ICON_DIR:-$root/resources/icons}"
stamp="$target/.version"

warn() { echo "warning: icons not installed: $*" >&2; }

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version $sha256" ]; then
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$root/scripts/lib/npm-pack.bash"
if ! archive=$(npm_pack "$package@$version" "$work" "$sha256" 2>"$work/why"); then
    warn "$(cat "$work/why")"
    exit 0
fi
tar -xzf "$archive" -C "$work" package/icons/outline package/LICENSE
rm -rf "$target.new"
mkdir -p "$target.new"
cp "$work"/package/icons/outline/*.svg "$work/package/LICENSE" "$target.new/"
echo "$version $sha256" >"$target.new/.version"
rm -rf "$target"
mv "$target.new" "$target"

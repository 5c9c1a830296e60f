# Sourced by the steps that install a test's pinned npm client from its package-lock.json.
# npm_ci_locked <folder> <package>: runs `npm ci` (install scripts off) in <folder> unless
# <package> is already installed there at its locked version, so it also works offline once
# installed. Returns 0 with a warning when npm is missing.
npm_ci_locked() {
    local folder=$1 package=$2 locked installed
    if ! command -v npm >/dev/null 2>&1; then
        echo "warning: npm is missing; the test that needs $package installs it when it runs" >&2
        return 0
    fi
    locked=$(node -p 'require(process.argv[1]).packages["node_modules/" + process.argv[2]].version' \
        "$folder/package-lock.json" "$package")
    installed=$(node -p 'try { require(process.argv[1]).version } catch { "" }' \
        "$folder/node_modules/$package/package.json")
    if [ "$locked" != "$installed" ]; then
        (cd "$folder" && npm ci --ignore-scripts --no-audit --no-fund)
    fi
}

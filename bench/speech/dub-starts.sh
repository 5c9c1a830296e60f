#!/usr/bin/env bash
# The "dub starts" case of the speech benchmark: sentence starts of a dub within 0.3 s of the
# original's. The mixing benchmark measures it on its own talk (its "mix dub starts" line);
# this runs that benchmark. Sourced by bench/speech/run.sh.

# dub_starts <set folder>
dub_starts() {
    "$root/bench/run" mix | grep --line-buffered "dub starts" | sed 's/^mix /speech /'
}

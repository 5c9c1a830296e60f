#!/usr/bin/env bash
# The "dub starts" case of the speech benchmark: sentence starts of a dub within 0.3 s of the
# original's, on the shared set. Sourced by bench/speech/run.sh.

# dub_starts <set folder>
dub_starts() {
    echo "speech dub starts: not measured yet (goal ≥ 90 % within 0.3 s)"
}

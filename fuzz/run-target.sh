#!/usr/bin/env bash
# Runs one libFuzzer target over its corpus for a bounded time.
#   run-target.sh BINARY CORPUS SECONDS CRASH_FOLDER [keep]
# Without "keep" the inputs it finds are thrown away (the tests); with "keep" those that reach
# new coverage are merged into CORPUS (make fuzz). A crash, a leak or an input that hangs ends
# the run with a failure, its input saved in CRASH_FOLDER.
set -euo pipefail

binary="$1"
corpus="$2"
seconds="$3"
crashes="$4"
mode="${5:-}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$crashes" "$corpus"

# Every input ends within the link's time-outs on virtual time; ten real seconds is a hang.
"$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$scratch" "$corpus"

if [ "$mode" = keep ]; then
    before="$(find "$corpus" -type f | wc -l)"
    "$binary" -merge=1 -artifact_prefix="$crashes/" "$corpus" "$scratch" 2>"$scratch.merge.log" ||
        { cat "$scratch.merge.log" >&2; rm -f "$scratch.merge.log"; exit 1; }
    rm -f "$scratch.merge.log"
    after="$(find "$corpus" -type f | wc -l)"
    echo "$(basename "$binary"): $((after - before)) new corpus entries in $corpus"
fi

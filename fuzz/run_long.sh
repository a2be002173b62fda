#!/bin/sh
# A long fuzzing run of one target outside CI, at the lowest priority:
#   fuzz/run_long.sh BUILD_DIR zuz|mzr SECONDS [WORK_DIR]
# The target's seed corpus is copied into WORK_DIR/corpus-FAMILY (new inputs
# go there, the build's corpus stays as built), findings into
# WORK_DIR/findings-FAMILY, libFuzzer's output into WORK_DIR/FAMILY.out, and
# the process's resident memory every 30 s into WORK_DIR/FAMILY.rss (seconds,
# KB). The log of the current input is in WORK_DIR/log.
set -eu
[ $# -ge 3 ] || { echo "usage: $0 BUILD_DIR zuz|mzr SECONDS [WORK_DIR]" >&2; exit 2; }
build=$1 family=$2 seconds=$3 work=${4:-/tmp/lumbra-fuzz}
target=$build/fuzz/${family}_open_fuzz
max_len=$(sed -n 's/^set(LUMBRA_FUZZ_MAX_LEN \([0-9]*\))$/\1/p' "$(dirname "$0")/CMakeLists.txt")
mkdir -p "$work/corpus-$family" "$work/findings-$family" "$work/log"
cp -n "$build/fuzz/corpus/$family"/* "$work/corpus-$family/"

LUMBRA_LOG_DIR=$work/log nice -n 19 "$target" -max_total_time="$seconds" -max_len="$max_len" \
    -len_control=20 -print_final_stats=1 -artifact_prefix="$work/findings-$family/" "$work/corpus-$family" \
    >"$work/$family.out" 2>&1 &
pid=$!
start=$(date +%s)
: >"$work/$family.rss"
while kill -0 "$pid" 2>/dev/null; do
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$rss" ] && echo "$(($(date +%s) - start)) $rss" >>"$work/$family.rss"
    sleep 30
done
wait "$pid" || echo "$family: the fuzzer ended with a finding or an error, see $work/$family.out" >&2
tail -n 12 "$work/$family.out"

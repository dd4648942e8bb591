#!/bin/sh
# fuzz/run-fuzzers.sh BUILD_DIR SECONDS [JOBS]
#
# Runs each fuzz target with each kernel of its plug-in that this processor runs (TAMRIX_KERNEL),
# and each twin target with the twin form of every kernel that has one, which runs on any
# processor, plainly and in its quadratic hunt, SECONDS each, in JOBS processes, from the
# committed seeds in fuzz/corpus (a twin target takes its plug-in's) and the corpus grown by
# earlier runs in BUILD_DIR/corpus. Fails on the first finding (a crash, a sanitizer report, a
# leak, a broken rule, or an input over the time limit), whose input is left in BUILD_DIR/findings,
# named for the target, the mode and the kernel; replay it with
# TAMRIX_KERNEL=<kernel> BUILD_DIR/bin/fuzz_<target> FILE (with --quadratic for the hunt's).
set -eu
build=$(cd "$1" && pwd)
seconds=$2
jobs=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)

export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

mkdir -p "$build/findings"
for target in sql leet sql_twins leet_twins; do
    kernels=$("$build/bin/fuzz_$target" --kernels)
    case $target in
    *_twins) echo "fuzz_$target: the kernels in their twin form, on any processor:" $kernels ;;
    *) echo "fuzz_$target: the kernels this processor runs:" $kernels ;;
    esac
    seeds="$here/corpus/${target%_twins}"
    for kernel in $kernels; do
        for mode in plain quadratic; do
            corpus="$build/corpus/$target-$mode"
            logs="$build/logs/$target-$mode-$kernel"
            mkdir -p "$corpus" "$logs"
            set -- -max_total_time="$seconds" -artifact_prefix="$build/findings/$target-$mode-$kernel-" \
                -print_final_stats=1
            if [ "$mode" = quadratic ]; then
                set -- "$@" --quadratic -max_len=256 -timeout=10 -rss_limit_mb=4096
            else
                set -- "$@" -timeout=10
            fi
            [ "${target%_twins}" = sql ] && set -- "$@" -dict="$build/sql.dict"  # made by the build from the word lists
            [ "$jobs" -gt 1 ] && set -- "$@" -fork="$jobs"
            echo "fuzz_$target ($mode, $kernel kernel): $seconds s in $jobs process(es)"
            if ! (cd "$logs" && TAMRIX_KERNEL=$kernel "$build/bin/fuzz_$target" "$@" "$corpus" "$seeds") \
                >"$logs/run.log" 2>&1; then
                tail -n 60 "$logs/run.log"
                echo "fuzz_$target ($mode, $kernel kernel) found a fault; its input is in $build/findings" >&2
                exit 1
            fi
            # The inputs run: "Done N runs" from one process, the last "#N:" status line from several.
            grep -E '^(Done [0-9]+ runs|#[0-9]+: cov)' "$logs/run.log" | tail -n 1
        done
    done
done

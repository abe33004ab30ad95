#!/usr/bin/env bash
# Runs the fuzz targets (built by the fuzz preset into build-fuzz/), each for the given seconds
# (60), starting from its committed corpus tests/fuzz/corpus/NAME; new inputs go to a scratch
# folder, a failing input to build-fuzz/fuzz-artifacts/.
#   scripts/fuzz.sh [SECONDS [NAME [LIBFUZZER-OPTION...]]]   (NAME: one target, default all)
#   e.g. scripts/fuzz.sh 30 conversion -print_coverage=1
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
only=${2:-}
shift $(($# < 2 ? $# : 2))
fuzz=$top/build-fuzz/tests/fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$top/build-fuzz/fuzz-artifacts"
# The tests' font set-up, emoji face included, as CMake wrote it for the fuzz build.
export FONTCONFIG_FILE=$fuzz/fonts/noto.conf
export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# AddressSanitizer keeps 256 MB of freed memory to catch late uses, and gives little back: most of
# a run's size. A smaller quarantine still catches a use soon after the free.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64:allocator_release_to_os_interval_ms=1000}
if [ ! -f "$FONTCONFIG_FILE" ]; then
    echo "build first: cmake --preset fuzz && cmake --build --preset fuzz" >&2
    exit 1
fi

ran=0
for corpus in "$top"/tests/fuzz/corpus/*/; do
    name=$(basename "$corpus")
    [ -z "$only" ] || [ "$name" = "$only" ] || continue
    fuzzer=$fuzz/fuzz-$name
    [ -x "$fuzzer" ] || { echo "no fuzz target $fuzzer" >&2; exit 1; }
    mkdir "$scratch/$name"
    echo "== fuzz-$name, $seconds s"
    # Leaks are the sanitizer test run's to find: looking after every input would cost most
    # inputs. A run that passes 1 GB has something growing, and fails.
    # libFuzzer starts with inputs of a few bytes and lengthens them over the first minutes, so
    # that a target whose inputs cost by their length slows down for that alone: every length is
    # tried from the start instead (-len_control=0).
    "$fuzzer" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=1024 -detect_leaks=0 \
        -len_control=0 -print_final_stats=1 \
        -artifact_prefix="$top/build-fuzz/fuzz-artifacts/" "$@" \
        "$scratch/$name" "$corpus" 2>&1 |
        grep --line-buffered -v -e 'propagateSizeHints' -e 'OpenType support missing' |
        tee "$scratch/$name.log"
    # The target counts its inputs each minute: a target that slows down as it runs shows here.
    awk -v name="fuzz-$name" '
        /^#minute / {
            n++
            if (n == 1) first = $(NF - 2)
            last = $(NF - 2)
            lastMinute = $2
            sub(":", "", lastMinute)
        }
        /^stat::peak_rss_mb:/ { peak = $2 }
        END {
            printf "%s: peak %s MB", name, peak
            if (n)
                printf "; inputs a second: %s in the first minute, %s in minute %s", \
                    first, last, lastMinute
            if (n && first > 0) printf " (%.2f of the first)", last / first
            print ""
        }' "$scratch/$name.log"
    ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || { echo "no fuzz target named $only" >&2; exit 1; }

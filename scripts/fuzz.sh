#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and libFuzzer (address and
# undefined-behaviour sanitizers) and runs each for as long as asked, on its
# seed corpus (scripts/fuzz-corpus.sh) and its kept corpus, grown in place.
#   scripts/fuzz.sh [SECONDS [TARGET...]]   (default 20 seconds, every target)
# The kept corpora, tests/fuzz/corpus/TARGET/, are what the fuzzing so far
# found: the fewest inputs that reach all the coverage any of its runs
# reached (libFuzzer's -merge=1). Every run starts from them, so that a short
# run starts where the long ones got to; ctest replays them in every build.
# With ZIGGURAT_FUZZ_KEEP=1 each target's grown corpus is merged into its
# kept corpus after the run, which is kept while it stays within
# ZIGGURAT_FUZZ_KEEP_KB (default 512 kB a target; a larger one is left as it
# was, with a line saying so).
# Environment: ZIGGURAT_FUZZ_BUILD (default build-fuzz) is the fuzz build;
# ZIGGURAT_CORPUS_BUILD (default build) a build whose ziggurat-tex makes the
# seeds; ZIGGURAT_FUZZ_RUNS caps the executions of each run; ZIGGURAT_FUZZ_JOBS
# runs that many targets at once (default 1).
# An input that fails is written to FUZZ_BUILD/crashes/TARGET/; keep it in
# tests/fuzz/cases/TARGET/ once fixed, so that ctest replays it in every build.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(dds bmp input_script command_line tex_dds overlay png jpeg tga own_dds)
build=${ZIGGURAT_FUZZ_BUILD:-build-fuzz}
corpusBuild=${ZIGGURAT_CORPUS_BUILD:-build}
jobs=${ZIGGURAT_FUZZ_JOBS:-1}
keep=${ZIGGURAT_FUZZ_KEEP:-0}
keepKb=${ZIGGURAT_FUZZ_KEEP_KB:-512}

cmake -S . -B "$build" -G Ninja -DZIGGURAT_FUZZ=ON -DZIGGURAT_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

corpus="$build/fuzz-corpus"
if [ ! -d "$corpus" ]; then
  if [ ! -x "$corpusBuild/ziggurat-tex" ]; then
    cmake -S . -B "$corpusBuild" -G Ninja >/dev/null
    cmake --build "$corpusBuild" -j "$(nproc)" --target ziggurat-tex
  fi
  scripts/fuzz-corpus.sh "$corpusBuild" "$corpus"
fi

supp="$(pwd)/tests/lsan.supp"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export LSAN_OPTIONS=suppressions=$supp
export UBSAN_OPTIONS=print_stacktrace=1

# Files and kilobytes of a folder.
describe() { echo "$(find "$1" -type f | wc -l) inputs, $(du -sk --apparent-size "$1" | cut -f1) kB"; }

# Merges the target's grown corpus into its kept corpus: the smallest set of
# inputs with all their coverage, kept when within the bound.
keep_corpus() {
  local t=$1 kept=tests/fuzz/corpus/$t merged="$build/merged/$t"
  rm -rf "$merged"
  mkdir -p "$merged" "$kept"
  if ! "$build/tests/fuzz_$t" -merge=1 -max_len=65536 -timeout=20 -rss_limit_mb=4096 -close_fd_mask=2 \
      "$merged" "$kept" "$corpus/$t" > "$build/merge_$t.log" 2>&1; then
    echo "fuzz $t: the merge failed; see $build/merge_$t.log"
    return 1
  fi
  local kb
  kb=$(du -sk --apparent-size "$merged" | cut -f1)
  if [ "$kb" -gt "$keepKb" ]; then
    echo "fuzz $t: merged corpus of $kb kB is above $keepKb kB: $kept left as it was"
    return 0
  fi
  rm -rf "$kept"
  mv "$merged" "$kept"
  echo "fuzz $t: kept corpus $kept: $(describe "$kept")"
}

run_one() {
  local t=$1
  local crashes="$build/crashes/$t"
  mkdir -p "$crashes"
  # What the earlier runs kept (a corpus grown here before may lack some).
  [ -d "tests/fuzz/corpus/$t" ] && cp -n "tests/fuzz/corpus/$t"/* "$corpus/$t/" 2>/dev/null || true
  local extra=()
  [ -n "${ZIGGURAT_FUZZ_RUNS:-}" ] && extra+=("-runs=$ZIGGURAT_FUZZ_RUNS")
  # Standard error of the code under test is closed (the readers write a line
  # per refused input); the fuzzer's own report and any sanitizer report stay.
  "$build/tests/fuzz_$t" "$corpus/$t" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
    -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$crashes/" "${extra[@]}" \
    > "$build/fuzz_$t.log" 2>&1
  local status=$?
  local stats
  stats=$(grep -E "^stat::(number_of_executed_units|peak_rss_mb)|cov: " "$build/fuzz_$t.log" | tail -3 | tr '\n' ' ')
  echo "fuzz $t: exit $status, ${seconds}s; $stats; corpus $(describe "$corpus/$t")"
  [ $status -eq 0 ] && [ "$keep" = 1 ] && { keep_corpus "$t" || status=1; }
  return $status
}

failed=0
pids=()
for t in "${targets[@]}"; do
  if [ "$jobs" -gt 1 ]; then
    run_one "$t" & pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then wait "${pids[0]}" || failed=1; pids=("${pids[@]:1}"); fi
  else
    run_one "$t" || failed=1
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
if [ $failed -ne 0 ]; then
  echo "fuzz: a target failed; see $build/fuzz_*.log and $build/crashes/" >&2
  exit 1
fi

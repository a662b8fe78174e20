#!/usr/bin/env bash
# Fuzzes the MS-NRBF reader (the event, id and statistics files), the event file's journal
# reader, the reporting settings parser and the IMA ADPCM WAV reader (the music) for 60 s each,
# side by side, in a clang build of their own (build/fuzz, JOBS compile jobs, all cores by
# default). Skipped, with exit 0, when clang or its fuzzer runtime (Debian: clang,
# libclang-rt-14-dev) is missing. Exits non-zero when a target crashes, hangs, leaks or runs out
# of memory; the input is kept under
# build/fuzz/artifacts/<target>/ and the command to replay it is printed.
#
# Seeds: the settings asset, the start of the music, and the files a short offline run of the
# game writes when an earlier build of it is there (build/default/fruitmerge, or FRUITMERGE_APP);
# otherwise the NRBF target starts from an empty corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
build=build/fuzz
targets=(NrbfReaderFuzz SettingsParserFuzz EventJournalFuzz ImaAdpcmWavFuzz)

skip() {
  echo "fuzz-ci: skipped: $1 (Debian packages: clang libclang-rt-14-dev)"
  exit 0
}
if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then skip "clang is not installed"; fi
probe_dir="$(mktemp -d)"
trap 'rm -rf "$probe_dir"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe_dir/probe.cpp"
clang++ -fsanitize=fuzzer "$probe_dir/probe.cpp" -o "$probe_dir/probe" >/dev/null 2>&1 ||
  skip "clang cannot link a fuzz target: its fuzzer runtime is not installed"

# The fuzz preset instruments the libraries too, so that the fuzzer sees which branches of the
# reader an input reaches. clang 14 cannot emit the function sanitizer's data beside the coverage
# counters of some files ("Cannot represent a difference across sections"), so the preset leaves
# that one check out.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}"

corpus="$build/corpus"
for t in "${targets[@]}"; do mkdir -p "$corpus/$t"; done
cp assets/Resources/*.json "$corpus/SettingsParserFuzz/"
# The music's header and first blocks; the reader decodes a file cut short as far as it goes.
mkdir -p "$corpus/ImaAdpcmWavFuzz"
head -c 4096 assets/Audio/Background.wav >"$corpus/ImaAdpcmWavFuzz/music-start.wav"
app="${FRUITMERGE_APP:-build/default/fruitmerge}"
if [ -x "$app" ]; then
  data="$probe_dir/data"
  # Offline, so that the events stay in the event file; long enough for a statistics write.
  if timeout 120 "$app" --headless --offline --autoplay --seed 7 --seconds 8 --data-dir "$data" \
    >"$probe_dir/app.log" 2>&1; then
    for f in "$data"/*.dat "$data"/*.data; do
      [ -f "$f" ] && cp "$f" "$corpus/NrbfReaderFuzz/"
    done
  else
    echo "fuzz-ci: the seed run of $app failed; the NRBF target starts from its corpus as it is"
  fi
else
  echo "fuzz-ci: no game build at $app for seed files; the NRBF target starts from its corpus"
fi

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/artifacts/$t"
  "$build/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
    "$corpus/$t" >"$build/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.log")
    cov=$(grep -o 'cov: [0-9]*' "$build/$t.log" | tail -n 1)
    echo "fuzz-ci: $t: no finding in ${seconds} s, ${runs:-?} runs, ${cov:-cov: ?}"
  else
    failed=1
    echo "fuzz-ci: $t: FINDING; its log ends:"
    tail -n 40 "$build/$t.log"
    for a in "$build/artifacts/$t"/*; do
      [ -f "$a" ] && echo "fuzz-ci: replay with: $build/tests/fuzz/$t $a"
    done
  fi
done
exit "$failed"

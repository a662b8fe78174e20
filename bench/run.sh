#!/usr/bin/env bash
# `make bench`: runs every benchmark executable of the default build (PilePeersBench runs the
# JavaScript peers of the physics pile between its bare Box2D runs) and writes docs/PERFORMANCE.md
# from their outputs. Builds nothing itself.
#   BENCH_MIN_TIME  seconds each benchmark runs at least (default 0.2)
#   BENCH_FILTER    regex passed as --benchmark_filter (default: all)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/default/bench"
out="$root/build"
min_time="${BENCH_MIN_TIME:-0.2}"
filter="${BENCH_FILTER:-.}"

# Figures from an earlier run must not pass for this one's.
mkdir -p "$out"
rm -f "$out"/bench-*.json

failed=()
# The known benchmarks first, in the report's order, then any others.
order=(EngineFrameBench PhysicsPileBench PilePeersBench EventRoadBench EventJsonBench KitFrameBench NrbfBench
  GameFrameBench StartupBench DashboardBench)
exes=()
for name in "${order[@]}"; do
  [[ -x "$bin/$name" && -f "$bin/$name" ]] && exes+=("$name")
done
if [[ -d "$bin" ]]; then
  while IFS= read -r path; do
    name="$(basename "$path")"
    [[ " ${exes[*]} " == *" $name "* ]] || exes+=("$name")
  done < <(find "$bin" -maxdepth 1 -type f -perm -u+x | sort)
fi
if ((${#exes[@]} == 0)); then
  echo "bench: no benchmark executables in $bin; build first (make bench does)" >&2
  failed+=("no benchmark executables")
fi

echo "== bench/peers: Node.js and the pinned matter-js and planck"
if ! bash "$root/bench/peers/run.sh" --install; then
  failed+=("bench/peers")
fi

for name in "${exes[@]}"; do
  echo "== $name"
  if ! "$bin/$name" --benchmark_min_time="$min_time" --benchmark_filter="$filter" \
      --benchmark_out="$out/bench-$name.json" --benchmark_out_format=json; then
    failed+=("$name")
  fi
done

echo "== report"
if ! python3 "$root/bench/report.py" --build "$out" --out "$root/docs/PERFORMANCE.md"; then
  failed+=("report")
fi

if ((${#failed[@]})); then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi

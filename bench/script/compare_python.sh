#!/bin/sh
# Runs the interpreter benchmarks and the same three programs in python3 on
# this machine, in this run, and prints engine/CPython time ratios (below 1
# means the engine is faster). Both sides are timed in CPU time, so other
# work on a busy machine does not tilt the comparison.
# Usage: bench/script/compare_python.sh [path/to/script_bench]
set -eu
BENCH=${1:-build/bench/script/script_bench}
[ -x "$BENCH" ] || { echo "no benchmark binary at $BENCH (configure with -DFR_BUILD_BENCH=ON)" >&2; exit 1; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

"$BENCH" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | grep '_median' > "$TMP/engine.csv"

python3 - "$TMP/engine.csv" <<'PY'
import sys, time

def loop():
    s = 0
    for i in range(1, 5000001):
        s = s + i % 7
    return s

def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)

def concat():
    s = ''
    for i in range(100000):
        s = s + 'x'
    return len(s)

def best(f, *a):
    times = []
    for _ in range(5):
        t = time.process_time()
        f(*a)
        times.append(time.process_time() - t)
    times.sort()
    return times[len(times) // 2] * 1000.0

python = {
    'BM_IntegerLoop': best(loop),
    'BM_RecursiveFib27': best(fib, 27),
    'BM_StringConcat100k': best(concat),
}
engine = {}
for line in open(sys.argv[1]):
    cols = line.strip().split(',')
    name = cols[0].strip('"').replace('_median', '')
    cpu, unit = float(cols[3]), cols[4].strip('"')
    scale = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1000.0}[unit]
    engine[name] = cpu * scale
print('%-22s %12s %12s %8s' % ('program', 'engine ms', 'python ms', 'ratio'))
for name in ('BM_IntegerLoop', 'BM_RecursiveFib27', 'BM_StringConcat100k'):
    e, p = engine.get(name), python[name]
    if e is None:
        print('%-22s %12s %12.2f %8s' % (name, 'missing', p, '-'))
    else:
        print('%-22s %12.2f %12.2f %8.2f' % (name, e, p, e / p))
PY

#!/usr/bin/env bash
# Our report pipeline side by side with what a user would pick instead, every
# figure of ours and the peer's measured in the same run, alternately, on the
# same machine (shared machines are noisy: only ratios from one run mean much).
#   bench/peers/run.sh BUILD_DIR [ROWS] [RUNS]
# BUILD_DIR: a Release build (-DFR_BUILD_BENCH=ON) with report-render,
# questionnaire and questionnaire_inproc_bench built. ROWS: the large table
# (default 100000; the small one has a tenth). RUNS: timed runs per side after
# one warm-up (default 3); medians are printed, and in brackets the lowest and
# highest ratio of one pair of alternate runs (the machine's noise).
# The peers are for measuring only: apt-get install python3-reportlab
# python3-reportlab-accel wkhtmltopdf fonts-liberation2
# Rows printed, with the goal of each ratio:
#   table N          wall time and peak memory of the N-row framed table to PDF
#                    (report-render vs ReportLab's canvas)     time <= 0.33, memory <= 1.0
#   table N/10       the same with a tenth of the rows         time <= 0.33
#   table PDF        bytes of the N-row PDF                    <= 1.0
#   questionnaire    whole process: questionnaire --pdf vs wkhtmltopdf   time <= 0.5
#   in process       one questionnaire document without start-up vs ReportLab   <= 0.2
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR [ROWS] [RUNS]}" && pwd)
rows=${2:-100000}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
render=$build/app/report_render/report-render
window=$build/app/questionnaire
inproc=$build/bench/questionnaire/questionnaire_inproc_bench
for b in "$render" "$window" "$inproc"; do
  [ -x "$b" ] || { echo "missing $b (Release build with -DFR_BUILD_BENCH=ON)" >&2; exit 1; }
done
for t in /usr/bin/time wkhtmltopdf; do
  command -v "$t" > /dev/null || { echo "missing $t (see the set-up line at the top)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import reportlab' 2> /dev/null || { echo "missing python3-reportlab (see the set-up line at the top)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen

csv() {  # csv N FILE: the peers' table rows
  /usr/bin/python3 - "$1" > "$2" <<'PY'
import sys
print("Param,Value")
for i in range(1, int(sys.argv[1]) + 1):
    print("Параметр № %d,Значение %d кВ" % (i, i))
PY
}

# "seconds kilobytes" of one process; its output is thrown away.
run() {
  /usr/bin/time -f "%e %M" -o "$tmp/t" "$@" > /dev/null 2> "$tmp/err" || { cat "$tmp/err" >&2; exit 1; }
  cat "$tmp/t"
}

# pair NAME GOAL "OURS..." "PEER...": one warm-up each, then RUNS alternate runs.
pair() {
  local a=() b=()
  eval "run $3" > /dev/null
  eval "run $4" > /dev/null
  for ((i = 0; i < runs; i++)); do
    a+=("$(eval "run $3")")
    b+=("$(eval "run $4")")
  done
  /usr/bin/python3 - "$1" "$2" "${a[@]}" -- "${b[@]}" <<'PY'
import statistics, sys
name, goal, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
k = rest.index("--")
A = [x.split() for x in rest[:k]]
B = [x.split() for x in rest[k + 1:]]
m = lambda xs, i: statistics.median(float(x[i]) for x in xs)
ta, ma, tb, mb = m(A, 0), m(A, 1) / 1024, m(B, 0), m(B, 1) / 1024
# The noise: the ratio of each alternate pair, lowest and highest.
rt = [float(a[0]) / float(b[0]) for a, b in zip(A, B)]
rm = [float(a[1]) / float(b[1]) for a, b in zip(A, B)]
print("%-16s ours %7.3f s %6.1f MiB | peer %7.3f s %6.1f MiB | ratio time %.2f (%.2f-%.2f) memory %.2f (%.2f-%.2f)"
      " | goal %s" % (name, ta, ma, tb, mb, ta / tb, min(rt), max(rt), ma / mb, min(rm), max(rm), goal))
PY
}

small=$((rows / 10))
csv "$rows" "$tmp/rows.csv"
csv "$small" "$tmp/small.csv"
pair "table $rows" "time <= 0.33, memory <= 1.0" \
  "'$render' '$here/scale_table.fr3' --csv Rows='$tmp/rows.csv' --pdf '$tmp/ours.pdf'" \
  "/usr/bin/python3 '$here/scale_reportlab_canvas.py' $rows '$tmp/peer.pdf'"
/usr/bin/python3 -c "
import os, sys
a, b = os.path.getsize(sys.argv[1]), os.path.getsize(sys.argv[2])
print('%-16s ours %d bytes | peer %d bytes | ratio %.2f | goal <= 1.0' % ('table PDF', a, b, a / b))" \
  "$tmp/ours.pdf" "$tmp/peer.pdf"
pair "table $small" "time <= 0.33" \
  "'$render' '$here/scale_table.fr3' --csv Rows='$tmp/small.csv' --pdf '$tmp/ours.pdf'" \
  "/usr/bin/python3 '$here/scale_reportlab_canvas.py' $small '$tmp/peer.pdf'"
pair "questionnaire" "time <= 0.5" \
  "'$window' --pdf '$tmp/q.pdf'" \
  "wkhtmltopdf -q --javascript-delay 0 --page-size A4 -T 10mm -B 10mm -L 10mm -R 10mm --encoding utf-8 '$here/questionnaire.html' '$tmp/wk.pdf'"
# One document after another in one process: min, median and max of each side.
ours=$("$inproc" 50 2> /dev/null | sed -E 's/.*min ([0-9.]+) +median ([0-9.]+) +max ([0-9.]+).*/\1 \2 \3/')
peer=$(/usr/bin/python3 "$here/inproc_reportlab.py" questionnaire 50 | sed -E 's/.*min ([0-9.]+) +median ([0-9.]+) +max ([0-9.]+).*/\1 \2 \3/')
/usr/bin/python3 - $ours $peer <<'PY'
import sys
a0, a, a1, b0, b, b1 = map(float, sys.argv[1:7])
print("%-16s ours %7.4f s/doc (%.4f-%.4f) | peer %7.4f s/doc (%.4f-%.4f) | ratio of medians %.2f, of minima %.2f"
      " | goal <= 0.2" % ("in process", a, a0, a1, b, b0, b1, a / b, a0 / b0))
PY

#!/bin/sh
# Whole-process time of saving the questionnaire as PDF: `questionnaire --pdf`
# started, window built offscreen, report prepared, PDF written, process ended.
# Runs each scenario RUNS times under /usr/bin/time -v and prints the fastest
# and the median wall time and the peak resident memory.
# Usage: bench/questionnaire/run.sh BUILD_DIR [RUNS]   (default 10 runs)
# BUILD_DIR is a Release build with the questionnaire target built.
set -eu
BUILD=${1:?usage: run.sh BUILD_DIR [RUNS]}
RUNS=${2:-10}
EXE=$BUILD/app/questionnaire
[ -x "$EXE" ] || { echo "missing $EXE (build the questionnaire target in $BUILD)" >&2; exit 1; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
export QT_QPA_PLATFORM=offscreen

NOTE=$(awk 'BEGIN { for (i = 1; i <= 80; i++) printf "Требование %d: выключатель поставляется с полным комплектом документации. ", i }')

run_case() {
  name=$1
  shift
  : > "$TMP/times"
  peak=0
  i=0
  while [ "$i" -lt "$RUNS" ]; do
    /usr/bin/time -v -o "$TMP/log" "$EXE" --pdf "$TMP/out.pdf" "$@" 2>/dev/null >/dev/null
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = p[n]; if (n > 1) s += p[n-1] * 60; print s }' "$TMP/log" >> "$TMP/times"
    kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$TMP/log")
    [ "$kb" -gt "$peak" ] && peak=$kb
    i=$((i + 1))
  done
  sort -n "$TMP/times" | awk -v name="$name" -v peak="$peak" '
    { t[NR] = $1 }
    END { printf "%-28s %8.3f %8.3f %10.1f\n", name, t[1], t[int((NR + 1) / 2)], peak / 1024 }'
}

printf '%-28s %8s %8s %10s\n' scenario min_s median_s peak_MB
run_case "start state (1 page)"
run_case "outdoor series (1 page)" --series 1
run_case "long note (2 pages)" --text "Edit6=$NOTE"

#!/bin/sh
# A batch of N small reports (a one-page template over a CSV file of a few
# rows each) made by one `report-render --batch` call against N separate
# calls of report-render, in a scratch folder. Use a Release build:
#
#   bench/report_render/batch_bench.sh BUILD/app/report_render/report-render [N] [JOBS]
#
# Prints the wall time of both ways and their ratio.
set -eu
exe=$(readlink -f "$1")
n=${2:-200}
jobs=${3:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The template of the report-render tests, its rows from the CSV source "Rows".
sed -n '/^inline const char\* const kRenderTemplate = R"(/,/^)";/p' "$here/../../tests/report_render/render_fixture.h" |
  sed '1s/.*R"(//; $d' > "$work/t.xml"
printf 'template\tpdf\tcsv:Rows\tvar:Title\n' > "$work/jobs.tsv"
i=1
while [ "$i" -le "$n" ]; do
  printf 'Param,Value\nЗаказ,%s\nКоличество,%s\nСумма,%s\n' "$i" "$((i % 7 + 1))" "$((i * 1250))" > "$work/$i.csv"
  printf '%s\t%s\t%s\t%s\n' "$work/t.xml" "$work/batch-$i.pdf" "$work/$i.csv" "'Счёт $i'" >> "$work/jobs.tsv"
  i=$((i + 1))
done

now() { date +%s.%N; }
start=$(now)
"$exe" --batch "$work/jobs.tsv" --jobs "$jobs" --quiet
batch=$(awk "BEGIN { print $(now) - $start }")

start=$(now)
i=1
while [ "$i" -le "$n" ]; do
  "$exe" "$work/t.xml" --csv "Rows=$work/$i.csv" --var "Title='Счёт $i'" --pdf "$work/single-$i.pdf" --quiet
  i=$((i + 1))
done
single=$(awk "BEGIN { print $(now) - $start }")

made=$(ls "$work"/batch-*.pdf | wc -l)
printf '%s jobs, %s processes: batch %.2f s (%s PDF files), separate calls %.2f s, ratio %.2f\n' \
  "$n" "$jobs" "$batch" "$made" "$single" "$(awk "BEGIN { print $single / $batch }")"

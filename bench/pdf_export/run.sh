#!/bin/sh
# The master-data report of many rows (two word-wrapped memos per row, one of
# them smMaxHeight, page header and footer with "[Page#]", file cache on),
# prepared by report-render and exported to PDF by pdf_export_bench, each as
# a whole process under /usr/bin/time -v; then both in one report-render
# --pdf process, as a user runs it. Prints seconds (wall clock), pages per
# second of the export and peak resident memory per row count.
# Usage: bench/pdf_export/run.sh BUILD_DIR [ROWS...]   (default rows: 10000 100000)
# BUILD_DIR is a Release build configured with -DFR_BUILD_BENCH=ON.
set -eu
BUILD=${1:?usage: run.sh BUILD_DIR [ROWS...]}
shift
[ $# -gt 0 ] || set -- 10000 100000
RENDER=$BUILD/app/report_render/report-render
EXPORT=$BUILD/bench/pdf_export/pdf_export_bench
for b in "$RENDER" "$EXPORT"; do
  [ -x "$b" ] || { echo "missing $b (configure $BUILD with -DFR_BUILD_BENCH=ON and build it)" >&2; exit 1; }
done
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

cat > "$TMP/rows.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="5.2.3" ScriptLanguage="PascalScript" EngineOptions.UseFileCache="True" ScriptText.Text="begin&#13;&#10;&#13;&#10;end.">
  <Datasets>
    <item DataSet="Rows" DataSetName="Rows"/>
  </Datasets>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxPageHeader Name="PageHeader1" Height="26" Left="0" Top="0" Width="718.1107">
      <TfrxMemoView Name="HeaderMemo" Left="0" Top="0" Width="718.1107" Height="22" Font.Name="Arial" Font.Height="-13" Font.Style="1" ParentFont="False" Text="Перечень позиций, лист [Page#]"/>
    </TfrxPageHeader>
    <TfrxMasterData Name="MasterData1" Height="18.89765" Left="0" Top="60" Width="718.1107" DataSet="Rows" DataSetName="Rows" RowCount="0" Stretched="True">
      <TfrxMemoView Name="ParamMemo" Left="0" Top="0" Width="260" Height="18.89765" StretchMode="smMaxHeight" Font.Name="Arial" Font.Height="-13" ParentFont="False" Frame.Typ="15" GapX="5" Text="[Rows.&#34;Param&#34;]"/>
      <TfrxMemoView Name="ValueMemo" Left="260" Top="0" Width="458.1107" Height="18.89765" StretchMode="smActualHeight" Font.Name="Arial" Font.Height="-13" ParentFont="False" Frame.Typ="15" GapX="5" Text="[Rows.&#34;Value&#34;]"/>
    </TfrxMasterData>
    <TfrxPageFooter Name="PageFooter1" Height="22" Left="0" Top="1000" Width="718.1107">
      <TfrxMemoView Name="FooterMemo" Left="500" Top="0" Width="218.1107" Height="20" HAlign="haRight" Font.Name="Arial" Font.Height="-13" ParentFont="False" Text="Стр. [Page#]"/>
    </TfrxPageFooter>
  </TfrxReportPage>
</TfrxReport>
XML

# Peak resident memory in MB and elapsed seconds from a /usr/bin/time -v log.
peak_mb() { awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$1"; }

printf '%8s %7s %10s %8s %9s %8s %10s %9s %8s\n' rows pages prepare_s prep_MB export_s pages/s export_MB both_s both_MB
for n in "$@"; do
  # Every fifth value is long enough to wrap over several lines.
  awk -v n="$n" 'BEGIN {
    print "Param,Value";
    for (i = 1; i <= n; i++) {
      v = "Значение " i;
      if (i % 5 == 0) v = v " - длинное описание позиции, которое не помещается в одну строку и переносится по словам на следующие строки";
      printf "\"Позиция номер %d\",\"%s\"\n", i, v;
    }
  }' > "$TMP/rows.csv"
  start=$(date +%s.%N)
  /usr/bin/time -v "$RENDER" "$TMP/rows.xml" --csv Rows="$TMP/rows.csv" --prepared "$TMP/rows.fp3" 2> "$TMP/prep.log" \
    || { cat "$TMP/prep.log" >&2; exit 1; }
  end=$(date +%s.%N)
  prep_s=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
  /usr/bin/time -v "$EXPORT" "$TMP/rows.fp3" "$TMP/rows.pdf" > "$TMP/export.out" 2> "$TMP/export.log" \
    || { cat "$TMP/export.log" >&2; exit 1; }
  # "pages N load_s L export_s E pages_per_s R"
  read -r _ pages _ _ _ export_s _ rate < "$TMP/export.out"
  start=$(date +%s.%N)
  /usr/bin/time -v "$RENDER" "$TMP/rows.xml" --csv Rows="$TMP/rows.csv" --pdf "$TMP/both.pdf" 2> "$TMP/both.log" \
    || { cat "$TMP/both.log" >&2; exit 1; }
  end=$(date +%s.%N)
  both_s=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
  printf '%8s %7s %10.2f %8s %9s %8s %10s %9.2f %8s\n' "$n" "$pages" "$prep_s" "$(peak_mb "$TMP/prep.log")" \
    "$export_s" "$rate" "$(peak_mb "$TMP/export.log")" "$both_s" "$(peak_mb "$TMP/both.log")"
done

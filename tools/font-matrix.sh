#!/usr/bin/env bash
# Runs the tests that draw, measure or embed text under several font set-ups of
# this machine, each one a fontconfig configuration (FONTCONFIG_FILE) that hides
# the files of some installed font packages:
#   installed     every font installed here
#   packages      only the fonts tools/debian-packages.txt installs
#   liberation1   every font installed here but fonts-liberation2
#   liberation2   every font installed here but fonts-liberation
#   packages-l1   the listed fonts but fonts-liberation2
#   packages-l2   the listed fonts but fonts-liberation
#
#   tools/font-matrix.sh [BUILD_DIR [CONFIG...]]    (BUILD_DIR defaults to build/test)
#
# Prints what "Arial" resolves to and one line per failing test executable
# for each set-up; exits non-zero when any test failed anywhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/test}" && pwd)
shift || true
cd "$root"
configs=("$@")
[[ ${#configs[@]} -eq 0 ]] && configs=(installed packages liberation1 liberation2 packages-l1 packages-l2)

# Test programs whose results cannot depend on the fonts; every other one runs.
skip=(variant_test text_format_test script_test script_calls_test fsrun_test script_languages_test
      script_languages_run_test script_parser_tests pdf_crypto_test pdf_security_test aggregates_test app_rules_test)
programs=()
while read -r exe; do
  [[ " ${skip[*]} " == *" $(basename "$exe") "* ]] && continue
  programs+=("$exe")
done < <(find "$build/tests" -type f -perm -u+x -name '*_test*' | sort)

work=$(mktemp -d "${TMPDIR:-/tmp}/fr_font_matrix_XXXXXX")
trap 'rm -rf "$work"' EXIT

font_packages() { dpkg-query -W -f='${Package}\n' 'fonts-*' 'gsfonts*' 'ttf-*' 2>/dev/null | while read -r p; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && echo "$p"; done; }
listed_packages() { grep -v -e '^#' -e '^$' tools/debian-packages.txt; }
font_files_of() { for p in "$@"; do dpkg -L "$p" 2>/dev/null | grep -E '\.(ttf|ttc|otf|otc|pfb|pfa|t1)$' || true; done; }

# Writes a configuration hiding the font files of the given packages.
write_config() {
  local file=$1
  shift
  {
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    echo "  <cachedir>$work/cache</cachedir>"
    echo '  <include ignore_missing="no">/etc/fonts/fonts.conf</include>'
    echo '  <selectfont><rejectfont>'
    font_files_of "$@" | sed -e 's/&/\&amp;/g' -e 's|.*|    <glob>&</glob>|'
    echo '  </rejectfont></selectfont>'
    echo '</fontconfig>'
  } > "$file"
}

mapfile -t installed < <(font_packages)
mapfile -t listed < <(listed_packages)
not_listed=()
for p in "${installed[@]}"; do
  grep -qx -- "$p" <<< "$(printf '%s\n' "${listed[@]}")" || not_listed+=("$p")
done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tools/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

status=0
for config in "${configs[@]}"; do
  conf="$work/$config.conf"
  case $config in
    installed) hide=() ;;
    packages) hide=("${not_listed[@]}") ;;
    liberation1) hide=(fonts-liberation2) ;;
    liberation2) hide=(fonts-liberation) ;;
    packages-l1) hide=("${not_listed[@]}" fonts-liberation2) ;;
    packages-l2) hide=("${not_listed[@]}" fonts-liberation) ;;
    *) echo "unknown configuration: $config" >&2; exit 2 ;;
  esac
  write_config "$conf" "${hide[@]}"
  export FONTCONFIG_FILE=$conf
  echo "== $config: Arial is $(fc-match -f '%{file}' Arial), hidden: ${hide[*]:-nothing}"
  for exe in "${programs[@]}"; do
    program=$(basename "$exe")
    out="$work/$config-$program.log"
    if (cd "$(dirname "$exe")" && "$exe" --gtest_brief=1 > "$out" 2>&1); then
      echo "   $program: passed"
    else
      status=1
      echo "   $program: FAILED $(grep -E '^\[  FAILED  \] [A-Za-z_0-9/]+\.[A-Za-z_0-9/]+' "$out" | awk '{print $4}' | sort -u | tr '\n' ' ')"
      if grep -qE '^\S+:[0-9]+: Failure' "$out"; then
        grep -E '^\S+:[0-9]+: Failure' -A4 "$out" | sed -n -e '1,12s/^/      /p'
      else
        tail -n 8 "$out" | sed -e 's/^/      /'
      fi
    fi
  done
done
unset FONTCONFIG_FILE
exit $status

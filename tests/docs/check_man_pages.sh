#!/bin/sh
# Checks the configured manual pages:
#   check_man_pages.sh [-K ENCODING] DIR VERSION PAGE...
# Each DIR/PAGE.1 formats with groff -man -ww without a warning (its input
# read in ENCODING, for the Japanese pages utf8), names the version in its
# header (the .TH line), and DIR/PAGE.1.gz unpacks to the same bytes. Where
# man-db's lexgrog is installed, the NAME section also gives a whatis line.
set -u
encoding=
if [ "${1:-}" = -K ]; then
  encoding=-K$2
  shift 2
fi
dir=$1
version=$2
shift 2
status=0
for page in "$@"; do
  file=$dir/$page.1
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww $encoding -z "$file" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page.1: groff warns:"
    echo "$warnings"
    status=1
  fi
  header=$(grep -m 1 '^\.TH ' "$file")
  case $header in
    *"\"mirun-maint $version\""*) ;;
    *)
      echo "$page.1: the header does not name version $version: $header"
      status=1
      ;;
  esac
  if ! gzip -dc "$file.gz" | cmp -s - "$file"; then
    echo "$page.1.gz: not the gzipped page"
    status=1
  fi
  if command -v lexgrog >/dev/null 2>&1; then
    whatis=$(LC_ALL=C.UTF-8 lexgrog "$file" 2>&1)
    case $whatis in
      *": \"$page - "*) ;;
      *)
        echo "$page.1: no whatis line in its NAME section: $whatis"
        status=1
        ;;
    esac
  fi
done
[ $status -eq 0 ] && echo "manual pages in $dir: $# checked"
exit $status

#!/bin/sh
# Checks the configured manual pages:
#   check_man_pages.sh DIR VERSION PAGE...
# Each DIR/PAGE.1 formats with groff -man -ww without a warning, names the
# version in its header, and DIR/PAGE.1.gz unpacks to the same bytes.
set -u
dir=$1
version=$2
shift 2
status=0
for page in "$@"; do
  file=$dir/$page.1
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$file" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page.1: groff warns:"
    echo "$warnings"
    status=1
  fi
  if ! head -n 1 "$file" | grep -q "\"mirun-maint $version\""; then
    echo "$page.1: the header does not name version $version: $(head -n 1 "$file")"
    status=1
  fi
  if ! gzip -dc "$file.gz" | cmp -s - "$file"; then
    echo "$page.1.gz: not the gzipped page"
    status=1
  fi
done
[ $status -eq 0 ] && echo "manual pages: $# checked"
exit $status

#!/usr/bin/env bash
# Prints a C++ string literal holding the Shift-JIS (code page 932) bytes of the
# UTF-8 text given, for writing console texts into the sources:
#   tools/sjis_literal.sh 'がありません'   ->   "\x82\xAA..."
# Non-ASCII bytes become \x escapes; a string break follows an escape when an
# ASCII hex digit comes next, so that it is not taken into the escape. A text
# that does not convert whole prints nothing and fails.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: tools/sjis_literal.sh TEXT" >&2; exit 2; }
# Converted first, so that a character without a code page 932 form stops
# the script before anything is printed.
bytes=$(printf '%s' "$1" | iconv -f UTF-8 -t CP932 | od -An -v -tu1)
printf '%s\n' "$bytes" | awk '
BEGIN { out = "\""; prev_hex = 0 }
{
  for (i = 1; i <= NF; i++) {
    v = $i + 0
    if (v >= 32 && v < 127 && v != 34 && v != 92) {
      c = sprintf("%c", v)
      if (prev_hex && c ~ /[0-9A-Fa-f]/) out = out "\" \""
      out = out c; prev_hex = 0
    } else {
      out = out sprintf("\\x%02X", v); prev_hex = 1
    }
  }
}
END { print out "\"" }'

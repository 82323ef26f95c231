#!/usr/bin/env bash
# Tries a program on a fresh sample host:
#   tools/try.sh [entrylist|filemaint|entryinst|lastid] [arguments of the program]
# Installs what is missing, builds everything in build/, writes the sample host
# to ./sample-host (replacing one that an earlier run wrote) and runs the
# program in it as the sysop would: drive C: is ./sample-host, the current
# directory C:\BBS\, and BBSMES and BBSTXT name C:\BBS\. The default program is
# entrylist. On a UTF-8 terminal the console is converted (MIRUN_CONSOLE=UTF-8)
# unless MIRUN_CONSOLE is set already.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$(pwd)

program=${1:-entrylist}
[ $# -gt 0 ] && shift
case $program in
  filemaint|entryinst|entrylist|lastid) ;;
  *)
    echo "usage: tools/try.sh [entrylist|filemaint|entryinst|lastid] [arguments...]" >&2
    exit 2
    ;;
esac

# Everything but the program itself reports on standard error, so that the
# program's output can be redirected alone.
tools/install_deps.sh >&2
cmake -S . -B build >&2
cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2

sample=$repo/sample-host
if [ -e "$sample" ]; then
  if [ ! -f "$sample/.mirun-sample-host" ]; then
    echo "try.sh: $sample exists and was not made by make_sample_host; leaving it alone" >&2
    exit 1
  fi
  chmod -R u+rwX "$sample"
  rm -rf "$sample"
fi
build/bin/make_sample_host "$sample" >/dev/null

locale_name=${LC_ALL:-${LC_CTYPE:-${LANG:-}}}
if [ -z "${MIRUN_CONSOLE+set}" ]; then
  case ${locale_name,,} in
    *utf-8*|*utf8*) export MIRUN_CONSOLE=UTF-8 ;;
  esac
fi
export MIRUN_DRIVE_C=$sample
export BBSMES='C:\BBS\'
export BBSTXT='C:\BBS\'
# The host's zone, for the time stamps of level-2 archives.
export TZ=${TZ:-JST-9}

echo "--- $program on the sample host (current directory C:\\BBS\\ = $sample/BBS)" >&2
cd "$sample/BBS"
exec "$repo/build/bin/$program" "$@"

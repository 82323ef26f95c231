#!/usr/bin/env bash
# Tries a program on the sample host:
#   tools/try.sh [--keep] [entrylist|filemaint|entryinst|lastid] [arguments of the program]
# Installs what building needs, builds the four programs and the sample maker
# in build/ (the build's output is shown only when it fails; it is kept in
# build/try-build.log), writes a fresh sample host to ./sample-host (replacing
# one that an earlier run wrote) and runs the program in it as the sysop would:
# drive C: is ./sample-host, the current directory C:\BBS\, and BBSMES and
# BBSTXT name C:\BBS\. With --keep the sample that the last run left is used
# as it is, so that one program sees what another changed. The default program
# is entrylist. The console follows the locale, as the programs do.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$(pwd)

usage() {
  echo "usage: tools/try.sh [--keep] [entrylist|filemaint|entryinst|lastid] [arguments...]" >&2
  exit 2
}

keep=0
if [ "${1:-}" = --keep ]; then
  keep=1
  shift
fi
program=${1:-entrylist}
[ $# -gt 0 ] && shift
case $program in
  filemaint|entryinst|entrylist|lastid) ;;
  *) usage ;;
esac

# Everything but the program itself reports on standard error, so that the
# program's output can be redirected alone.
tools/install_deps.sh build >&2
mkdir -p build
log=build/try-build.log
echo "--- building the programs (log: $log)" >&2
if ! { cmake -S . -B build &&
       cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target try_programs
     } >"$log" 2>&1; then
  cat "$log" >&2
  echo "try.sh: the build failed; its output is above and in $log" >&2
  exit 1
fi

sample=$repo/sample-host
if [ -e "$sample" ] && [ ! -f "$sample/.mirun-sample-host" ]; then
  echo "try.sh: $sample exists and was not made by make_sample_host; leaving it alone" >&2
  exit 1
fi
if [ $keep -eq 1 ] && [ -e "$sample" ]; then
  echo "--- keeping the sample host that the last run left" >&2
else
  if [ $keep -eq 1 ]; then
    echo "--- no sample host left by an earlier run: writing a fresh one" >&2
  fi
  if [ -e "$sample" ]; then
    chmod -R u+rwX "$sample"
    rm -rf "$sample"
  fi
  build/bin/make_sample_host "$sample" >/dev/null
fi

export MIRUN_DRIVE_C=$sample
export BBSMES='C:\BBS\'
export BBSTXT='C:\BBS\'
# The host's zone, for the time stamps of level-2 archives.
export TZ=${TZ:-JST-9}

echo "--- $program on the sample host (current directory C:\\BBS\\ = $sample/BBS)" >&2
cd "$sample/BBS"
exec "$repo/build/bin/$program" "$@"

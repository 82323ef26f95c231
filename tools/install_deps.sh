#!/usr/bin/env bash
# Installs, with apt-get, what the named tasks need on a Debian machine, and
# only what is missing: does nothing (and succeeds) when everything is there.
# Runs as root directly, otherwise through sudo.
#   tools/install_deps.sh [build|test|package]...   (default: build test)
#     build    compiling the four programs (tools/try.sh): the compiler, CMake
#              and the XXH3 header (libxxhash-dev)
#     test     build, and GoogleTest, the zone data, groff, and dosfstools and
#              fusefat for the test on a FAT file system
#     package  build, and what cpack needs for the .deb (dpkg-shlibdeps, file)
set -euo pipefail

# package : what shows that it is there (a command, or a file)
build_needs=(
  "g++:cmd:g++"
  "cmake:cmd:cmake"
  "make:cmd:make"
  "libxxhash-dev:file:/usr/include/xxhash.h"
)
test_needs=(
  "libgtest-dev:file:/usr/include/gtest/gtest.h"
  "tzdata:file:/usr/share/zoneinfo"
  "groff-base:cmd:groff"
  "dosfstools:cmd:mkfs.vfat"
  "fusefat:cmd:fusefat"
)
package_needs=(
  "dpkg-dev:cmd:dpkg-shlibdeps"
  "file:cmd:file"
)

tasks=("$@")
[ ${#tasks[@]} -eq 0 ] && tasks=(build test)
needs=("${build_needs[@]}")
for task in "${tasks[@]}"; do
  case $task in
    build) ;;
    test) needs+=("${test_needs[@]}") ;;
    package) needs+=("${package_needs[@]}") ;;
    *)
      echo "usage: tools/install_deps.sh [build|test|package]..." >&2
      exit 2
      ;;
  esac
done

installed() {  # package kind probe
  if command -v dpkg-query >/dev/null 2>&1 &&
     dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; then
    return 0
  fi
  case $2 in
    cmd) command -v "$3" >/dev/null 2>&1 ;;
    file) [ -e "$3" ] ;;
  esac
}

missing=()
for need in "${needs[@]}"; do
  IFS=: read -r package kind probe <<<"$need"
  installed "$package" "$kind" "$probe" || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install_deps: installing ${missing[*]}"
if ! command -v apt-get >/dev/null 2>&1; then
  echo "install_deps: apt-get not found; please install: ${missing[*]}" >&2
  exit 1
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "install_deps: not root and no sudo; please install: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update </dev/null
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}" </dev/null

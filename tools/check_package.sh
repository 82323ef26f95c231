#!/usr/bin/env bash
# Makes the packages in a configured and built build directory and checks the
# .deb: it holds exactly the four programs, stripped, and their gzipped manual
# pages in English and in Japanese (the build's own pages, with the version in
# their headers), and the packaged entrylist, unpacked into a scratch directory
# (never installed), runs on a sample host exactly as the build's own.
#   tools/check_package.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=$(cd "${1:-build}" && pwd)

tools/install_deps.sh package

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "check_package: no project version in $build/CMakeCache.txt"; exit 1; }
programs=(filemaint entryinst entrylist lastid)

(cd "$build" && cpack)
deb=$build/mirun-maint_${version}_$(dpkg --print-architecture).deb
tgz=$build/mirun-maint-${version}-Linux.tar.gz

fail() {
  echo "check_package: $*"
  exit 1
}

echo "=== contents of $(basename "$deb")"
dpkg-deb -c "$deb"
expected=()
for p in "${programs[@]}"; do
  expected+=("./usr/bin/$p" "./usr/share/man/man1/$p.1.gz" "./usr/share/man/ja/man1/$p.1.gz")
done
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
  fail "the .deb should hold exactly: ${expected[*]}"
# (Listings are taken whole before they are searched: grep -q ending a pipe
# early would fail it under pipefail.)
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "no Depends found by dpkg-shlibdeps: $depends"

echo "=== contents of $(basename "$tgz")"
tar -tzvf "$tgz"
tgz_files=$(tar -tzf "$tgz" | grep -v '/$' | sort)
expected=()
for p in "${programs[@]}"; do
  expected+=("mirun-maint-$version-Linux/bin/$p" "mirun-maint-$version-Linux/share/man/man1/$p.1.gz"
             "mirun-maint-$version-Linux/share/man/ja/man1/$p.1.gz")
done
[ "$tgz_files" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
  fail "the .tar.gz should hold exactly: ${expected[*]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
for p in "${programs[@]}"; do
  sections=$(readelf -S "$scratch/root/usr/bin/$p")
  [[ $sections != *.symtab* ]] || fail "$p is not stripped"
done
# The pages packed are the build's, and each header names this version.
for p in "${programs[@]}"; do
  for dir in man1 ja/man1; do
    packed=$scratch/root/usr/share/man/$dir/$p.1.gz
    cmp -s "$packed" "$build/docs/$dir/$p.1.gz" || fail "$dir/$p.1.gz is not the build's page"
    gzip -dc "$packed" >"$scratch/page"
    header=$(grep -m 1 '^\.TH ' "$scratch/page")
    [[ $header == *"\"mirun-maint $version\""* ]] || fail "$dir/$p.1.gz: the header does not name $version: $header"
  done
done

# The packaged entrylist on a sample host, beside the build's own.
"$build/bin/make_sample_host" "$scratch/host" >/dev/null
run_entrylist() {  # program output
  (cd "$scratch/host/BBS" &&
   env -i PATH=/usr/bin:/bin MIRUN_DRIVE_C="$scratch/host" BBSMES='C:\BBS\' BBSTXT='C:\BBS\' \
     "$1" </dev/null >"$2")
}
run_entrylist "$scratch/root/usr/bin/entrylist" "$scratch/packaged.out" ||
  fail "the packaged entrylist ended with status $?"
run_entrylist "$build/bin/entrylist" "$scratch/built.out"
[ -s "$scratch/packaged.out" ] || fail "the packaged entrylist wrote nothing"
cmp "$scratch/packaged.out" "$scratch/built.out" ||
  fail "the packaged entrylist wrote other bytes than the build's"
[ "$(MIRUN_CONSOLE=CP932 "$scratch/root/usr/bin/entrylist" --version)" = "entrylist $version"$'\r' ] ||
  fail "the packaged entrylist does not show version $version"
echo "=== package check passed: $(basename "$deb"), $(basename "$tgz");" \
  "the packaged entrylist listed $(grep -c 'Level' "$scratch/packaged.out") users of the sample host"

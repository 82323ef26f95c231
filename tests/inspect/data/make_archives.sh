#!/bin/sh
# Makes the archives that the inspection tests read, with Debian's jlha-utils
# (apt-get install jlha-utils lhasa), and writes lhasa's listing of each beside
# it for comparison (in lower case, as lhasa shows names of unknown systems). The tests only read the results: run this again only to
# change them.
#   lv0.lzh lv1.lzh lv2.lzh  four members at header levels 0, 1 and 2: a text
#                            that compresses, two stored ones (one in SUB\DOC\)
#                            and a name longer than 8.3
#   twelve.lzh               twelve small members at level 1
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC
umask 022
cd "$work"

mkdir -p SUB/DOC
seq 1 300 > NUMBERS.TXT
printf 'hello\r\n' > HELLO.TXT
printf 'readme text\r\n' > SUB/DOC/README.TXT
head -c 700 /dev/zero | tr '\0' 'x' > LONGFILENAME.TEXT
touch -d '1995-04-01 09:01:00' NUMBERS.TXT
touch -d '2000-02-29 23:59:58' HELLO.TXT SUB/DOC/README.TXT
touch -d '2024-12-31 12:34:56' LONGFILENAME.TEXT
for level in 0 1 2; do
  jlha "c$level" "lv$level.lzh" NUMBERS.TXT HELLO.TXT SUB/DOC/README.TXT LONGFILENAME.TEXT >/dev/null
done

mkdir T
for i in 01 02 03 04 05 06 07 08 09 10 11 12; do
  seq 1 "$i" > "T/M$i.DAT"
  touch -d "2003-$i-$i 10:$i:$i" "T/M$i.DAT"
done
(cd T && jlha c1 ../twelve.lzh M01.DAT M02.DAT M03.DAT M04.DAT M05.DAT M06.DAT M07.DAT \
  M08.DAT M09.DAT M10.DAT M11.DAT M12.DAT >/dev/null)

for archive in lv0 lv1 lv2 twelve; do
  cp "$archive.lzh" "$here/$archive.lzh"
  # lhasa's total line carries the archive file's own date: left out.
  lhasa v "$archive.lzh" | grep -v '^ Total' > "$here/$archive.lhasa.txt"
done
# Level 2 carries Unix time, which lhasa shows in the zone of TZ.
TZ=JST-9 lhasa v lv2.lzh | grep -v '^ Total' > "$here/lv2.jst-9.lhasa.txt"

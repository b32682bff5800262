#!/usr/bin/env bash
# CI: build a Release tree, make the .deb, lint it with lintian, unpack it into a temporary root
# with dpkg -x and check the installed tool (its hardening, and its listing of a fixture), its
# manual page and its Debian documents. Then make the Windows zip and check what it holds. Exits
# non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
ensure_packages cmake g++ make dpkg-dev gzip groff-base mandoc lintian devscripts g++-mingw-w64-i686 \
  g++-mingw-w64-x86-64 pkg-config liburing-dev

fail() { echo "package.sh: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- the .deb -----------------------------------------------------------------------------------
build=build-package
rm -rf "$build/packages"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORSUM_BUILD_TESTS=OFF
cmake --build "$build" -j"$(nproc)"
cpack -G DEB --config "$build/CPackConfig.cmake"

debs=("$build"/packages/vorsum_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $build/packages"
deb=${debs[0]}
echo "== $deb"
dpkg-deb -c "$deb"
dpkg-deb -I "$deb"

# Not one error or warning; informational and pedantic tags are shown, not failed on. lintian
# ends non-zero on an error, a warning or a failure of its own.
lintian_status=0
lintian_out=$(lintian --display-info --pedantic --fail-on error,warning "$deb" 2>&1) || lintian_status=$?
echo "$lintian_out"
if [ "$lintian_status" -ne 0 ] || grep -q '^[EW]: ' <<< "$lintian_out"; then
  fail "lintian ended with status $lintian_status"
fi
echo "== lintian: no errors, no warnings"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vorsum ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[[ "$(field Maintainer)" == *@example.org* ]] || fail "Maintainer is '$(field Maintainer)'"
[[ "$(field Depends)" == *libc6* ]] || fail "Depends is '$(field Depends)'"
# The library the build linked the tool against is declared, and only then.
if readelf -d "$build/vorsum" | grep -q 'NEEDED.*liburing'; then
  [[ "$(field Depends)" == *liburing2* ]] || fail "the tool needs liburing, Depends is '$(field Depends)'"
else
  [[ "$(field Depends)" != *liburing* ]] || fail "the tool needs no liburing, Depends is '$(field Depends)'"
fi
[ -n "$(field Description)" ] || fail "no Description"
version=$(field Version)
upstream=${version%-*}
major_minor=$(echo "$upstream" | cut -d. -f1,2)

root="$work/root"
dpkg -x "$deb" "$root"
tool="$root/usr/bin/vorsum"
checker="$root/usr/bin/vorcheck"
[ -x "$tool" ] || fail "usr/bin/vorsum missing or not executable"
[ -x "$checker" ] || fail "usr/bin/vorcheck missing or not executable"
# Debian's usual hardening (cmake/Hardening.cmake): PIE, stack protector, fortified calls, RELRO,
# immediate binding. Control-flow protection is not among them.
hardening-check --nocfprotection "$tool" || fail "usr/bin/vorsum is not hardened"
hardening-check --nocfprotection "$checker" || fail "usr/bin/vorcheck is not hardened"
docs="$root/usr/share/doc/vorsum"
shipped=(./usr/bin/vorsum ./usr/bin/vorcheck ./usr/share/man/man1/vorsum.1.gz
  ./usr/share/man/man1/vorcheck.1.gz ./usr/share/doc/vorsum/copyright
  ./usr/share/doc/vorsum/changelog.Debian.gz ./usr/share/lintian/overrides/vorsum)
for f in "${shipped[@]}"; do [ -f "$root/$f" ] || fail "${f#./} missing"; done
unexpected=$(cd "$root" && find . -type f | grep -v -x -F "${shipped[@]/#/-e}" || true)
[ -z "$unexpected" ] || fail "unexpected files in the package: $unexpected"

# The copyright file is machine-readable and carries LICENSE's terms; the changelog's newest entry
# is this version's.
head -n1 "$docs/copyright" | grep -q -x 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "copyright is not in the machine-readable format"
grep -q -x 'License: Expat' "$docs/copyright" || fail "copyright names no Expat (MIT) licence"
diff <(sed -n '/^Permission/,$p' LICENSE) \
  <(sed -n '/^ Permission/,$p' "$docs/copyright" | sed -e 's/^ //' -e 's/^\.$//') \
  || fail "copyright's licence text differs from LICENSE"
changelog_version=$(zcat "$docs/changelog.Debian.gz" | dpkg-parsechangelog -l - -S Version)
[ "$changelog_version" = "$version" ] || fail "changelog's newest entry is $changelog_version, the package $version"

# The installed tool on a fixture. Digests are the published RIPEMD-160 test vectors; times are set
# in UTC and listed with TZ=UTC, so every line is known in full.
fixture="$work/fixture"
mkdir -p "$fixture/sub"
printf 'abc' > "$fixture/abc"
printf 'message digest' > "$fixture/B.txt"
: > "$fixture/empty"
printf 'x' > "$fixture/sub/not-listed"
TZ=UTC touch -d '2001-02-03 04:05:06' "$fixture/abc"
TZ=UTC touch -d '1999-12-31 23:59:59' "$fixture/B.txt"
expected="$work/expected"
{
  printf '%12d  2001-02-03  04:05:06  8EB208F7E05D987A9B044A8E98C6B087F15A0BFC  abc\n' 3
  printf '%12d  1999-12-31  23:59:59  5D0689EF49D2FAE572B881B123A85FFA21595F36  B.txt\n' 14
} > "$expected"
status=0
(cd "$fixture" && TZ=UTC "$tool" > "$work/out" 2> "$work/err") || status=$?
[ "$status" -eq 0 ] || fail "listing ended with status $status"
diff -u "$expected" "$work/out" || fail "listing differs from the expected lines"
# The empty file is reported in perror form and left out.
grep -q '^Invalid argument$' "$work/err" || fail "no report for the empty file: $(cat "$work/err")"

status=0
"$tool" -h > "$work/usage" || status=$?
[ "$status" -eq 0 ] || fail "-h ended with status $status"
grep -q -- "-\*-   RIPEMD-160 $major_minor   \*" "$work/usage" \
  || fail "banner does not show version $major_minor: $(cat "$work/usage")"
echo "== installed vorsum lists the fixture as expected"

# The installed vorcheck on the same fixture against that listing, in another zone, one file
# changed: its verdicts, its summary and status 1.
printf 'abd' > "$fixture/abc"
status=0
(cd "$fixture" && TZ=Asia/Tokyo "$checker" "$work/out" > "$work/check" 2> "$work/check-err") || status=$?
[ "$status" -eq 1 ] || fail "vorcheck ended with status $status"
diff -u <(printf 'abc: FAILED\nB.txt: OK\n') "$work/check" || fail "vorcheck's lines differ"
grep -q -x 'vorcheck: 1 FAILED, 0 MISSING, 0 NEW, 1 OK' "$work/check-err" || fail "vorcheck's summary: $(cat "$work/check-err")"
echo "== installed vorcheck checks the fixture as expected"

# The manual pages: present, of this version, and clean under both linters.
for program in vorsum vorcheck; do
  page="$root/usr/share/man/man1/$program.1.gz"
  zcat "$page" > "$work/$program.1"
  title=$(echo "$program" | tr a-z A-Z)
  grep -q "^\.TH $title 1 .*\"vorsum $upstream\"" "$work/$program.1" || fail "$program.1 is not of version $upstream"
  groff_out=$(groff -ww -man -Tutf8 "$work/$program.1" 2>&1 >/dev/null) || fail "groff failed: $groff_out"
  [ -z "$groff_out" ] || fail "groff warnings in $program.1: $groff_out"
  mandoc_out=$(mandoc -T lint -W all "$work/$program.1" 2>&1) || fail "mandoc lint failed: $mandoc_out"
  [ -z "$mandoc_out" ] || fail "mandoc lint of $program.1: $mandoc_out"
done
echo "== manual pages lint clean"

# --- the Windows zips ---------------------------------------------------------------------------
# One zip per Windows build, each holding the same files: both programs, README.txt, both manuals
# and the licence. check_zip TOOLCHAIN SYSTEM builds the tree for TOOLCHAIN, makes its zip
# (vorsum-VERSION-SYSTEM.zip) and checks what it holds.
check_zip() {
  local toolchain=$1 system=$2
  local winbuild=build-$system-package
  rm -rf "$winbuild/packages"
  cmake -S . -B "$winbuild" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DVORSUM_BUILD_TESTS=OFF
  cmake --build "$winbuild" -j"$(nproc)"
  cpack -G ZIP --config "$winbuild/CPackConfig.cmake"
  local zips=("$winbuild"/packages/vorsum-*-"$system".zip)
  [ "${#zips[@]}" -eq 1 ] && [ -f "${zips[0]}" ] || fail "expected one zip in $winbuild/packages"
  local unpacked="$work/zip-$system"
  mkdir "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$OLDPWD/${zips[0]}")
  local top="$unpacked/vorsum-$upstream-$system"
  local held
  held=$(cd "$top" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
  [ "$held" = "./LICENSE.txt ./README.txt ./vorcheck.com ./vorcheck.txt ./vorsum.com ./vorsum.txt " ] \
    || fail "zip holds: $held"
  local text lines crlf manual
  for text in README.txt vorsum.txt vorcheck.txt LICENSE.txt; do
    lines=$(wc -l < "$top/$text")
    crlf=$(grep -c $'\r$' "$top/$text" || true)
    [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] || fail "$text: $crlf of $lines lines end in CR LF"
  done
  # The manual as plain text: of this version, every byte printable ASCII or a line end (no
  # overstrikes, no escape sequences), and named where README.txt sends the reader.
  for manual in vorsum.txt vorcheck.txt; do
    tail -n 1 "$top/$manual" | grep -q "^vorsum $upstream " || fail "$manual is not of version $upstream"
    ! LC_ALL=C grep -q $'[^ -~\r]' "$top/$manual" || fail "$manual holds bytes other than printable ASCII"
    grep -q "${manual/./\\.}" "$top/README.txt" || fail "README.txt does not name $manual"
  done
  cmp -s <(tr -d '\r' < "$top/LICENSE.txt") LICENSE || fail "LICENSE.txt differs from LICENSE"
  # The programs are of the zip's build, PEs for i386 or for x86-64; README.txt names that build.
  local program machine bits=${system#win}
  for program in vorsum.com vorcheck.com; do
    machine=$(od -An -tx1 -j "$(( $(od -An -tu4 -j 60 -N 4 "$top/$program") + 4 ))" -N 2 "$top/$program" | tr -d ' ')
    case "$system:$machine" in
      win32:4c01 | win64:6486) ;;
      *) fail "$system $program is for machine 0x$machine" ;;
    esac
  done
  grep -q "Both are $bits-bit console programs" "$top/README.txt" || fail "$system README.txt names another build"
  echo "== ${zips[0]} holds vorsum.com, vorcheck.com, README.txt, both manuals and LICENSE.txt, the texts in CR LF"
}

check_zip cmake/toolchains/i686-w64-mingw32.cmake win32
check_zip cmake/toolchains/x86_64-w64-mingw32.cmake win64

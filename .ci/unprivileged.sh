#!/usr/bin/env bash
# The cases that need a user whom the system refuses something (a directory it may not read) skip
# as root: run them again as nobody, from a copy of the build that every user may read.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" != 0 ]; then
  echo "unprivileged: not root, the suite ran them already"
  exit 0
fi
copy=$(mktemp -d /tmp/vorsum-unprivileged.XXXXXX)
trap 'rm -rf "$copy"' EXIT
chmod 755 "$copy"
cp build/vorsum build/vorcheck build/tests/vorsum_tests build/tests/vorsum_cli_tests "$copy"/
as_nobody() {
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME=/tmp TMPDIR=/tmp VORSUM_BIN="$copy/vorsum" "$@"
}
as_nobody "$copy/vorsum_tests" --gtest_filter='*Unreadable*'
as_nobody "$copy/vorsum_cli_tests" --gtest_filter='*Unreadable*'

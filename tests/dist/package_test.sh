#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a staging
# root and checks what it holds: the binary runs, the page, completions,
# examples and JSON Schemas are where they belong, and libcurl is only
# recommended.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
for tool in cpack dpkg-deb dpkg-shlibdeps file man; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (scripts/setup test installs it)"
    exit 77
  fi
done
export LC_ALL=C.UTF-8 MAN_DISABLE_SECCOMP=1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB failed"
  exit 1
fi
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: cpack made no single .deb: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}

# Runtime libraries as dependencies; libcurl, loaded by one command with
# dlopen, only recommended.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libsodium23 libargon2-1; do
  grep -qE "(^|, )$package( |,|\$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
grep -q libcurl <<<"$depends" && fail "Depends names libcurl: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
[ "$recommends" = "libcurl4" ] || fail "Recommends is \"$recommends\", not libcurl4"
[ "$(dpkg-deb -f "$deb" Package)" = "corvanectl" ] || fail "the package is not named corvanectl"

root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
staged=$root/usr/bin/corvanectl
[ -x "$staged" ] || fail "no executable /usr/bin/corvanectl"
[ "$("$staged" --version)" = "$("$build/apps/corvanectl/corvanectl" --version)" ] ||
  fail "the staged binary's --version differs from the built one's"

page=$root/usr/share/man/man1/corvanectl.1.gz
if [ -f "$page" ]; then
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings on the staged page reports:"$'\n'"$warnings"
else
  fail "no /usr/share/man/man1/corvanectl.1.gz"
fi
cmp -s "$root/usr/share/bash-completion/completions/corvanectl" "$source_dir/dist/corvanectl.bash" ||
  fail "/usr/share/bash-completion/completions/corvanectl is missing or not dist/corvanectl.bash"
cmp -s "$root/usr/share/zsh/vendor-completions/_corvanectl" "$source_dir/dist/_corvanectl" ||
  fail "/usr/share/zsh/vendor-completions/_corvanectl is missing or not dist/_corvanectl"
while IFS= read -r example; do
  cmp -s "$root/usr/share/doc/corvanectl/examples/$example" "$source_dir/examples/$example" ||
    fail "/usr/share/doc/corvanectl/examples/$example is missing or differs"
done < <(cd "$source_dir/examples" && find . -type f -printf '%P\n')
schemas=0
while IFS= read -r schema; do
  schemas=$((schemas + 1))
  cmp -s "$root/usr/share/corvanectl/schemas/$schema" "$source_dir/schemas/$schema" ||
    fail "/usr/share/corvanectl/schemas/$schema is missing or differs"
done < <(cd "$source_dir/schemas" && find . -type f -printf '%P\n')
[ "$schemas" -gt 0 ] || fail "schemas/ holds no schema"

# Nothing else: the test fixtures stay out of the package.
unexpected=$(cd "$root" && find . -type f | sort | grep -vE '^\./usr/(bin/corvanectl|share/man/man1/corvanectl\.1\.gz|share/bash-completion/completions/corvanectl|share/zsh/vendor-completions/_corvanectl|share/doc/corvanectl/examples/.+|share/corvanectl/schemas/.+)$')
[ -z "$unexpected" ] || fail "unexpected files in the package:"$'\n'"$unexpected"

exit $((failures > 0))

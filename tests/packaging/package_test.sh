#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package as a user gets it: built by cpack from the build tree, unpacked with
# dpkg -x into a scratch root, and the programs, pages and files run and read from there.
#
#   package_test.sh STEP
#
# STEP is one of: build (makes the package, the scratch root and a demo game; the others need
# it), contents, quillon-version, quillon-extract, kelvane, kelvane-game-dir, kelvane-version,
# man-pages, lintian. The settings
# come from the environment: SOURCE_DIR, BUILD_DIR, SCRATCH, PACKAGE, VERSION, MAKE_DEMO_GAME,
# BUILD_QUILLON (the build tree's quillon, the reference for the installed one).
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need_program() {
  command -v "$1" >/dev/null || fail "$1 not found: tools/run_tests.sh installs it ($2)"
}

root="$SCRATCH/root"
games="$root/usr/games"
docdir="/usr/share/doc/$PACKAGE"
deb() { echo "$SCRATCH"/out/"${PACKAGE}"_"${VERSION}"_*.deb; }

step_build() {
  need_program cpack cmake
  need_program dpkg-deb dpkg
  need_program dpkg-shlibdeps dpkg-dev
  need_program file file
  rm -rf "$SCRATCH"
  mkdir -p "$SCRATCH/out"
  # cpack installs the build tree into its own staging directory under -B.
  cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$SCRATCH/out" \
    >"$SCRATCH/cpack.log" 2>&1 || { cat "$SCRATCH/cpack.log"; fail "cpack -G DEB failed"; }
  local debs=("$SCRATCH"/out/*.deb)
  [ ${#debs[@]} -eq 1 ] || fail "expected one package, cpack made: ${debs[*]}"
  [ -f "$(deb)" ] || fail "package not named ${PACKAGE}_${VERSION}_ARCH.deb: ${debs[*]}"
  dpkg -x "$(deb)" "$root"
  "$MAKE_DEMO_GAME" "$SCRATCH/demo" >/dev/null
}

step_contents() {
  local expected=(
    /usr/games/kelvane
    /usr/games/quillon
    "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/$PACKAGE/quillon-png.so"
    /usr/share/man/man6/kelvane.6.gz
    /usr/share/man/man6/quillon.6.gz
    "$docdir/KELVANE.DOC"
    "$docdir/copyright"
    "$docdir/changelog.gz"
  )
  local listed
  listed=$(dpkg-deb --fsys-tarfile "$(deb)" | tar -t | sed -e 's|^\./|/|' -e '/\/$/d' | sort)
  local want
  want=$(printf '%s\n' "${expected[@]}" | sort)
  [ "$listed" = "$want" ] || fail "package files differ from the expected ones:
$(diff <(echo "$want") <(echo "$listed") || true)"

  for program in kelvane quillon; do
    [ -x "$games/$program" ] || fail "$program is not executable"
  done
  # Stripped: no symbol table and no debugging information left in the programs and the module.
  for binary in "$games/kelvane" "$games/quillon" "$root"/usr/lib/*/"$PACKAGE"/quillon-png.so; do
    if readelf -S -W "$binary" | grep -qE '\.symtab|\.debug_'; then
      fail "$binary is not stripped"
    fi
  done
  cmp -s "$root$docdir/KELVANE.DOC" "$SOURCE_DIR/KELVANE.DOC" || fail "KELVANE.DOC differs"

  [ "$(dpkg-deb -f "$(deb)" Package)" = "$PACKAGE" ] || fail "Package field"
  [ "$(dpkg-deb -f "$(deb)" Version)" = "$VERSION" ] || fail "Version field is not $VERSION"
  [ "$(dpkg-deb -f "$(deb)" Section)" = games ] || fail "Section field"
  # The dependencies dpkg-shlibdeps computed from the programs, and zlib, which they load by name.
  local depends
  depends=$(dpkg-deb -f "$(deb)" Depends)
  for library in libc6 libstdc++6 libncursesw6 libsdl2-2.0-0 libsndfile1 libsoxr0 libpng16-16 \
    zlib1g; do
    [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
      fail "Depends lacks $library: $depends"
  done
  # The changelog's entry is for the package's version.
  local entry
  entry=$(zcat "$root$docdir/changelog.gz" | head -1)
  [ "$entry" = "$PACKAGE ($VERSION) unstable; urgency=medium" ] || fail "changelog entry: $entry"
}

step_quillon_version() {
  local out status=0
  out=$("$games/quillon" --version 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "quillon --version: status $status: $out"
  [[ "$out" == *quillon* && "$out" == *"$VERSION"* ]] ||
    fail "quillon --version does not give quillon and $VERSION: $out"
}

step_quillon_extract() {
  local work="$SCRATCH/extract"
  rm -rf "$work"
  mkdir -p "$work/installed" "$work/reference"
  for dir in installed reference; do
    cp "$SCRATCH/demo/DOOM1.WAD" "$work/$dir/doom1.wad"
  done
  (cd "$work/installed" && "$games/quillon" HELP1 -e help1.ppm -v >out.txt) ||
    fail "installed quillon HELP1 -e failed: status $?"
  (cd "$work/reference" && "$BUILD_QUILLON" HELP1 -e help1.ppm -v >out.txt) ||
    fail "build tree's quillon HELP1 -e failed: status $?"
  # A PNG goes through the PNG module, which the installed program finds where the package put it.
  (cd "$work/installed" && "$games/quillon" HELP1 -e help1.png) ||
    fail "installed quillon HELP1 -e help1.png failed: status $?"
  (cd "$work/reference" && "$BUILD_QUILLON" HELP1 -e help1.png) ||
    fail "build tree's quillon HELP1 -e help1.png failed: status $?"
  cmp "$work/installed/help1.png" "$work/reference/help1.png" ||
    fail "installed quillon writes another PNG than the build tree's"
  head -c 3 "$work/installed/help1.ppm" | grep -q '^P6' || fail "help1.ppm is not a PPM"
  cmp "$work/installed/help1.ppm" "$work/reference/help1.ppm" ||
    fail "installed quillon extracts other bytes than the build tree's"
  cmp "$work/installed/out.txt" "$work/reference/out.txt" || fail "-v reports differ"
  grep -q '^size: 320 x 200;' "$work/installed/out.txt" ||
    fail "unexpected report: $(cat "$work/installed/out.txt")"
  cmp "$work/installed/doom1.wad" "$SCRATCH/demo/DOOM1.WAD" || fail "the extraction changed the WAD"
}

# Runs the installed kelvane as `program` in the game directory `game` (its DOOM1.WAD the demo
# game's) until the first start's backup is made and the main screen is up, then quits.
run_kelvane_in() {
  local game=$1 program=$2
  need_program tmux tmux
  tmux=(tmux -u -L "package-test-$$" -f /dev/null)
  trap '"${tmux[@]}" kill-server 2>/dev/null || true' EXIT
  "${tmux[@]}" new-session -d -s package -x 80 -y 25 \
    "cd '$game' && env SDL_AUDIODRIVER=dummy '$program'; echo \$? > '$game/status'; sleep 600"
  wait_for() {
    local deadline=$((SECONDS + 60))
    until "${tmux[@]}" capture-pane -p -t package | grep -qF -- "$1"; do
      [ $SECONDS -lt $deadline ] || fail "kelvane never showed '$1'; screen:
$("${tmux[@]}" capture-pane -p -t package)"
      sleep 0.1
    done
  }
  wait_for "Proceed? [Y/N]:"
  "${tmux[@]}" send-keys -t package y
  wait_for "Speed:50"
  "${tmux[@]}" send-keys -t package q
  local deadline=$((SECONDS + 60))
  until [ -s "$game/status" ]; do
    [ $SECONDS -lt $deadline ] || fail "kelvane did not end after q"
    sleep 0.1
  done
  "${tmux[@]}" kill-server 2>/dev/null || true
  [ "$(cat "$game/status")" = 0 ] || fail "kelvane ended with status $(cat "$game/status")"
  [ "$(stat -c %s "$game/ORIGDOOM.DAT")" = 499712 ] || fail "ORIGDOOM.DAT is not 499,712 bytes"
  cmp "$game/DOOM1.WAD" "$SCRATCH/demo/DOOM1.WAD" || fail "starting and quitting changed the WAD"
}

step_kelvane() {
  local game="$SCRATCH/game"
  rm -rf "$game"
  mkdir -p "$game"
  cp "$SCRATCH/demo/DOOM1.WAD" "$game/"
  ln -s "$games/kelvane" "$game/kelvane"
  run_kelvane_in "$game" ./kelvane
}

# The installed program itself, started in a game directory: its own directory (usr/games) holds
# no WAD, so the current directory is the game directory, and the backup goes there too.
step_kelvane_game_dir() {
  local game="$SCRATCH/game-dir"
  rm -rf "$game"
  mkdir -p "$game"
  cp "$SCRATCH/demo/DOOM1.WAD" "$game/"
  run_kelvane_in "$game" "$games/kelvane"
  local left
  left=$(ls "$games")
  [ "$left" = "$(printf 'kelvane\nquillon')" ] || fail "kelvane wrote into its own directory: $left"
}

step_kelvane_version() {
  local out status=0
  out=$("$games/kelvane" --version 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "kelvane --version: status $status: $out"
  [ "$out" = "kelvane $VERSION" ] || fail "kelvane --version gives: $out"
  out=$("$games/kelvane" --help 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "kelvane --help: status $status: $out"
  [[ "$out" == "Usage: kelvane [-d] [-w WADFILE]"* ]] || fail "kelvane --help gives: $out"
  status=0
  out=$("$games/kelvane" -w 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "kelvane -w without its WAD: status $status: $out"
}

step_man_pages() {
  need_program man man-db
  for page in kelvane quillon; do
    local errors
    errors=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man6/$page.6.gz" 2>&1 >/dev/null) ||
      fail "man -l $page.6.gz failed: $errors"
    [ -z "$errors" ] || fail "man warns about $page.6.gz:
$errors"
  done
  # The kelvane page names the guide and the program where the package puts them, and the
  # version the package has.
  local source
  source=$(zcat "$root/usr/share/man/man6/kelvane.6.gz")
  grep -qF "$docdir/KELVANE.DOC" <<<"$source" ||
    fail "kelvane's page does not name $docdir/KELVANE.DOC"
  grep -qF 'ln \-s /usr/games/kelvane' <<<"$source" ||
    fail "kelvane's page does not name /usr/games/kelvane"
  grep -qxF ".TH KELVANE 6 \"\" \"Kelvane $VERSION\" \"Games\"" <<<"$source" ||
    fail "kelvane's page does not give version $VERSION: $(grep '^\.TH' <<<"$source")"
  grep -qF "\"doom-wad-editors $VERSION\"" <(zcat "$root/usr/share/man/man6/quillon.6.gz") ||
    fail "quillon's page does not give version $VERSION"
}

step_lintian() {
  need_program lintian lintian
  local out status=0
  out=$(lintian --fail-on error,warning "$(deb)" 2>&1) || status=$?
  echo "$out"
  [ "$status" -eq 0 ] || fail "lintian reports errors or warnings (status $status)"
  if grep -qE '^(E|W):' <<<"$out"; then fail "lintian reports errors or warnings"; fi
}

case "${1:-}" in
  build) step_build ;;
  contents) step_contents ;;
  quillon-version) step_quillon_version ;;
  quillon-extract) step_quillon_extract ;;
  kelvane) step_kelvane ;;
  kelvane-game-dir) step_kelvane_game_dir ;;
  kelvane-version) step_kelvane_version ;;
  man-pages) step_man_pages ;;
  lintian) step_lintian ;;
  *) fail "unknown step '${1:-}'" ;;
esac

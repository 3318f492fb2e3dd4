#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets everything up on a fresh Debian or Ubuntu machine and runs the main job on demo data:
# installs what is missing, builds both programs, builds the demo game directory demo/doom
# (once; Freedoom's data when the freedoom package is there), shows a QUILLON round trip on its
# WAD and starts KELVANE in it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}" freedoom

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target quillon kelvane make_demo_game

game="$root/demo/doom"
if [ ! -f "$game/DOOM1.WAD" ]; then
  build/tools/make_demo_game "$game"
fi
ln -sf "$root/build/sound/kelvane" "$game/kelvane"

echo
echo "QUILLON round trip on $game/DOOM1.WAD:"
work="$root/demo/pictures"
mkdir -p "$work"
rm -f "$work/help1.ppm"
(cd "$work" && ln -sf "$game/DOOM1.WAD" doom1.wad &&
  "$root/build/graphic/quillon" HELP1 -e help1.ppm -v)
echo "  HELP1 extracted to $work/help1.ppm (edit it, then store it back with:"
echo "  cd $work && $root/build/graphic/quillon HELP1 -s help1.ppm -v)"
echo
echo "To hear and see the demo WAD in a game (sudo apt-get install chocolate-doom):"
echo "  chocolate-doom -iwad /usr/share/games/doom/freedoom1.wad -file $game/DOOM1.WAD"
echo

if [ -t 0 ] && [ -t 1 ]; then
  echo "Starting KELVANE in $game (q quits)..."
  sleep 1
  cd "$game" && exec ./kelvane
else
  echo "No terminal here: start KELVANE yourself with  cd $game && ./kelvane"
fi

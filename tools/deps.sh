# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that building, the demo and the tests need, when any is missing.
# Sourced by quickstart.sh and run_tests.sh.

need_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Building the two programs: the compiler, CMake, ncursesw, SDL2, libsoxr (the card's resampler
# and the sound files' conversion), libsndfile (WAV, FLAC and Ogg Vorbis files) and libpng with
# zlib (QUILLON's PNG files).
BUILD_PACKAGES=(g++ cmake make pkg-config libncurses-dev libsdl2-dev libsoxr-dev libsndfile1-dev
  libpng-dev zlib1g-dev)

# The tests and benchmarks on top of that: GoogleTest, Google Benchmark, tmux for the terminal
# tests, and for the package test dpkg-dev (dpkg-shlibdeps), file, man-db and lintian.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev tmux dpkg-dev file man-db lintian)

# QUILLON's test peers: the Doom engine and Freedoom's data (engine test, Freedoom round trip),
# ImageMagick (the headers paint programs write, the PNGs it makes), Python's PIL and python3-omg
# (PNGs of several colour types, the grAb chunk read by a peer), clang with libFuzzer (QUILLON's
# fuzzers); DeuTex (PWADs it builds, edited with -w; the listing's benchmark), GIMP and netpbm
# (pictures they save again without the insertion point).
TEST_PACKAGES_QUILLON=(chocolate-doom freedoom imagemagick python3 python3-pil python3-omg clang
  libclang-rt-dev deutex gimp netpbm)

# KELVANE's fuzzer: clang with libFuzzer; the peers of its sound files and named WADs: sox (the
# FLAC, Ogg Vorbis and AIFF files, the reference conversions), espeak-ng (speech to replace a
# sound with), Freedoom and chocolate-doom (the WADs edited and the engine that plays them).
TEST_PACKAGES_KELVANE=(clang libclang-rt-dev sox espeak-ng freedoom chocolate-doom)

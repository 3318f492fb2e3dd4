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

BUILD_PACKAGES=(g++ cmake make pkg-config libncurses-dev libsdl2-dev libgtest-dev libbenchmark-dev)

# QUILLON's test peers: the Doom engine and Freedoom's data (engine test, Freedoom round trip),
# ImageMagick (the headers paint programs write), clang with libFuzzer (QUILLON's fuzzers).
TEST_PACKAGES_QUILLON=(chocolate-doom freedoom imagemagick clang libclang-rt-dev)

// What the tests against real peers share: the rule for a missing peer, and reading lumps and
// the working palette from a WAD's bytes. A missing peer skips its test with a message, except
// under the test command, which installs the peers and sets QUILLON_REQUIRE_PEERS so that a
// missing one fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "palette.h"
#include "wad_builder.h"

namespace qtest {

#define REQUIRE_PEER(present, what)                                        \
  do {                                                                     \
    if (!(present)) {                                                      \
      if (std::getenv("QUILLON_REQUIRE_PEERS") != nullptr) {               \
        FAIL() << what << " is missing, and the test command requires it"; \
      }                                                                    \
      GTEST_SKIP() << what << " is not installed";                         \
    }                                                                      \
  } while (false)

// The data of the first lump named `name`.
wadtools::Bytes lump_named(const wadtools::Bytes& wad, const std::string& name);

// PLAYPAL's first palette through COLORMAP's first map.
quillon::palette working_palette_of(const wadtools::Bytes& wad);

// A scratch directory in memory where there is one: the stores flush every step to disk.
std::filesystem::path fast_temp();

// Debian's Python, not one that a user put earlier in the search path, with its packages.
inline const std::filesystem::path system_python = "/usr/bin/python3";

}  // namespace qtest

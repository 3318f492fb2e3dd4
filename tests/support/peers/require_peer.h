// SPDX-License-Identifier: GPL-2.0-or-later
// A test that needs a peer of the field (Freedoom, chocolate-doom, ImageMagick...) installed on
// the machine. Where the peer is missing, the test skips with a message; under the test command
// (tools/run_tests.sh), which installs the peers and sets QUILLON_REQUIRE_PEERS, it fails, so
// that a peer lost from the machine never turns a check into a skip unseen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#define REQUIRE_PEER(present, what)                                        \
  do {                                                                     \
    if (!(present)) {                                                      \
      if (std::getenv("QUILLON_REQUIRE_PEERS") != nullptr) {               \
        FAIL() << what << " is missing, and the test command requires it"; \
      }                                                                    \
      GTEST_SKIP() << what << " is not installed";                         \
    }                                                                      \
  } while (false)

// SPDX-License-Identifier: GPL-2.0-or-later
// A Doom engine (chocolate-doom) started headless for the tests that play a WAD in it: no
// window, its configuration in a scratch directory, everything it prints in a file there.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Starts `command` (the engine and its arguments, or a program such as stdbuf that runs it) in
// `dir`, with HOME set to `dir`, so that the engine makes and reads its configuration there,
// SDL's dummy video driver, the variables of `environment` (SDL's audio driver and its file,
// for one), and its standard output and error in `output`. Gives the child's process id: the
// caller waits for it, or kills it when it has seen enough. A child that cannot set itself up
// or run `command` ends with status 127.
pid_t StartHeadless(std::vector<std::string> command, const std::filesystem::path& dir,
                    const std::filesystem::path& output,
                    const std::vector<std::pair<std::string, std::string>>& environment);

}  // namespace testing_support

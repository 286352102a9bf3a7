// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// tavrimo-fix: converts files or standard input between the US and Russian
// keyboard layouts. Everything but the process's own descriptors is in run().
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Messages.h"
#include "cli/Run.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    cli::FdInput in(STDIN_FILENO);
    cli::FdOutput out(STDOUT_FILENO);
    cli::Environment env;
    if (const char* kernels = std::getenv(cli::kForceKernelsVariable)) env.forceKernels = kernels;
    int status = cli::Run(args, in, out, std::cerr, env);
    // Some file systems report a failed write only when the file is closed.
    if (::close(STDOUT_FILENO) != 0 && errno != EBADF) {
        std::cerr << cli::kMessagePrefix << "error writing standard output: " << std::strerror(errno) << '\n';
        if (status == cli::kExitOk) status = cli::kExitFileError;
    }
    return status;
}

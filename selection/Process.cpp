// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/Posix.h"

// POSIX leaves this declaration to the program. Spawn passes it on, so helpers get our
// environment.
extern char** environ;

namespace selection {
namespace {

using Clock = std::chrono::steady_clock;

// A pipe whose ends close by themselves on every return path. The value -1 marks a closed end, so
// closing twice does no harm. Both ends are close-on-exec, so a helper gets only the copies that
// Spawn makes for it.
struct Pipe {
    int fd[2] = {-1, -1};
    bool Open() { return pipe2(fd, O_CLOEXEC) == 0; }
    void Close(int end) {
        if (fd[end] >= 0) close(fd[end]);
        fd[end] = -1;
    }
    ~Pipe() {
        Close(0);
        Close(1);
    }
};

// Spawns ARGV with its standard streams on the given descriptors (-1: the
// null device). Returns the pid, or -1.
int Spawn(const std::vector<std::string>& argv, int in, int out, int errFd) {
    // A helper that exits before reading all its input must give us EPIPE,
    // not end this program.
    signal(SIGPIPE, SIG_IGN);
    // The pointers refer to the strings in ARGV, which must outlive the spawn call and hold at
    // least the program's name.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The index is the descriptor in the child: 0 input, 1 output, 2 errors. The copies made by
    // dup2 are not close-on-exec and so survive into the helper.
    const std::array<int, 3> fds{in, out, errFd};
    for (int target = 0; target < 3; ++target) {
        if (fds[static_cast<size_t>(target)] >= 0)
            posix_spawn_file_actions_adddup2(&actions, fds[static_cast<size_t>(target)], target);
        else
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    pid_t pid = -1;
    // The error comes back as the return value, not in errno.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Polls every millisecond, as waitpid has no timeout. The status is checked before the clock, so a
// process that has already ended counts even when the deadline has passed.
bool WaitPid(int pid, Clock::time_point deadline, int& status) {
    for (;;) {
        const int r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) return false;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// SIGKILL cannot be caught, so the wait may block. Without it the dead process would remain as a
// zombie.
void KillAndReap(int pid) {
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, std::string_view input,
                         std::chrono::milliseconds timeout) {
    ProcessResult result;
    Pipe in, out, err;
    if (!in.Open() || !out.Open() || !err.Open()) return result;
    const int pid = Spawn(argv, in.fd[0], out.fd[1], err.fd[1]);
    // The parent must drop the child's ends: while it held the write ends itself, the reads below
    // would never see the end of the output.
    in.Close(0);
    out.Close(1);
    err.Close(1);
    if (pid < 0) return result;
    result.started = true;
    // Poll promises room for some bytes, not for all. A blocking write of a long input could stall
    // here while the helper is itself stuck on a full output pipe.
    fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
    // The helper sees the end of its input at once instead of waiting for data.
    if (input.empty()) in.Close(1);

    // Feeds the input and drains both outputs together, so that neither side
    // blocks on a full pipe.
    const auto deadline = Clock::now() + timeout;
    size_t written = 0;
    std::array<char, 65536> buffer;
    // Ends when both outputs are closed, even if part of the input was never taken.
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        // Poll skips negative descriptors and leaves their revents at 0, so closed pipes need no
        // special case. The array is rebuilt each round, so an interrupted poll also leaves
        // nothing to handle.
        std::array<pollfd, 3> fds{pollfd{out.fd[0], POLLIN, 0}, pollfd{err.fd[0], POLLIN, 0},
                                  pollfd{in.fd[1], POLLOUT, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        const int n = poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[static_cast<size_t>(i)].revents == 0) continue;
            Pipe& p = i == 0 ? out : err;
            const ssize_t got = read(p.fd[0], buffer.data(), buffer.size());
            if (got > 0)
                (i == 0 ? result.out : result.err).append(buffer.data(), static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR)
                p.Close(0);
        }
        if (fds[2].revents != 0) {
            // Writes may be partial: if 65536 of 100000 bytes go in, the next round offers the
            // remaining 34464.
            const ssize_t put = write(in.fd[1], input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<size_t>(put);
            if (put < 0 && errno != EAGAIN && errno != EINTR) in.Close(1);  // it stopped reading
            if (written == input.size()) in.Close(1);
        }
    }
    int status = 0;
    // A helper may close its outputs and run on; it gets only the rest of the same deadline. On
    // this path the output gathered so far is kept and exitCode stays -1.
    if (result.timedOut || !WaitPid(pid, deadline, status)) {
        result.timedOut = true;
        KillAndReap(pid);
        return result;
    }
    // A helper ended by a signal keeps the exit code -1, so Ok() is false.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

bool ProgramInPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string_view rest = path;
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        // An empty entry in PATH means the current directory: /usr/bin::/bin is searched as
        // /usr/bin, then ., then /bin.
        std::filesystem::path candidate = std::filesystem::path(std::string(dir.empty() ? "." : dir)) / std::string(program);
        if (access(candidate.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

}  // namespace selection

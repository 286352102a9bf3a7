// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Time from process start to window shown, for a program and its references
// in turn, on an X server without a window manager. Each run starts the
// program, waits for the X server to map its first top-level window, then
// asks that window to close (WM_DELETE_WINDOW) and waits for a clean exit.
// The programs take turns, a different one first each round, so that drift
// in the machine's speed falls on all alike.
//
// Usage: startup_probe RUNS PROGRAM REFERENCE...
// Prints the median and the quartiles of each, in milliseconds, and the
// ratio of the program's median to each reference's.
#include <X11/Xlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "x11_close_request.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts `program`, returns the milliseconds until its window was mapped, or
// a negative number if it failed.
double TimeToWindow(Display *display, const char *program)
{
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);  // drop whatever came before

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl(program, program, static_cast<char *>(nullptr));
        std::perror(program);
        _exit(127);
    }
    if (child < 0) return -1;

    Window window = 0;
    double elapsed = -1;
    const auto deadline = start + std::chrono::seconds(20);
    while (window == 0 && Clock::now() < deadline) {
        if (XPending(display) == 0) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                std::fprintf(stderr, "startup_probe: %s ended before showing a window\n", program);
                return -1;
            }
            usleep(100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect) {
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            window = event.xmap.window;
        }
    }
    XSelectInput(display, root, NoEventMask);
    if (window == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::fprintf(stderr, "startup_probe: %s showed no window\n", program);
        return -1;
    }

    SendCloseRequest(display, window);
    XFlush(display);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "startup_probe: %s did not end cleanly\n", program);
        return -1;
    }
    return elapsed;
}

double Quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(at);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 4 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: startup_probe RUNS PROGRAM REFERENCE...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::vector<const char *> programs(argv + 2, argv + argc);
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "startup_probe: cannot open display \"%s\"\n", XDisplayName(nullptr));
        return 1;
    }

    const std::size_t n = programs.size();
    std::vector<std::vector<double>> times(n);
    for (int i = 0; i < runs + 2; ++i) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t which = (static_cast<std::size_t>(i) + k) % n;
            const double ms = TimeToWindow(display, programs[which]);
            if (ms < 0) return 1;
            if (i >= 2) times[which].push_back(ms);  // the first two rounds warm the caches
        }
    }
    XCloseDisplay(display);

    std::printf("%d runs each, process start to window mapped, milliseconds\n", runs);
    std::printf("%-44s %8s %8s %8s %8s\n", "", "median", "q1", "q3", "ratio");
    const double program = Quantile(times[0], 0.5);
    for (std::size_t k = 0; k < n; ++k) {
        const double median = Quantile(times[k], 0.5);
        std::printf("%-44s %8.1f %8.1f %8.1f", programs[k], median, Quantile(times[k], 0.25),
                    Quantile(times[k], 0.75));
        if (k > 0) std::printf(" %8.2f", program / median);
        std::printf("\n");
    }
    return 0;
}

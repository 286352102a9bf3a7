// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Runs a command and prints how many keys were pressed on the X display
// while it ran, as the RECORD extension saw them (from every client, so
// also the XTEST keys a program sends). Exits with the command's status.
//
// Usage: x11_key_count COMMAND [ARG...]
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

struct Counter {
    long keys = 0;
    bool ended = false;
};

void Count(XPointer closure, XRecordInterceptData* data) {
    auto* counter = reinterpret_cast<Counter*>(closure);
    if (data->category == XRecordFromServer && data->data != nullptr && (data->data[0] & 0x7F) == KeyPress)
        ++counter->keys;
    if (data->category == XRecordEndOfData) counter->ended = true;
    XRecordFreeData(data);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: x11_key_count COMMAND [ARG...]\n");
        return 2;
    }
    Display* control = XOpenDisplay(nullptr);
    Display* recording = XOpenDisplay(nullptr);
    int major = 0;
    int minor = 0;
    if (control == nullptr || recording == nullptr || XRecordQueryVersion(control, &major, &minor) == 0) {
        std::fprintf(stderr, "x11_key_count: no X display with the RECORD extension\n");
        return 2;
    }
    XRecordRange* range = XRecordAllocRange();
    range->device_events.first = KeyPress;
    range->device_events.last = KeyPress;
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XSync(control, False);
    Counter counter;
    if (context == 0 || XRecordEnableContextAsync(recording, context, Count, reinterpret_cast<XPointer>(&counter)) == 0) {
        std::fprintf(stderr, "x11_key_count: the X server refused to record\n");
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        XRecordProcessReplies(recording);
        pollfd fd{ConnectionNumber(recording), POLLIN, 0};
        poll(&fd, 1, 10);
    }
    // Everything the command sent has reached the server; disabling the
    // context flushes what it recorded and then ends the data.
    XRecordDisableContext(control, context);
    XSync(control, False);
    while (!counter.ended) {
        XRecordProcessReplies(recording);
        pollfd fd{ConnectionNumber(recording), POLLIN, 0};
        poll(&fd, 1, 10);
    }
    XRecordFreeContext(control, context);
    XFree(range);
    std::printf("%ld\n", counter.keys);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

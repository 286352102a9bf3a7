// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Clipboard owners that make life hard for a program that saves, replaces
// and gives back the clipboard, for the X11 end-to-end test. Each prints
// "ready" on standard output once it owns the clipboard or watches it, and
// then runs until killed.
//
//   x11_clipboard_owner drip TEXT        offers TEXT in INCR pieces of one
//                                        byte, 1.9 s apart
//   x11_clipboard_owner slow N           offers N formats, each answered 1.9 s
//                                        after it is asked for
//   x11_clipboard_owner formats T=FILE... offers each FILE as type T at once
//   x11_clipboard_owner manager          takes the clipboard back after every
//                                        change, offering the text it held
//   x11_clipboard_owner steal N TEXT     takes the clipboard with TEXT as
//                                        soon as it changes owner the Nth time
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

Display* display;
Window window;
std::map<Atom, std::string> offered;  // type -> bytes
std::string mode;
Atom utf8, targets, incr, clipboard, property;

Atom Intern(const std::string& name) { return XInternAtom(display, name.c_str(), False); }

Time Now() {
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    do XWindowEvent(display, window, PropertyChangeMask, &e);
    while (e.type != PropertyNotify);
    return e.xproperty.time;
}

void Take() {
    XSetSelectionOwner(display, clipboard, window, Now());
    XSync(display, False);
}

void Reply(const XSelectionRequestEvent& r, Atom property_) {
    XEvent e{};
    e.xselection.type = SelectionNotify;
    e.xselection.requestor = r.requestor;
    e.xselection.selection = r.selection;
    e.xselection.target = r.target;
    e.xselection.time = r.time;
    e.xselection.property = property_;
    XSendEvent(display, r.requestor, False, NoEventMask, &e);
    XFlush(display);
}

// Sends `bytes` one byte a piece, 1.9 s apart, as the requestor deletes each.
void Drip(const XSelectionRequestEvent& r, const std::string& bytes) {
    XSelectInput(display, r.requestor, PropertyChangeMask);
    const long size = static_cast<long>(bytes.size());
    XChangeProperty(display, r.requestor, r.property, incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    Reply(r, r.property);
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        XEvent e;
        do XWindowEvent(display, r.requestor, PropertyChangeMask, &e);
        while (e.xproperty.atom != r.property || e.xproperty.state != PropertyDelete);
        usleep(1900000);
        XChangeProperty(display, r.requestor, r.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data() + i), i < bytes.size() ? 1 : 0);
        XFlush(display);
    }
}

void Answer(const XSelectionRequestEvent& r) {
    if (r.target == targets) {
        std::vector<long> list = {static_cast<long>(targets)};
        for (const auto& [type, bytes] : offered) list.push_back(static_cast<long>(type));
        XChangeProperty(display, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        return Reply(r, r.property);
    }
    const auto found = offered.find(r.target);
    if (found == offered.end()) return Reply(r, None);
    if (mode == "drip") return Drip(r, found->second);
    if (mode == "slow") usleep(1900000);
    XChangeProperty(display, r.requestor, r.property, r.target == utf8 ? utf8 : r.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(found->second.data()),
                    static_cast<int>(found->second.size()));
    Reply(r, r.property);
}

// The UTF8_STRING the clipboard's owner gives; empty when none.
std::string ReadText() {
    XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == SelectionRequest) Answer(e.xselectionrequest);
        if (e.type != SelectionNotify) continue;
        if (e.xselection.property == None) return {};
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &items,
                           &after, &value);
        std::string text = value != nullptr && type == utf8 ? std::string(reinterpret_cast<char*>(value), items) : "";
        XFree(value);
        return text;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    mode = argv[1];
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    utf8 = Intern("UTF8_STRING");
    targets = Intern("TARGETS");
    incr = Intern("INCR");
    clipboard = Intern("CLIPBOARD");
    property = Intern("OWNER_TEST");
    int fixesEvent = 0, fixesError = 0;
    XFixesQueryExtension(display, &fixesEvent, &fixesError);

    std::string stolen;
    int changes = 0;
    if (mode == "drip" && argc == 3) {
        offered[utf8] = argv[2];
    } else if (mode == "slow" && argc == 3) {
        for (int i = 0; i < std::atoi(argv[2]); ++i) offered[Intern("x-slow-" + std::to_string(i))] = "slow";
    } else if (mode == "formats" && argc >= 3) {
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            const std::size_t eq = arg.find('=');
            std::ifstream in(arg.substr(eq + 1), std::ios::binary);
            offered[Intern(arg.substr(0, eq))] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    } else if (mode == "steal" && argc == 4) {
        changes = std::atoi(argv[2]);
        stolen = argv[3];
    } else if (mode != "manager") {
        return 2;
    }
    if (mode == "manager" || mode == "steal")
        XFixesSelectSelectionInput(display, window, clipboard, XFixesSetSelectionOwnerNotifyMask);
    else
        Take();
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == SelectionRequest) Answer(e.xselectionrequest);
        if (e.type != fixesEvent + XFixesSelectionNotify) continue;
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
        if (notify.owner == window || notify.owner == None) continue;
        if (mode == "steal" && --changes == 0) {
            offered = {{utf8, stolen}};
            Take();
            continue;
        }
        const std::string text = mode == "manager" ? ReadText() : "";
        if (!text.empty()) {
            offered = {{utf8, text}};
            Take();
        }
    }
}

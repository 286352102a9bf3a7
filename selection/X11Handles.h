// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Owners for what Xlib hands out and leaves to the caller to free, so that
// no return path forgets one: memory for XFree, a window's class hint (two
// strings) and a keyboard description.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string_view>

namespace selection::x11 {

struct XFreeDeleter {
    void operator()(void* p) const {
        if (p != nullptr) XFree(p);
    }
};
// Memory Xlib allocated: an atom's name, a property's value, a list of windows.
template <typename T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

struct KeyboardDeleter {
    void operator()(XkbDescPtr keyboard) const { XkbFreeKeyboard(keyboard, 0, True); }
};
using KeyboardPtr = std::unique_ptr<XkbDescRec, KeyboardDeleter>;

// A window's WM_CLASS: its instance name and class, each empty when unset.
class ClassHint {
public:
    ClassHint() = default;
    ClassHint(const ClassHint&) = delete;
    ClassHint& operator=(const ClassHint&) = delete;
    ~ClassHint() {
        XFreeDeleter()(hint_.res_name);
        XFreeDeleter()(hint_.res_class);
    }

    // Reads WINDOW's; false when it has none.
    bool Read(Display* display, Window window) { return XGetClassHint(display, window, &hint_) != 0; }
    std::string_view Name() const { return hint_.res_name != nullptr ? hint_.res_name : ""; }
    std::string_view Class() const { return hint_.res_class != nullptr ? hint_.res_class : ""; }

private:
    XClassHint hint_{};
};

}  // namespace selection::x11

// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Alone in its file: Xlibint.h defines macros (min, max) that break the
// standard library's headers.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace selection::x11 {

unsigned long ResourceIdMask(Display* display) { return display->resource_mask; }

}  // namespace selection::x11

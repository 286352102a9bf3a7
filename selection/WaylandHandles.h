// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Owners for a Wayland connection and its registry, so that every return
// path disconnects.
#pragma once

#include <wayland-client.h>

#include <memory>

namespace selection::wayland {

struct DisplayDisconnect {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
using DisplayPtr = std::unique_ptr<wl_display, DisplayDisconnect>;

struct RegistryDestroy {
    void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};
// Declared after the display it came from, so that it goes first.
using RegistryPtr = std::unique_ptr<wl_registry, RegistryDestroy>;

}  // namespace selection::wayland

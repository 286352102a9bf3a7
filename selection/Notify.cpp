// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Notify.h"

#include <string>

#include "SdBus.h"

namespace selection {

bool NotifyUser(std::string_view summary, std::string_view body) {
  sdbus::Bus bus;
  if (sd_bus_open_user(sdbus::Out(bus)) < 0) return false;

  // sd-bus takes NUL-terminated strings.
  const std::string summaryText(summary);
  const std::string bodyText(body);
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints,
  // expire_timeout): no actions, no hints, the server's own timeout.
  return sd_bus_call_method(bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                            "org.freedesktop.Notifications", "Notify", sdbus::Error().Get(), nullptr,
                            "susssasa{sv}i", "tavrimo-fix-selection", 0u, "input-keyboard", summaryText.c_str(),
                            bodyText.c_str(), 0, 0, -1) >= 0;
}

}  // namespace selection

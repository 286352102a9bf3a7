// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Notify.h"

#include <string>

#include <systemd/sd-bus.h>

namespace selection {

bool NotifyUser(std::string_view summary, std::string_view body) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return false;

  // sd-bus takes NUL-terminated strings.
  const std::string summaryText(summary);
  const std::string bodyText(body);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints,
  // expire_timeout): no actions, no hints, the server's own timeout.
  const int r = sd_bus_call_method(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify", &error, &reply, "susssasa{sv}i",
      "tavrimo-fix-selection", 0u, "input-keyboard", summaryText.c_str(),
      bodyText.c_str(), 0, 0, -1);
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return r >= 0;
}

}  // namespace selection

// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "SdBus.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace selection::sdbus {

// Turns sd-bus results into plain text: a failed call into one line for the user, an a{sv}
// dictionary into strings. The error text falls back from message to name to the negated return
// value, so r = -2 with an unset error gives "error 2".
std::string Error::Text(int r) const {
    if (error_.message != nullptr) return error_.message;
    if (error_.name != nullptr) return error_.name;
    return std::string("error ") + std::to_string(-r);
}

int ReadVardict(sd_bus_message* m, std::map<std::string, std::string>& scalars,
                std::vector<std::string>* mimeTypes) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0) return r;
    // Entering an entry gives a positive result while one remains, 0 at the end of the array and a
    // negative one on failure, so the loop's last r still has to be checked after it.
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
        const char* contents = nullptr;
        if ((r = sd_bus_message_peek_type(m, nullptr, &contents)) < 0) return r;
        const std::string sig = contents != nullptr ? contents : "";
        if ((r = sd_bus_message_enter_container(m, 'v', contents)) < 0) return r;
        if (sig == "s" || sig == "o") {
            const char* s = nullptr;
            if ((r = sd_bus_message_read_basic(m, sig[0], &s)) < 0) return r;
            scalars[key] = s;
        } else if (sig == "u") {
            std::uint32_t u = 0;
            if ((r = sd_bus_message_read(m, "u", &u)) < 0) return r;
            scalars[key] = std::to_string(u);
        } else if (sig == "b") {
            int b = 0;
            if ((r = sd_bus_message_read(m, "b", &b)) < 0) return r;
            scalars[key] = b ? "1" : "0";
        } else if (sig == "as" && mimeTypes != nullptr && std::string_view(key) == "mime_types") {
            char** strv = nullptr;
            if ((r = sd_bus_message_read_strv(m, &strv)) < 0) return r;
            mimeTypes->clear();
            for (char** s = strv; s != nullptr && *s != nullptr; ++s) {
                mimeTypes->push_back(*s);
                // sd-bus hands over both the array and its strings, so each string is freed once
                // copied, then the array.
                free(*s);
            }
            free(strv);
        } else if ((r = sd_bus_message_skip(m, contents)) < 0) {
            return r;
        }
        // Two exits, the variant first and then the entry around it; the next entry can be entered
        // only from the array level.
        if ((r = sd_bus_message_exit_container(m)) < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

}  // namespace selection::sdbus

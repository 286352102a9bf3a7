// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Owners for sd-bus's reference-counted handles, so that every return path
// lets go of what it took, and the one reader of a D-Bus a{sv} dictionary.
//
//   sdbus::Message reply;
//   int r = sd_bus_call_method(bus.get(), ..., error.Get(), sdbus::Out(reply), ...);
//
// Out(owner) hands sd-bus a place to store a new reference and gives it to
// the owner at the end of the full expression, so read the owner only in
// the next statement.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <systemd/sd-bus.h>

namespace selection::sdbus {

struct BusCloser {
    // Sends what is queued, then closes: a last call such as a session's
    // Close still reaches the other side.
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
struct SlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};

using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;
// A match or a call in flight: dropping it stops it.
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

template <typename Owner>
class OutRef {
public:
    explicit OutRef(Owner& owner) : owner_(owner) {}
    OutRef(const OutRef&) = delete;
    OutRef& operator=(const OutRef&) = delete;
    ~OutRef() { owner_.reset(raw_); }
    operator typename Owner::pointer*() { return &raw_; }

private:
    Owner& owner_;
    typename Owner::pointer raw_ = nullptr;
};

template <typename Owner>
OutRef<Owner> Out(Owner& owner) {
    return OutRef<Owner>(owner);
}

// A D-Bus error reply, freed when it goes.
class Error {
public:
    Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() { sd_bus_error_free(&error_); }

    sd_bus_error* Get() { return &error_; }
    // Its message for the user, or the failed call's return value R.
    std::string Text(int r) const;

private:
    sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// Reads an a{sv} into SCALARS (strings, object paths, unsigned numbers and
// booleans, as text) and, when present and asked for, the string array
// "mime_types" into MIME_TYPES. Returns sd-bus's result.
int ReadVardict(sd_bus_message* m, std::map<std::string, std::string>& scalars,
                std::vector<std::string>* mimeTypes);

}  // namespace selection::sdbus

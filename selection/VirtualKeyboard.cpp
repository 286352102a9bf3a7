// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "VirtualKeyboard.h"

#include <chrono>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace selection {
namespace {

// The virtual-keyboard protocol (zwp_virtual_keyboard_unstable_v1), which
// no Debian package ships a description of: its two interfaces as
// libwayland-client takes them. Requests only; neither has events.
const wl_interface* const kNoTypes[] = {nullptr, nullptr, nullptr, nullptr};

// A request's position here is its opcode on the wire, so the order must agree with the enum of
// request numbers below. Each signature letter takes one entry of the types array; the longest has
// four, as many as kNoTypes holds.
const wl_message kKeyboardRequests[] = {
    {"keymap", "uhu", const_cast<const wl_interface**>(kNoTypes)},     // format, fd, size
    {"key", "uuu", const_cast<const wl_interface**>(kNoTypes)},        // time, key, state
    {"modifiers", "uuuu", const_cast<const wl_interface**>(kNoTypes)}, // depressed, latched, locked, group
    {"destroy", "", const_cast<const wl_interface**>(kNoTypes)},
};
const wl_interface kKeyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4, kKeyboardRequests, 0, nullptr};

// One entry per argument of "on": the seat passed in, then the interface of the object created.
const wl_interface* const kCreateTypes[] = {&wl_seat_interface, &kKeyboardInterface};
const wl_message kManagerRequests[] = {
    {"create_virtual_keyboard", "on", const_cast<const wl_interface**>(kCreateTypes)},  // seat, new keyboard
};
const wl_interface kManagerInterface = {"zwp_virtual_keyboard_manager_v1", 1, 1, kManagerRequests, 0, nullptr};

enum : std::uint32_t { kKeymapRequest = 0, kKeyRequest = 1, kModifiersRequest = 2, kDestroyRequest = 3 };

struct Globals {
    wl_registry* registry = nullptr;
    wl_proxy* seat = nullptr;
    wl_proxy* manager = nullptr;
};

// Binds the first seat and the first manager announced and passes over later ones. Version 1 is
// asked for because the tables above describe that version.
void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* g = static_cast<Globals*>(data);
    if (g->seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0)
        g->seat = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (g->manager == nullptr && std::strcmp(interface, kManagerInterface.name) == 0)
        g->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManagerInterface, 1));
}
// Has nothing to do but must exist: libwayland aborts when an event arrives for a null listener
// entry.
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Keeps the low 32 bits of the millisecond count, so it wraps to 0 after about 49.7 days.
std::uint32_t NowMs() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

// Also cleans up after an Open that failed halfway, hence the null checks. Proxies go before the
// display they belong to.
VirtualKeyboard::~VirtualKeyboard() {
    if (keyboard_ != nullptr)
        wl_proxy_marshal_flags(keyboard_, kDestroyRequest, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (manager_ != nullptr) wl_proxy_destroy(manager_);
    if (seat_ != nullptr) wl_proxy_destroy(seat_);
    if (display_ != nullptr) {
        // Sends the queued destroy request and waits until the compositor has handled it, before
        // the connection closes.
        wl_display_roundtrip(display_);
        wl_display_disconnect(display_);
    }
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    if (context_ != nullptr) xkb_context_unref(context_);
}

bool VirtualKeyboard::Open(std::string& why) {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) {
        why = "cannot connect to the Wayland compositor";
        return false;
    }
    Globals g;
    g.registry = wl_display_get_registry(display_);
    wl_registry_add_listener(g.registry, &kRegistryListener, &g);
    // The compositor announces its globals before it answers this round trip, so g is filled when
    // it returns. The listener has to be set before it, and the registry goes while g, which the
    // listener points to, is still alive.
    wl_display_roundtrip(display_);
    wl_registry_destroy(g.registry);
    // Stored before the check, so that the destructor frees the one that was found when the other
    // is missing.
    seat_ = g.seat;
    manager_ = g.manager;
    if (seat_ == nullptr || manager_ == nullptr) {
        why = "the compositor offers no virtual keyboard (virtual-keyboard protocol)";
        return false;
    }

    // The standard US keymap, as the compositor's own default.
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    keymap_ = context_ != nullptr ? xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap_ != nullptr ? xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (text == nullptr) {
        why = "cannot compile the US keymap (xkb-data missing?)";
        return false;
    }
    // A modifier's index becomes its bit in the mask: index 2 gives 1u << 2 = 4.
    ctrlMask_ = 1u << xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_CTRL);
    shiftMask_ = 1u << xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_SHIFT);
    // The size counts the terminating zero, and the same figure is announced to the compositor
    // with the file descriptor.
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("tavrimo-keymap", MFD_CLOEXEC);
    // A short write counts as failure, since the compositor would read a truncated keymap.
    const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
    free(text);
    if (!written) {
        if (fd >= 0) close(fd);
        why = "cannot pass the keymap to the compositor";
        return false;
    }
    // The null stands in the new object's place in the arguments; libwayland puts the id of the
    // proxy it creates there.
    keyboard_ = wl_proxy_marshal_flags(manager_, 0, &kKeyboardInterface, 1, 0, seat_, nullptr);
    wl_proxy_marshal_flags(keyboard_, kKeymapRequest, nullptr, 1, 0, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                           static_cast<std::uint32_t>(size));
    // libwayland duplicates the descriptor when it queues the request, so ours can be closed
    // before anything is sent.
    close(fd);
    // A compositor that refuses (some allow it only to input methods)
    // ends the connection with an error.
    if (wl_display_roundtrip(display_) < 0) {
        why = "the compositor refused a virtual keyboard";
        return false;
    }
    return true;
}

// Needs the keymap and keyboard that a successful Open leaves. It only queues the event; the round
// trip in Press sees it through.
bool VirtualKeyboard::Key(std::uint32_t keysym, bool down, std::string& why) {
    // The first keycode whose unshifted symbol is KEYSYM.
    xkb_keycode_t found = XKB_KEYCODE_INVALID;
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_); code <= last && found == XKB_KEYCODE_INVALID; ++code) {
        const xkb_keysym_t* syms = nullptr;
        // Layout 0, level 0 is the key without modifiers. A capital letter's keysym is therefore
        // not found: callers pass the lower-case one and press Shift separately.
        const int n = xkb_keymap_key_get_syms_by_level(keymap_, code, 0, 0, &syms);
        if (n == 1 && syms[0] == keysym) found = code;
    }
    if (found == XKB_KEYCODE_INVALID) {
        why = "the US keymap has no key for keysym " + std::to_string(keysym);
        return false;
    }
    // Wayland numbers keys as the kernel does: the XKB keycode less 8.
    wl_proxy_marshal_flags(keyboard_, kKeyRequest, nullptr, 1, 0, NowMs(), found - 8,
                           down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    return true;
}

// MASK is the full set of modifiers held, not a change to it: 0 releases them all. Latched, locked
// and the layout group are sent as 0.
void VirtualKeyboard::Modifiers(std::uint32_t mask) {
    wl_proxy_marshal_flags(keyboard_, kModifiersRequest, nullptr, 1, 0, mask, 0u, 0u, 0u);
}

bool VirtualKeyboard::Press(const std::vector<KeyChord>& chords, std::string& why) {
    // The compositor takes the modifiers' state from us, beside their keys.
    std::uint32_t mask = 0;
    // With Ctrl as 4 and Shift as 1, pressing both takes the mask from 0 to 4 to 5, and each
    // release clears its own bit. The new state follows the modifier's own key event, so it is in
    // force for the keys after it.
    const bool sent = ForEachKeyEvent(chords, [&](std::uint32_t keysym, bool down) {
        if (!Key(keysym, down, why)) return false;
        const std::uint32_t bit = keysym == kControlL ? ctrlMask_ : keysym == kShiftL ? shiftMask_ : 0;
        if (bit != 0) {
            mask = down ? (mask | bit) : (mask & ~bit);
            Modifiers(mask);
        }
        return true;
    });
    if (!sent) return false;
    // Waits until the compositor has processed the events, which says nothing about whether the
    // window has acted on them yet.
    if (wl_display_roundtrip(display_) < 0) {
        why = "the compositor closed the connection while keys were pressed";
        return false;
    }
    return true;
}

}  // namespace selection

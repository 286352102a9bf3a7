// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The session: connecting, the requests the portal answers by a signal,
// starting with the user's consent, and the keys.
#include "PortalSession.h"

#include <unistd.h>

#include <cstdlib>

#include "PortalToken.h"

namespace selection {

namespace {

using namespace std::chrono_literals;

// Starting may show the consent dialog: the user gets time to read it.
constexpr auto kConsentTimeout = 300s;
// This limits the wait for the Response signal alone. The clock starts once the method call has
// returned, so the time the call itself took, up to kCallTimeoutUs, comes on top.
constexpr auto kRequestTimeout = 10s;

}  // namespace

// The sd-bus callbacks, which reach the session's private state.
struct PortalCallbacks {
    // One request's answer in the making. It lives on the stack of Request, which hands its
    // address to sd-bus as userdata. The match slot there is declared after it and is therefore
    // destroyed first.
    struct Pending {
        PortalSession* self = nullptr;
        std::string path;
        bool done = false;
        // Request reads 0 as success, 1 as the user's refusal and anything else as a failure of
        // the portal, so the starting value can never pass for consent.
        std::uint32_t response = 2;
        std::map<std::string, std::string> results;
    };

    // Takes the answer to one request: a status number followed by a dictionary. The done flag is
    // set last, after both have been read, so a message that does not parse leaves Request waiting
    // until its deadline.
    static int OnResponse(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* p = static_cast<Pending*>(userdata);
        // The match already names the portal and the path; a reply from
        // anyone else, or for another request, is still not taken.
        const char* sender = sd_bus_message_get_sender(m);
        const char* path = sd_bus_message_get_path(m);
        // The null checks must come first, because comparing a std::string with a null pointer is
        // undefined.
        if (sender == nullptr || p->self->portalOwner_ != sender || path == nullptr || p->path != path) return 0;
        std::uint32_t response = 2;
        if (sd_bus_message_read(m, "u", &response) < 0) return 0;
        p->results.clear();
        if (sdbus::ReadVardict(m, p->results, nullptr) < 0) return 0;
        p->response = response;
        p->done = true;
        return 0;
    }

    // Start registers this without a member name, so the different signals of the Clipboard
    // interface all arrive here and OnClipboardSignal has to tell them apart.
    static int OnClipboard(sd_bus_message* m, void* userdata, sd_bus_error*) {
        static_cast<PortalSession*>(userdata)->OnClipboardSignal(m);
        return 0;
    }

    // Notes that the portal ended the session by itself, for example after the user stopped it.
    // The destructor then sends no Close for an object that is gone.
    static int OnClosed(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* self = static_cast<PortalSession*>(userdata);
        const char* sender = sd_bus_message_get_sender(m);
        const char* path = sd_bus_message_get_path(m);
        if (sender != nullptr && self->portalOwner_ == sender && path != nullptr && self->session_ == path)
            self->sessionClosed_ = true;
        return 0;
    }
};

// Ends the session on the portal's side if one was created and is still open. This runs before the
// members are destroyed, so bus_ is still usable here. A failure is ignored, as nobody is left to
// report it to.
PortalSession::~PortalSession() {
    // The connection itself is flushed and closed by its owner, after this.
    if (bus_ && !session_.empty() && !sessionClosed_)
        sd_bus_call_method(bus_.get(), kPortal, session_.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, "");
}

// Makes a name for a request or a session, such as tavrimo4321_1 and then tavrimo4321_2 in process
// 4321. It becomes the last element of a D-Bus object path, where only letters, digits and
// underscores are allowed.
std::string PortalSession::NewToken() {
    return "tavrimo" + std::to_string(getpid()) + "_" + std::to_string(++tokenCounter_);
}

// Must succeed before Start: it sets the connection, the portal's unique name and our own name as
// paths spell it, and Request builds on all three.
bool PortalSession::Connect(bool& clipboard, std::string& why) {
    if (sd_bus_open_user(sdbus::Out(bus_)) < 0) {
        why = "no D-Bus session bus";
        return false;
    }
    std::uint32_t devices = 0;
    {
        // Reading a property starts the portal if it is not running yet.
        sdbus::Error error;
        const int r = sd_bus_get_property_trivial(bus_.get(), kPortal, kPortalPath, kRemoteDesktop,
                                                  "AvailableDeviceTypes", error.Get(), 'u', &devices);
        if (r < 0) {
            why = "the desktop has no remote desktop portal (" + error.Text(r) +
                  "): install xdg-desktop-portal-gnome on GNOME, xdg-desktop-portal-kde on KDE Plasma";
            return false;
        }
    }
    // The property is a set of bits and the lowest stands for the keyboard: 3 passes, while 2 has
    // other devices only and is turned down.
    if ((devices & 1u) == 0) {
        why = "the desktop's remote desktop portal offers no keyboard";
        return false;
    }
    std::uint32_t version = 0;
    // Only whether the property can be read matters, not its value. A missing interface is no
    // error here; the caller decides whether it can do without the clipboard.
    clipboard = sd_bus_get_property_trivial(bus_.get(), kPortal, kPortalPath, kClipboard, "version",
                                            sdbus::Error().Get(), 'u', &version) >= 0;

    // Replies are taken only from the connection that owns the portal's name.
    sdbus::Error error;
    sdbus::Message reply;
    // Asked only after the property read above, which may have started the portal: before that the
    // name might have had no owner.
    const int r = sd_bus_call_method(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "GetNameOwner", error.Get(), sdbus::Out(reply), "s",
                                     kPortal);
    const char* owner = nullptr;
    if (r < 0 || sd_bus_message_read(reply.get(), "s", &owner) < 0) {
        why = "the portal's owner on the bus is unknown: " + error.Text(r);
        return false;
    }
    // Copied into a string, since owner points into the reply message, which does not outlive this
    // function.
    portalOwner_ = owner;
    const char* unique = nullptr;
    sd_bus_get_unique_name(bus_.get(), &unique);
    // A unique name such as :1.42 loses its colon and has its dots replaced, giving 1_42. The
    // portal forms request paths in the same way, which lets Request know the path in advance.
    senderPath_ = unique != nullptr ? unique + 1 : "";
    for (char& c : senderPath_)
        if (c == '.') c = '_';
    return true;
}

// True means that something was processed, not that the awaited message came, so callers loop on a
// condition of their own. Messages are processed before the deadline is looked at, so an answer
// that is already here still counts when the time has just run out.
bool PortalSession::Wait(Clock::time_point deadline) {
    for (;;) {
        const int r = sd_bus_process(bus_.get(), nullptr);
        if (r < 0) return false;
        if (r > 0) return true;
        const auto left = deadline - Clock::now();
        // This check also protects the cast below: a negative rest would turn into an enormous
        // unsigned wait.
        if (left <= 0s) return false;
        if (sd_bus_wait(bus_.get(), static_cast<std::uint64_t>(
                                        std::chrono::duration_cast<std::chrono::microseconds>(left).count())) < 0)
            return false;
    }
}

// Makes one portal call and turns its two-part answer into a plain result. The method reply only
// returns the path of a request object; the outcome follows as a Response signal on that path,
// which OnResponse stores in pending. RESULTS is changed only on success.
bool PortalSession::Request(const char* interface, const char* method, const std::string& token,
                            const std::function<int(sd_bus_message*, const char*)>& appendArgs,
                            std::map<std::string, std::string>& results, std::string& why) {
    PortalCallbacks::Pending pending;
    pending.self = this;
    // With the sender 1_42 and the token tavrimo4321_2 the path ends in
    // request/1_42/tavrimo4321_2. The same token goes out as handle_token, from which the portal
    // builds its side of the path.
    pending.path = "/org/freedesktop/portal/desktop/request/" + senderPath_ + "/" + token;
    // Listen before asking: the answer may come before the call returns.
    sdbus::Slot slot;
    if (sd_bus_match_signal(bus_.get(), sdbus::Out(slot), portalOwner_.c_str(), pending.path.c_str(),
                            "org.freedesktop.portal.Request", "Response", PortalCallbacks::OnResponse,
                            &pending) < 0) {
        why = "cannot listen to the portal";
        return false;
    }
    {
        sdbus::Message call;
        sdbus::Message reply;
        sdbus::Error error;
        int r = sd_bus_message_new_method_call(bus_.get(), sdbus::Out(call), kPortal, kPortalPath, interface, method);
        if (r >= 0) r = appendArgs(call.get(), token.c_str());
        // A Response that arrives during this call is queued by sd-bus and reaches OnResponse
        // later, from Wait. Each step runs only if those before it succeeded, so r holds the first
        // error.
        if (r >= 0) r = sd_bus_call(bus_.get(), call.get(), kCallTimeoutUs, error.Get(), sdbus::Out(reply));
        const char* handle = nullptr;
        if (r >= 0) r = sd_bus_message_read(reply.get(), "o", &handle);
        if (r < 0) {
            why = std::string("the portal refused ") + method + ": " + error.Text(r);
            return false;
        }
        // The match listens on the computed path only. If the portal chose another, the answer
        // would never be seen, so this fails at once instead of running into the timeout.
        if (pending.path != handle) {
            why = std::string("the portal answered ") + method + " on an unexpected path";
            return false;
        }
    }
    const auto deadline =
        Clock::now() + (std::string_view(method) == "Start" ? std::chrono::seconds(kConsentTimeout) : kRequestTimeout);
    // Unrelated traffic, such as clipboard signals, also makes Wait return true, hence the loop on
    // done. The deadline is fixed beforehand, so such traffic cannot prolong the wait.
    while (!pending.done)
        if (!Wait(deadline)) {
            why = std::string("the portal did not answer ") + method;
            return false;
        }
    if (pending.response != 0) {
        why = pending.response == 1 ? "the request to control the keyboard was refused in the desktop's dialog "
                                      "(run tavrimo-fix-selection again to be asked again)"
                                    : std::string("the portal could not complete ") + method;
        return false;
    }
    // Replaces the whole map, so when Start passes the same one to several requests, nothing of an
    // earlier answer is left in it.
    results = std::move(pending.results);
    return true;
}

// The order matters: the session must exist before devices are chosen for it, and both the devices
// and the clipboard are requested before the session starts, as the consent covers what was asked
// for until then.
bool PortalSession::Start(bool withClipboard, std::string& why) {
    std::map<std::string, std::string> results;
    // The session and the request that creates it need different names. On a fresh object the
    // session gets number 1, CreateSession 2, SelectDevices 3 and the final Start 4.
    const std::string sessionToken = NewToken();
    if (!Request(kRemoteDesktop, "CreateSession", NewToken(), [&](sd_bus_message* m, const char* token) {
            return sd_bus_message_append(m, "a{sv}", 2, "handle_token", "s", token,
                                         "session_handle_token", "s", sessionToken.c_str());
        }, results, why))
        return false;
    // A missing key yields an empty string here, so one test covers both an absent and an empty
    // handle.
    session_ = results["session_handle"];
    if (session_.empty()) {
        why = "the portal created no session";
        return false;
    }
    // No slot is kept, so the match lasts as long as the bus connection. It can be made only now,
    // because it needs the path of the session.
    sd_bus_match_signal(bus_.get(), nullptr, portalOwner_.c_str(), session_.c_str(), "org.freedesktop.portal.Session",
                        "Closed", PortalCallbacks::OnClosed, this);

    const std::string restoreToken = ReadRestoreToken();
    if (!Request(kRemoteDesktop, "SelectDevices", NewToken(), [&](sd_bus_message* m, const char* token) {
            int r = sd_bus_message_append(m, "o", session_.c_str());
            if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
            if (r >= 0) r = sd_bus_message_append(m, "{sv}", "handle_token", "s", token);
            if (r >= 0) r = sd_bus_message_append(m, "{sv}", "types", "u", 1u);  // the keyboard
            if (r >= 0) r = sd_bus_message_append(m, "{sv}", "persist_mode", "u", 2u);  // until revoked
            // Without a kept token the key is left out altogether, and the portal asks the user.
            if (r >= 0 && !restoreToken.empty())
                r = sd_bus_message_append(m, "{sv}", "restore_token", "s", restoreToken.c_str());
            if (r >= 0) r = sd_bus_message_close_container(m);
            return r;
        }, results, why))
        return false;

    if (withClipboard) {
        if (sd_bus_match_signal(bus_.get(), nullptr, portalOwner_.c_str(), kPortalPath, kClipboard, nullptr,
                                PortalCallbacks::OnClipboard, this) < 0) {
            why = "cannot listen to the portal's clipboard";
            return false;
        }
        sdbus::Error error;
        // Unlike the other steps this one is answered by its method reply alone, so it does not go
        // through Request.
        const int r = sd_bus_call_method(bus_.get(), kPortal, kPortalPath, kClipboard, "RequestClipboard",
                                         error.Get(), nullptr, "oa{sv}", session_.c_str(), 0);
        if (r < 0) {
            why = "the portal refused the clipboard: " + error.Text(r);
            return false;
        }
    }

    if (!Request(kRemoteDesktop, "Start", NewToken(), [&](sd_bus_message* m, const char* token) {
            return sd_bus_message_append(m, "osa{sv}", session_.c_str(), "", 1, "handle_token", "s",
                                         token);
        }, results, why))
        return false;
    // If the portal returned no token this passes an empty string, and SaveRestoreToken leaves the
    // kept file as it is.
    SaveRestoreToken(results["restore_token"]);
    // Being asked for a keyboard, the user may still grant something else, so the granted bits are
    // checked again. The map holds text: "1" or "3" passes, and a missing entry converts to 0 and
    // fails.
    if ((std::strtoul(results["devices"].c_str(), nullptr, 10) & 1u) == 0) {
        why = "the keyboard was not allowed in the desktop's dialog";
        return false;
    }
    if (withClipboard && results["clipboard_enabled"] != "1") {
        why = "the clipboard was not allowed in the desktop's dialog";
        return false;
    }
    return true;
}

// Sends each key event as a call of its own and waits for its reply before the next, which keeps
// presses and releases in order. The lambda's result tells ForEachKeyEvent whether the portal
// accepted the event. The session must have been started.
bool PortalSession::Press(const std::vector<KeyChord>& chords, std::string& why) {
    return ForEachKeyEvent(chords, [&](std::uint32_t keysym, bool down) {
        sdbus::Error error;
        const int r = sd_bus_call_method(bus_.get(), kPortal, kPortalPath, kRemoteDesktop, "NotifyKeyboardKeysym",
                                         error.Get(), nullptr, "oa{sv}iu", session_.c_str(), 0,
                                         static_cast<std::int32_t>(keysym), down ? 1u : 0u);
        if (r < 0) why = "the portal refused a key: " + error.Text(r);
        return r >= 0;
    });
}

// Gives -1 before Connect. The descriptor still belongs to the bus object, so only a forked child
// that leaves through _exit may close it.
int PortalSession::BusFd() const { return bus_ ? sd_bus_get_fd(bus_.get()) : -1; }

}  // namespace selection

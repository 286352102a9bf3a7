// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// A remote-desktop session of the desktop portal (org.freedesktop.portal.
// RemoteDesktop and its Clipboard interface) over D-Bus: what GNOME and KDE
// on Wayland let a program use to press keys and to read and offer the
// clipboard, with the user's consent.
//
// The consent is asked once: the session is started with persist_mode 2
// ("until revoked") and the restore token the portal returns is kept for
// the next run (PortalToken.h), which then starts without a dialog.
//
// The class is written in two files by job: PortalSession.cpp connects,
// makes requests and starts the session and presses keys;
// PortalClipboard.cpp reads and offers the clipboard.
//
// Every reply that arrives as a signal is taken only from the portal's own
// connection and on the request or session path we expect, so that no other
// program on the session bus can answer in its place.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "KeyChord.h"
#include "SdBus.h"

namespace selection {

class PortalSession {
public:
    PortalSession() = default;
    PortalSession(const PortalSession&) = delete;
    PortalSession& operator=(const PortalSession&) = delete;
    ~PortalSession();

    // Connects to the session bus and checks that the portal has a
    // RemoteDesktop interface with a keyboard. `clipboard` tells whether it
    // also has the Clipboard interface. False with the reason otherwise.
    bool Connect(bool& clipboard, std::string& why);

    // Creates and starts the session (keyboard, and the clipboard when
    // `withClipboard`), with the restore token of the last run; keeps the
    // new token. False with the reason when the user refused or the portal
    // failed.
    bool Start(bool withClipboard, std::string& why);

    bool Press(const std::vector<KeyChord>& chords, std::string& why);

    // What the clipboard offers now, as the portal last told; nothing when
    // it is empty. False when the portal never said and it is not empty.
    bool ClipboardTypes(std::vector<std::string>& types, std::string& why);
    // Waits until another program takes the clipboard (after a copy key),
    // at most TIMEOUT. False when it did not.
    bool WaitForNewOwner(std::chrono::milliseconds timeout);
    bool ReadClipboard(const std::string& type, std::string& bytes, std::string& why);

    // Offers FORMATS (type, bytes) as the clipboard.
    bool Offer(std::vector<std::pair<std::string, std::string>> formats, std::string& why);
    // Answers paste requests until one has been served or TIMEOUT passes.
    bool ServeOnePaste(std::chrono::milliseconds timeout, std::string& why);
    // Answers paste requests until another program takes the clipboard or
    // the session ends.
    void ServeUntilReplaced();

    // The connection's socket, for a forked child to close: the child
    // must neither use nor keep the parent's connection.
    int BusFd() const;

private:
    using Clock = std::chrono::steady_clock;
    static constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
    static constexpr const char* kClipboard = "org.freedesktop.portal.Clipboard";
    static constexpr std::uint64_t kCallTimeoutUs = 10'000'000;

    bool Request(const char* interface, const char* method, const std::string& token,
                 const std::function<int(sd_bus_message*, const char*)>& appendArgs,
                 std::map<std::string, std::string>& results, std::string& why);
    // Handles what the bus brought; false when DEADLINE passed first or
    // the connection failed.
    bool Wait(Clock::time_point deadline);
    std::string NewToken();
    void OnClipboardSignal(sd_bus_message* m);

    friend struct PortalCallbacks;

    sdbus::Bus bus_;
    std::string portalOwner_;   // the portal's unique name on the bus
    std::string senderPath_;    // our unique name as request paths spell it
    std::string session_;       // the session's object path
    unsigned tokenCounter_ = 0;

    // The clipboard as the portal last reported it.
    bool ownerKnown_ = false;
    bool weOwn_ = false;
    unsigned ownerChanges_ = 0;
    std::vector<std::string> offeredTypes_;
    // What we offer, and the paste requests not yet served.
    std::vector<std::pair<std::string, std::string>> offer_;
    unsigned served_ = 0;
    bool sessionClosed_ = false;
};

}  // namespace selection

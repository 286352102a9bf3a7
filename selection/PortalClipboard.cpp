// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The session's clipboard: what the portal says it holds, reading a format
// through the descriptor the portal hands over, and offering our own and
// answering the paste requests for it.
#include <fcntl.h>

#include <cstdint>

#include "ClipboardTypes.h"
#include "PortalSession.h"
#include "cli/Posix.h"

namespace selection {

namespace {

using namespace std::chrono_literals;

// A portal that took a request answers at once unless it asks the user.
constexpr auto kTransferTimeout = 3s;

// A descriptor of our own for the one a message carries, which belongs to
// the message (and stays open as long as the message).
posix::UniqueFd OwnCopyOfFd(sd_bus_message* m) {
    int fd = -1;
    if (sd_bus_message_read(m, "h", &fd) < 0) return {};
    return posix::UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

}  // namespace

void PortalSession::OnClipboardSignal(sd_bus_message* m) {
    const char* sender = sd_bus_message_get_sender(m);
    const char* path = sd_bus_message_get_path(m);
    const char* member = sd_bus_message_get_member(m);
    if (sender == nullptr || portalOwner_ != sender || path == nullptr || std::string_view(path) != kPortalPath ||
        member == nullptr)
        return;
    const char* session = nullptr;
    if (sd_bus_message_read(m, "o", &session) < 0 || session_ != session) return;
    if (std::string_view(member) == "SelectionOwnerChanged") {
        std::map<std::string, std::string> options;
        std::vector<std::string> types;
        if (sdbus::ReadVardict(m, options, &types) < 0) return;
        ownerKnown_ = true;
        weOwn_ = options["session_is_owner"] == "1";
        if (!weOwn_) {
            offeredTypes_ = std::move(types);
            ++ownerChanges_;
        }
    } else if (std::string_view(member) == "SelectionTransfer") {
        const char* type = nullptr;
        std::uint32_t serial = 0;
        if (sd_bus_message_read(m, "su", &type, &serial) < 0) return;
        // Answered here, from the event loop: the portal waits for it.
        const std::string* bytes = nullptr;
        for (const auto& [offered, data] : offer_)
            if (offered == type) bytes = &data;
        bool ok = false;
        if (bytes != nullptr) {
            // The reply holds the descriptor too: both are let go before
            // saying done, so that the reader sees the end of the bytes.
            sdbus::Message reply;
            if (sd_bus_call_method(bus_.get(), kPortal, kPortalPath, kClipboard, "SelectionWrite", nullptr,
                                   sdbus::Out(reply), "ou", session_.c_str(), serial) >= 0) {
                const posix::UniqueFd fd = OwnCopyOfFd(reply.get());
                ok = fd && posix::WriteAll(fd.Get(), *bytes);
            }
        }
        sd_bus_call_method(bus_.get(), kPortal, kPortalPath, kClipboard, "SelectionWriteDone", nullptr, nullptr,
                           "oub", session_.c_str(), serial, ok ? 1 : 0);
        if (ok) ++served_;
    }
}

bool PortalSession::ClipboardTypes(std::vector<std::string>& types, std::string& why) {
    // The portal tells the clipboard's formats as it starts the session;
    // the signal may still be on its way.
    const auto deadline = Clock::now() + 200ms;
    while (!ownerKnown_ && Wait(deadline)) {
    }
    if (ownerKnown_) {
        types = offeredTypes_;
        return true;
    }
    // Not told: empty, unless it has text, and then what else it holds is
    // unknown and would be lost.
    std::string bytes;
    std::string ignored;
    if (ReadClipboard(kUtf8Text, bytes, ignored)) {
        why = "the portal did not say what the clipboard holds, so it could not be kept";
        return false;
    }
    types.clear();
    return true;
}

bool PortalSession::WaitForNewOwner(std::chrono::milliseconds timeout) {
    const unsigned before = ownerChanges_;
    const auto deadline = Clock::now() + timeout;
    while (ownerChanges_ == before && Wait(deadline)) {
    }
    return ownerChanges_ != before;
}

bool PortalSession::ReadClipboard(const std::string& type, std::string& bytes, std::string& why) {
    posix::UniqueFd fd;
    {
        sdbus::Error error;
        sdbus::Message reply;
        const int r = sd_bus_call_method(bus_.get(), kPortal, kPortalPath, kClipboard, "SelectionRead", error.Get(),
                                         sdbus::Out(reply), "os", session_.c_str(), type.c_str());
        if (r >= 0) fd = OwnCopyOfFd(reply.get());
        if (!fd) {
            why = "could not read the clipboard's " + type + " format: " + error.Text(r);
            return false;
        }
    }
    bytes.clear();
    if (!posix::ReadAll(fd.Get(), bytes, SIZE_MAX, kTransferTimeout)) {
        why = "the clipboard's " + type + " format did not arrive whole";
        return false;
    }
    return true;
}

bool PortalSession::Offer(std::vector<std::pair<std::string, std::string>> formats, std::string& why) {
    offer_ = std::move(formats);
    sdbus::Message call;
    int r = sd_bus_message_new_method_call(bus_.get(), sdbus::Out(call), kPortal, kPortalPath, kClipboard,
                                           "SetSelection");
    if (r >= 0) r = sd_bus_message_append(call.get(), "o", session_.c_str());
    if (r >= 0) r = sd_bus_message_open_container(call.get(), 'a', "{sv}");
    if (r >= 0) r = sd_bus_message_open_container(call.get(), 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(call.get(), "s", "mime_types");
    if (r >= 0) r = sd_bus_message_open_container(call.get(), 'v', "as");
    if (r >= 0) r = sd_bus_message_open_container(call.get(), 'a', "s");
    for (const auto& format : offer_)
        if (r >= 0) r = sd_bus_message_append(call.get(), "s", format.first.c_str());
    for (int i = 0; i < 4 && r >= 0; ++i) r = sd_bus_message_close_container(call.get());
    sdbus::Error error;
    weOwn_ = false;
    if (r >= 0) r = sd_bus_call(bus_.get(), call.get(), kCallTimeoutUs, error.Get(), nullptr);
    served_ = 0;
    if (r < 0) {
        why = "the portal did not take the clipboard: " + error.Text(r);
        return false;
    }
    // The portal confirms the new owner; a paste key pressed before that
    // could paste what was there before.
    const auto deadline = Clock::now() + 1s;
    while (!weOwn_ && Wait(deadline)) {
    }
    return true;
}

bool PortalSession::ServeOnePaste(std::chrono::milliseconds timeout, std::string& why) {
    const auto deadline = Clock::now() + timeout;
    while (served_ == 0 && Wait(deadline)) {
    }
    if (served_ == 0) why = "the window did not take the pasted text";
    return served_ != 0;
}

void PortalSession::ServeUntilReplaced() {
    const unsigned before = ownerChanges_;
    while (!sessionClosed_ && ownerChanges_ == before) {
        if (sd_bus_process(bus_.get(), nullptr) < 0) return;
        if (sd_bus_wait(bus_.get(), UINT64_MAX) < 0) return;
    }
}

}  // namespace selection

// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "PortalSession.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

namespace selection {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kClipboard = "org.freedesktop.portal.Clipboard";
constexpr std::uint64_t kCallTimeoutUs = 10'000'000;
// Starting may show the consent dialog: the user gets time to read it.
constexpr auto kConsentTimeout = 300s;
constexpr auto kRequestTimeout = 10s;
// A portal that took a request answers at once unless it asks the user.
constexpr auto kTransferTimeout = 3s;

// A D-Bus error's message, for the user.
std::string ErrorText(const sd_bus_error& e, int r) {
    if (e.message != nullptr) return e.message;
    if (e.name != nullptr) return e.name;
    return std::string("error ") + std::to_string(-r);
}

// Reads an a{sv} into `scalars` (strings, object paths, unsigned numbers
// and booleans, as text) and, when present, the string array "mime_types".
int ReadVardict(sd_bus_message* m, std::map<std::string, std::string>& scalars,
                std::vector<std::string>* mimeTypes) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0) return r;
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
                free(*s);
            }
            free(strv);
        } else if ((r = sd_bus_message_skip(m, contents)) < 0) {
            return r;
        }
        if ((r = sd_bus_message_exit_container(m)) < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

// Reads everything from FD until its end, giving up after TIMEOUT without
// progress. Closes FD.
bool ReadAll(int fd, std::string& bytes, std::chrono::milliseconds timeout) {
    bytes.clear();
    char buffer[65536];
    bool ok = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(timeout.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) break;
        if (got == 0) {
            ok = true;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return ok;
}

bool WriteAll(int fd, std::string_view bytes) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

std::string ReadToken() {
    const std::string path = PortalSession::TokenPath();
    struct stat st {};
    // Only the user's own file, closed to everybody else: the token is a
    // standing permission to press keys.
    if (path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    std::ifstream in(path);
    std::string token;
    std::getline(in, token);
    return token;
}

void SaveToken(const std::string& token) {
    const std::string path = PortalSession::TokenPath();
    if (path.empty() || token.empty()) return;
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string temp = path + ".new";
    unlink(temp.c_str());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string line = token + "\n";
    const bool ok = WriteAll(fd, line);
    close(fd);
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) unlink(temp.c_str());
}

}  // namespace

// The sd-bus callbacks, which reach the session's private state.
struct PortalCallbacks {
    struct Pending {
        PortalSession* self = nullptr;
        std::string path;
        bool done = false;
        std::uint32_t response = 2;
        std::map<std::string, std::string> results;
    };

    static int OnResponse(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* p = static_cast<Pending*>(userdata);
        // The match already names the portal and the path; a reply from
        // anyone else, or for another request, is still not taken.
        const char* sender = sd_bus_message_get_sender(m);
        const char* path = sd_bus_message_get_path(m);
        if (sender == nullptr || p->self->portalOwner_ != sender || path == nullptr || p->path != path) return 0;
        std::uint32_t response = 2;
        if (sd_bus_message_read(m, "u", &response) < 0) return 0;
        p->results.clear();
        if (ReadVardict(m, p->results, nullptr) < 0) return 0;
        p->response = response;
        p->done = true;
        return 0;
    }

    static int OnClipboard(sd_bus_message* m, void* userdata, sd_bus_error*) {
        static_cast<PortalSession*>(userdata)->OnClipboardSignal(m);
        return 0;
    }

    static int OnClosed(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* self = static_cast<PortalSession*>(userdata);
        const char* sender = sd_bus_message_get_sender(m);
        const char* path = sd_bus_message_get_path(m);
        if (sender != nullptr && self->portalOwner_ == sender && path != nullptr && self->session_ == path)
            self->sessionClosed_ = true;
        return 0;
    }
};

PortalSession::~PortalSession() {
    if (bus_ == nullptr) return;
    if (!session_.empty() && !sessionClosed_)
        sd_bus_call_method(bus_, kPortal, session_.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, "");
    sd_bus_flush_close_unref(bus_);
}

std::string PortalSession::TokenPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::filesystem::path dir;
    if (state != nullptr && state[0] == '/') {
        dir = state;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return {};
        dir = std::filesystem::path(home) / ".local" / "state";
    }
    return (dir / "tavrimo" / "portal-restore-token").string();
}

std::string PortalSession::NewToken() {
    return "tavrimo" + std::to_string(getpid()) + "_" + std::to_string(++tokenCounter_);
}

bool PortalSession::Connect(bool& clipboard, std::string& why) {
    if (sd_bus_open_user(&bus_) < 0) {
        bus_ = nullptr;
        why = "no D-Bus session bus";
        return false;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::uint32_t devices = 0;
    // Reading a property starts the portal if it is not running yet.
    int r = sd_bus_get_property_trivial(bus_, kPortal, kPortalPath, kRemoteDesktop, "AvailableDeviceTypes", &error,
                                        'u', &devices);
    if (r < 0) {
        why = "the desktop has no remote desktop portal (" + ErrorText(error, r) +
              "): install xdg-desktop-portal-gnome on GNOME, xdg-desktop-portal-kde on KDE Plasma";
        sd_bus_error_free(&error);
        return false;
    }
    if ((devices & 1u) == 0) {
        why = "the desktop's remote desktop portal offers no keyboard";
        return false;
    }
    std::uint32_t version = 0;
    clipboard = sd_bus_get_property_trivial(bus_, kPortal, kPortalPath, kClipboard, "version", &error, 'u',
                                            &version) >= 0;
    sd_bus_error_free(&error);

    // Replies are taken only from the connection that owns the portal's name.
    sd_bus_message* reply = nullptr;
    r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", &error, &reply, "s", kPortal);
    const char* owner = nullptr;
    if (r < 0 || sd_bus_message_read(reply, "s", &owner) < 0) {
        why = "the portal's owner on the bus is unknown: " + ErrorText(error, r);
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        return false;
    }
    portalOwner_ = owner;
    sd_bus_message_unref(reply);
    const char* unique = nullptr;
    sd_bus_get_unique_name(bus_, &unique);
    senderPath_ = unique != nullptr ? unique + 1 : "";
    for (char& c : senderPath_)
        if (c == '.') c = '_';
    return true;
}

bool PortalSession::Wait(Clock::time_point deadline) {
    for (;;) {
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) return false;
        if (r > 0) return true;
        const auto left = deadline - Clock::now();
        if (left <= 0s) return false;
        if (sd_bus_wait(bus_, static_cast<std::uint64_t>(
                                  std::chrono::duration_cast<std::chrono::microseconds>(left).count())) < 0)
            return false;
    }
}

bool PortalSession::Request(const char* interface, const char* method, const std::string& token,
                            const std::function<int(sd_bus_message*, const char*)>& appendArgs,
                            std::map<std::string, std::string>& results, std::string& why) {
    PortalCallbacks::Pending pending;
    pending.self = this;
    pending.path = "/org/freedesktop/portal/desktop/request/" + senderPath_ + "/" + token;
    // Listen before asking: the answer may come before the call returns.
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(bus_, &slot, portalOwner_.c_str(), pending.path.c_str(), "org.freedesktop.portal.Request",
                            "Response", PortalCallbacks::OnResponse, &pending) < 0) {
        why = "cannot listen to the portal";
        return false;
    }
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_message_new_method_call(bus_, &call, kPortal, kPortalPath, interface, method);
    if (r >= 0) r = appendArgs(call, token.c_str());
    if (r >= 0) r = sd_bus_call(bus_, call, kCallTimeoutUs, &error, &reply);
    const char* handle = nullptr;
    if (r >= 0) r = sd_bus_message_read(reply, "o", &handle);
    bool ok = r >= 0;
    if (!ok) why = std::string("the portal refused ") + method + ": " + ErrorText(error, r);
    if (ok && pending.path != handle) {
        why = std::string("the portal answered ") + method + " on an unexpected path";
        ok = false;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    const auto deadline =
        Clock::now() + (std::string_view(method) == "Start" ? std::chrono::seconds(kConsentTimeout) : kRequestTimeout);
    while (ok && !pending.done)
        if (!Wait(deadline)) {
            why = std::string("the portal did not answer ") + method;
            ok = false;
        }
    sd_bus_slot_unref(slot);
    if (!ok) return false;
    if (pending.response != 0) {
        why = pending.response == 1 ? "the request to control the keyboard was refused in the desktop's dialog "
                                      "(run tavrimo-fix-selection again to be asked again)"
                                    : std::string("the portal could not complete ") + method;
        return false;
    }
    results = std::move(pending.results);
    return true;
}

bool PortalSession::Start(bool withClipboard, std::string& why) {
    std::map<std::string, std::string> results;
    const std::string sessionToken = NewToken();
    if (!Request(kRemoteDesktop, "CreateSession", NewToken(), [&](sd_bus_message* m, const char* token) {
            return sd_bus_message_append(m, "a{sv}", 2, "handle_token", "s", token,
                                         "session_handle_token", "s", sessionToken.c_str());
        }, results, why))
        return false;
    session_ = results["session_handle"];
    if (session_.empty()) {
        why = "the portal created no session";
        return false;
    }
    sd_bus_match_signal(bus_, nullptr, portalOwner_.c_str(), session_.c_str(), "org.freedesktop.portal.Session",
                        "Closed", PortalCallbacks::OnClosed, this);

    const std::string restoreToken = ReadToken();
    if (!Request(kRemoteDesktop, "SelectDevices", NewToken(), [&](sd_bus_message* m, const char* token) {
            int r = sd_bus_message_append(m, "o", session_.c_str());
            if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
            if (r >= 0) r = sd_bus_message_append(m, "{sv}", "handle_token", "s", token);
            if (r >= 0) r = sd_bus_message_append(m, "{sv}", "types", "u", 1u);  // the keyboard
            if (r >= 0) r = sd_bus_message_append(m, "{sv}", "persist_mode", "u", 2u);  // until revoked
            if (r >= 0 && !restoreToken.empty())
                r = sd_bus_message_append(m, "{sv}", "restore_token", "s", restoreToken.c_str());
            if (r >= 0) r = sd_bus_message_close_container(m);
            return r;
        }, results, why))
        return false;

    if (withClipboard) {
        if (sd_bus_match_signal(bus_, nullptr, portalOwner_.c_str(), kPortalPath, kClipboard, nullptr,
                                PortalCallbacks::OnClipboard, this) < 0) {
            why = "cannot listen to the portal's clipboard";
            return false;
        }
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_call_method(bus_, kPortal, kPortalPath, kClipboard, "RequestClipboard", &error, nullptr,
                                         "oa{sv}", session_.c_str(), 0);
        if (r < 0) {
            why = "the portal refused the clipboard: " + ErrorText(error, r);
            sd_bus_error_free(&error);
            return false;
        }
    }

    if (!Request(kRemoteDesktop, "Start", NewToken(), [&](sd_bus_message* m, const char* token) {
            return sd_bus_message_append(m, "osa{sv}", session_.c_str(), "", 1, "handle_token", "s",
                                         token);
        }, results, why))
        return false;
    SaveToken(results["restore_token"]);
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

bool PortalSession::Press(const std::vector<KeyChord>& chords, std::string& why) {
    return ForEachKeyEvent(chords, [&](std::uint32_t keysym, bool down) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_call_method(bus_, kPortal, kPortalPath, kRemoteDesktop, "NotifyKeyboardKeysym", &error,
                                         nullptr, "oa{sv}iu", session_.c_str(), 0, static_cast<std::int32_t>(keysym),
                                         down ? 1u : 0u);
        if (r < 0) why = "the portal refused a key: " + ErrorText(error, r);
        sd_bus_error_free(&error);
        return r >= 0;
    });
}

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
        if (ReadVardict(m, options, &types) < 0) return;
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
        sd_bus_message* reply = nullptr;
        if (bytes != nullptr &&
            sd_bus_call_method(bus_, kPortal, kPortalPath, kClipboard, "SelectionWrite", nullptr, &reply, "ou",
                               session_.c_str(), serial) >= 0) {
            int fd = -1;
            if (sd_bus_message_read(reply, "h", &fd) >= 0) {
                const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
                if (own >= 0) {
                    ok = WriteAll(own, *bytes);
                    close(own);
                }
            }
        }
        sd_bus_message_unref(reply);
        sd_bus_call_method(bus_, kPortal, kPortalPath, kClipboard, "SelectionWriteDone", nullptr, nullptr, "oub",
                           session_.c_str(), serial, ok ? 1 : 0);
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
    if (ReadClipboard("text/plain;charset=utf-8", bytes, ignored)) {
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
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus_, kPortal, kPortalPath, kClipboard, "SelectionRead", &error, &reply, "os",
                               session_.c_str(), type.c_str());
    int fd = -1;
    if (r >= 0) r = sd_bus_message_read(reply, "h", &fd);
    const int own = r >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
    if (r < 0 || own < 0) why = "could not read the clipboard's " + type + " format: " + ErrorText(error, r);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    if (own < 0) return false;
    if (!ReadAll(own, bytes, kTransferTimeout)) {
        why = "the clipboard's " + type + " format did not arrive whole";
        return false;
    }
    return true;
}

bool PortalSession::Offer(std::vector<std::pair<std::string, std::string>> formats, std::string& why) {
    offer_ = std::move(formats);
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus_, &call, kPortal, kPortalPath, kClipboard, "SetSelection");
    if (r >= 0) r = sd_bus_message_append(call, "o", session_.c_str());
    if (r >= 0) r = sd_bus_message_open_container(call, 'a', "{sv}");
    if (r >= 0) r = sd_bus_message_open_container(call, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(call, "s", "mime_types");
    if (r >= 0) r = sd_bus_message_open_container(call, 'v', "as");
    if (r >= 0) r = sd_bus_message_open_container(call, 'a', "s");
    for (const auto& format : offer_)
        if (r >= 0) r = sd_bus_message_append(call, "s", format.first.c_str());
    for (int i = 0; i < 4 && r >= 0; ++i) r = sd_bus_message_close_container(call);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    weOwn_ = false;
    if (r >= 0) r = sd_bus_call(bus_, call, kCallTimeoutUs, &error, nullptr);
    if (r < 0) why = "the portal did not take the clipboard: " + ErrorText(error, r);
    sd_bus_error_free(&error);
    sd_bus_message_unref(call);
    served_ = 0;
    if (r < 0) return false;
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
        if (sd_bus_process(bus_, nullptr) < 0) return;
        if (sd_bus_wait(bus_, UINT64_MAX) < 0) return;
    }
}

int PortalSession::BusFd() const { return bus_ != nullptr ? sd_bus_get_fd(bus_) : -1; }

}  // namespace selection

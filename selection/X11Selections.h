// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// X11 selections (PRIMARY, CLIPBOARD) from both sides, over one Xlib
// connection: reading what another client owns, every target byte for byte
// (INCR transfers included), and owning a selection to offer data, serving
// requests (INCR for large data) while waiting for anything else. Nothing
// here sleeps: every wait is for an event, with a deadline.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace selection::x11 {

// One target's data as the owner gave it: its property type, its unit
// (8, 16 or 32 bits) and its bytes as Xlib holds them (format-32 items as
// longs), so that it can be offered again exactly as received.
struct TargetData {
    Atom target = None;
    Atom type = None;
    int format = 8;
    std::string bytes;
};

// Everything a selection offered; `owned` false when it had no owner.
struct SelectionContents {
    bool owned = false;
    std::vector<TargetData> targets;
};

// The bits of a resource id (a window's, say) that number it within its
// client; the bits above tell the client, the same for all its windows.
unsigned long ResourceIdMask(Display* display);

class Selections {
public:
    // Uses `display` (not owned) and creates an unmapped window of its own.
    explicit Selections(Display* display);
    ~Selections();
    Selections(const Selections&) = delete;
    Selections& operator=(const Selections&) = delete;

    // The atom of `name`, asked of the server once.
    Atom Intern(const char* name) const;
    Window window() const { return window_; }

    // The server's current time, from a property change on our window
    // (selections want a real timestamp, not CurrentTime).
    bool ServerTime(Time& time, std::string& why);

    // A time after which no wait lasts, whatever its own timeout: the run's
    // deadline for what it asks of other programs. A wait cut short by it
    // fails as a timeout does, and the reason says so.
    void SetDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
    void ClearDeadline() { deadline_ = std::chrono::steady_clock::time_point::max(); }
    bool PastDeadline() const { return std::chrono::steady_clock::now() >= deadline_; }

    enum class ReadResult {
        Ok,
        Refused,  // the owner has no such data (or no longer owns the selection)
        Failed,   // no answer in time, a broken INCR transfer, or more than
                  // kMaxTargetBytes: `why` says
    };
    // Asks the owner of `selection` for `target`. Data larger than
    // kMaxTargetBytes is not copied: the transfer stops there and fails, so
    // that a huge clipboard costs neither the memory nor the time.
    static constexpr std::size_t kMaxTargetBytes = std::size_t{64} << 20;
    // And no more than this of all targets together, however many there are.
    static constexpr std::size_t kMaxSelectionBytes = std::size_t{128} << 20;
    ReadResult Read(Atom selection, Atom target, TargetData& data, std::string& why);
    // The text of `selection` as UTF-8 (UTF8_STRING, else STRING from
    // Latin-1); empty when it has no owner or the owner gives no text.
    bool ReadText(Atom selection, std::string& text, std::string& why);
    // Every target the owner of `selection` offers, read one by one. Targets
    // that are about the selection rather than data (TARGETS, TIMESTAMP,
    // MULTIPLE, SAVE_TARGETS, DELETE...) are left out; a target the owner
    // lists but then refuses is left out too (it could not be given back).
    bool ReadAll(Atom selection, SelectionContents& contents, std::string& why);

    // Owns `selection` and offers `contents` until another client takes it.
    // The contents are kept once, however many requestors are served at
    // the same time: pass them with std::move to keep them only here.
    bool Own(Atom selection, SelectionContents contents, std::string& why);
    // The same with contents already shared, to offer them again; as of
    // server time `at` when given, which fails when another client took
    // the selection after that time.
    bool Own(Atom selection, std::shared_ptr<const SelectionContents> contents, std::string& why,
             Time at = CurrentTime);
    // While set, the data of `selection` (not its TARGETS) goes only to
    // windows of the client that owns `window`, and others are refused: a
    // clipboard manager that copies every new clipboard and then offers the
    // copy itself would otherwise answer the paste meant for that window,
    // out of our sight. None serves everybody again.
    void ServeOnlyClientOf(Atom selection, Window window);
    // Gives up `selection` if we own it.
    void Disown(Atom selection);
    bool Owns(Atom selection) const { return offers_.count(selection) != 0; }
    // The window that owns `selection` now (None when nobody does).
    Window Owner(Atom selection) const { return XGetSelectionOwner(display_, selection); }
    // The windows whose requests for data (not TARGETS or TIMESTAMP) of
    // `selection` were answered since it was owned, in order.
    std::vector<Window> ServedTo(Atom selection) const;
    // The properties those answers were put in, in the same order: their
    // names tell how the requestor reads (GTK 4 names one per transfer).
    std::vector<Atom> ServedInto(Atom selection) const;
    // The windows whose requests for data of `selection` were refused since
    // it was owned: it had no such data, or served only another client.
    std::vector<Window> RefusedTo(Atom selection) const;
    // Whether a large answer is still being sent in pieces.
    bool Transferring() const { return !transfers_.empty(); }
    // Gives up the transfers whose requestor has asked for no piece for
    // `idle`: it went away, or will never finish.
    void DropStalledTransfers(std::chrono::milliseconds idle);

    // Handles events until `done` returns true for one (checked after each
    // is handled) or `timeout` passes; answers selection requests meanwhile.
    // False on timeout.
    bool WaitFor(const std::function<bool(const XEvent&)>& done, std::chrono::milliseconds timeout);
    // Handles the events already queued without waiting.
    void HandlePending();

private:
    struct Offer {
        std::shared_ptr<const SelectionContents> contents;
        Time since = CurrentTime;
        std::vector<Window> servedTo;
        std::vector<Atom> servedInto;  // the properties it was put in
        std::vector<Window> refusedTo;
        Window onlyClientOf = None;
    };
    // A large answer sent in pieces: the requestor deletes the property,
    // we put the next piece, a zero-length piece ends it.
    struct Transfer {
        Window requestor = None;
        Atom property = None;
        // Shared with the offer (which may be gone by the end), not copied.
        std::shared_ptr<const SelectionContents> contents;
        const TargetData* data = nullptr;  // in *contents
        std::size_t offset = 0;
        std::chrono::steady_clock::time_point lastPiece;
    };

    void Handle(const XEvent& event);
    void Answer(const XSelectionRequestEvent& request);
    void ContinueTransfer(const XPropertyEvent& event);
    std::size_t MaxChunkBytes() const;

    Display* display_;
    Window window_;
    Atom property_;  // where answers to our requests land
    mutable std::map<std::string, Atom> atoms_;
    std::map<Atom, Offer> offers_;
    std::vector<Transfer> transfers_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

}  // namespace selection::x11

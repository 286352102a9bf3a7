// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The clipboard and the primary selection of a wlroots compositor (sway and
// others), through its data-control protocol (zwlr_data_control_manager_v1)
// over a Wayland connection of our own, with no window.
//
// The compositor tells every data-control client what each selection offers
// (a list of formats, by MIME type) whenever it changes; the bytes of a
// format come from the owner over a pipe, on request. A selection we set is
// served by this object: the compositor forwards each request for it as an
// event, and the bytes are written here, without blocking, while any wait
// of this object runs. It lives as long as this connection does, so the
// clipboard given back at the end of a run is served by a detached process
// that takes the connection over (KeepInBackground).
//
// Every wait takes a deadline and dispatches the connection until then, so
// that the offers we serve are answered while we wait for anything else.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_source_v1;
struct zwlr_data_control_offer_v1;

namespace selection {

// A clipboard's contents: each format's MIME type and its bytes, in the
// order the owner offered them.
using ClipboardFormats = std::vector<std::pair<std::string, std::string>>;

class DataControl {
public:
    using Clock = std::chrono::steady_clock;

    enum class Which { Clipboard, Primary };

    DataControl();
    DataControl(const DataControl&) = delete;
    DataControl& operator=(const DataControl&) = delete;
    ~DataControl();

    // Connects, and learns what both selections offer now. False with the
    // reason when there is no compositor or no data-control protocol.
    bool Open(std::string& why);

    // Whether the compositor tells us about the primary selection (version
    // 2 of the protocol, and a compositor that has one).
    bool HasPrimary() const { return primaryKnown_; }

    // The formats WHICH offers now; empty when it is empty.
    const std::vector<std::string>& Types(Which which) const { return Of(which).types; }
    // Counts the changes of WHICH seen so far: a wait for a change compares it.
    std::uint64_t Changes(Which which) const { return Of(which).changes; }

    // Dispatches the connection until PREDICATE holds or DEADLINE passes.
    // Whether it holds; when not, Broken() tells a failed connection from
    // the deadline.
    template <class Predicate>
    bool WaitUntil(Predicate predicate, Clock::time_point deadline) {
        while (!predicate()) {
            if (!DispatchOnce(deadline) || Clock::now() >= deadline) return predicate();
        }
        return true;
    }
    // Time spent waiting in this object so far: for others (a wait that
    // ended with something from the compositor, a window, a clipboard
    // owner or reader) and our own (a wait that ran to its deadline).
    struct WaitTimes {
        Clock::duration others{};
        Clock::duration own{};
    };
    const WaitTimes& Waited() const { return waited_; }

    // Whether the connection failed; then every wait ends at once.
    bool Broken() const { return broken_; }
    static constexpr const char* kBrokenText = "the Wayland compositor closed the connection";

    // Reads format TYPE of what WHICH offers now into OUT, at most LIMIT
    // bytes, before DEADLINE. Failures say why: too large (OUT then empty),
    // the owner too slow or gone, the selection changed meanwhile.
    enum class ReadResult { kOk, kTooLarge, kFailed };
    ReadResult Read(Which which, const std::string& type, std::size_t limit, Clock::time_point deadline,
                    std::string& out, std::string& why);

    // Makes us the owner of WHICH, offering FORMATS (an empty list empties
    // it), and waits until the compositor has it. With ONCE, the offer ends
    // after its first request has been served in full (a paste that must
    // not happen twice).
    bool Offer(Which which, ClipboardFormats formats, bool once, std::string& why);
    // Whether what we offered in WHICH is still the selection there.
    bool Offering(Which which) const;
    // How many requests for our offer in WHICH have been served in full.
    std::size_t Served(Which which) const;

    // Serves our offers from a process of its own, detached, that takes
    // this connection over and ends once nothing of ours is offered any
    // more (another program took the clipboard) and no transfer is left.
    // This object does nothing more afterwards.
    bool KeepInBackground(std::string& why);

private:
    struct Offered;  // what a source of ours holds
    struct Transfer;  // bytes on their way to a reader

    // A selection as the compositor last told us.
    struct Seen {
        zwlr_data_control_offer_v1* offer = nullptr;
        std::vector<std::string> types;
        std::uint64_t changes = 0;
    };
    const Seen& Of(Which which) const { return which == Which::Clipboard ? clipboard_ : primary_; }

    // Waits for the connection (and our transfers, and EXTRA_FD to be
    // readable) until DEADLINE and handles what came; false when the
    // connection failed.
    bool DispatchOnce(Clock::time_point deadline, int extraFd = -1, bool* extraReady = nullptr);
    void ServeTransfers(const std::vector<int>& writable);
    void DropSource(Offered* source);
    void Abandon();

    // Protocol events.
    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void OnDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void OnSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void OnPrimarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void OnFinished(void* data, zwlr_data_control_device_v1*);
    static void OnOfferType(void* data, zwlr_data_control_offer_v1* offer, const char* type);
    static void OnSend(void* data, zwlr_data_control_source_v1* source, const char* type, std::int32_t fd);
    static void OnCancelled(void* data, zwlr_data_control_source_v1* source);
    void Replace(Seen& seen, zwlr_data_control_offer_v1* offer);

    wl_display* display_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_data_control_manager_v1* manager_ = nullptr;
    std::uint32_t managerVersion_ = 0;
    zwlr_data_control_device_v1* device_ = nullptr;
    bool finished_ = false;
    bool broken_ = false;
    WaitTimes waited_;
    bool primaryKnown_ = false;
    // Offers introduced but not yet named as a selection, with their types.
    std::vector<std::pair<zwlr_data_control_offer_v1*, std::vector<std::string>>> introduced_;
    Seen clipboard_;
    Seen primary_;
    std::vector<std::unique_ptr<Offered>> sources_;
    std::vector<std::unique_ptr<Transfer>> transfers_;
};

}  // namespace selection

// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "DataControl.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/Posix.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace selection {

using namespace std::chrono_literals;

// What a source of ours offers, and how its requests went.
struct DataControl::Offered {
    zwlr_data_control_source_v1* source = nullptr;  // null once cancelled
    Which which = Which::Clipboard;
    // Shared with the transfers started from this source, so that serving a request copies no
    // bytes.
    std::shared_ptr<const ClipboardFormats> formats;
    // Makes OnSend refuse a further request as soon as one has been taken.
    bool once = false;
    std::size_t started = 0;  // requests taken
    std::size_t served = 0;   // requests written in full
};

// Bytes of a format on their way to a reader, written as the pipe takes
// them.
struct DataControl::Transfer {
    // Owned by the transfer: whatever removes a transfer from the list closes this first, and the
    // reader then sees the end of the data.
    int fd = -1;
    std::shared_ptr<const ClipboardFormats> formats;  // kept alive while it is written
    // Points into `formats` above, so the two are set together.
    const std::string* bytes = nullptr;
    std::size_t written = 0;
    // Stays valid while the transfer runs: an Offered is held by pointer and leaves sources_ only
    // in Abandon, after the transfers are gone. Cancelling merely nulls its `source`.
    Offered* from = nullptr;
    // Set when the request is taken, then moved on only by a write that takes bytes.
    // KeepInBackground tells a stalled reader by it.
    Clock::time_point lastProgress;
};

namespace {

// A reader that takes nothing for this long is given up on by the process
// that keeps the clipboard, so that it does not stay for ever.
constexpr auto kStalledTransfer = 10s;

// The timeout for poll. It is rounded up, so that the last fraction of a millisecond does not
// become a zero timeout and a busy loop: 1.2 ms left gives 2, a deadline 5 ms past gives 0, and 90
// s gives 60'000. The cap of a minute does not shorten a wait, since WaitUntil and Read call
// DispatchOnce again until the deadline.
int MillisecondsUntil(DataControl::Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - DataControl::Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

// Defined here because Offered and Transfer are complete types only in this file, and the vectors
// of unique_ptr need them.
DataControl::DataControl() = default;

// Does nothing when Open never connected or Abandon has run, as display_ is null then. After an
// Open that failed halfway the other members may still be null, hence the test before each
// destroy.
DataControl::~DataControl() {
    if (display_ == nullptr) return;
    for (const auto& t : transfers_) close(t->fd);
    for (const auto& s : sources_)
        if (s->source != nullptr) zwlr_data_control_source_v1_destroy(s->source);
    for (auto& [offer, types] : introduced_) zwlr_data_control_offer_v1_destroy(offer);
    if (clipboard_.offer != nullptr) zwlr_data_control_offer_v1_destroy(clipboard_.offer);
    if (primary_.offer != nullptr) zwlr_data_control_offer_v1_destroy(primary_.offer);
    if (device_ != nullptr) zwlr_data_control_device_v1_destroy(device_);
    if (manager_ != nullptr) zwlr_data_control_manager_v1_destroy(manager_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    // The destroy calls above only queue their requests; this sends them before the socket closes.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

void DataControl::OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                           std::uint32_t version) {
    auto* self = static_cast<DataControl*>(data);
    // The first seat and the first manager announced are taken; later ones are ignored.
    if (self->seat_ == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
        // Version 1 is enough, since the seat is only passed on to get the data device.
        self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (self->manager_ == nullptr &&
               std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        // Version 2 adds the primary selection; version 1 is enough for the clipboard.
        self->managerVersion_ = std::min<std::uint32_t>(version, 2);
        self->manager_ = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, self->managerVersion_));
    }
}

// Two round trips: the first runs OnGlobal for what the compositor announces, the second brings
// the current selections to the new device. On failure, what was created so far is left to the
// destructor.
bool DataControl::Open(std::string& why) {
    // A reader that closes its end before we have written all is not worth
    // dying for: the write fails with EPIPE instead.
    signal(SIGPIPE, SIG_IGN);
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) {
        why = "cannot connect to the Wayland compositor that WAYLAND_DISPLAY names";
        return false;
    }
    wl_registry* registry = wl_display_get_registry(display_);
    // Static, because libwayland keeps the pointer to a listener and does not copy it.
    static const wl_registry_listener registryListener = {OnGlobal, [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry, &registryListener, this);
    const int round = wl_display_roundtrip(display_);
    // The seat and the manager bound in OnGlobal are objects of their own and outlive the
    // registry.
    wl_registry_destroy(registry);
    if (round < 0) {
        why = "the Wayland compositor closed the connection";
        return false;
    }
    if (manager_ == nullptr || seat_ == nullptr) {
        why = "the compositor lets no program reach the clipboard (data-control protocol)";
        return false;
    }
    device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
    static const zwlr_data_control_device_v1_listener deviceListener = {OnDataOffer, OnSelection, OnFinished,
                                                                        OnPrimarySelection};
    zwlr_data_control_device_v1_add_listener(device_, &deviceListener, this);
    primaryKnown_ = managerVersion_ >= 2;
    // The compositor names both selections as soon as the device exists.
    if (wl_display_roundtrip(display_) < 0 || finished_) {
        why = "the compositor refused to show the clipboard (data-control protocol)";
        return false;
    }
    return true;
}

// First of three steps: an offer is introduced here, OnOfferType then collects its types one event
// at a time, and a selection event finally names it, when Replace takes it over. The listener has
// to be set now, before the type events are dispatched.
void DataControl::OnDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    auto* self = static_cast<DataControl*>(data);
    static const zwlr_data_control_offer_v1_listener offerListener = {OnOfferType};
    zwlr_data_control_offer_v1_add_listener(offer, &offerListener, self);
    self->introduced_.emplace_back(offer, std::vector<std::string>{});
}

void DataControl::OnOfferType(void* data, zwlr_data_control_offer_v1* offer, const char* type) {
    auto* self = static_cast<DataControl*>(data);
    for (auto& [introduced, types] : self->introduced_)
        if (introduced == offer) types.emplace_back(type);
}

// Makes `offer` the current one of a selection and takes over the types gathered in introduced_. A
// null offer means an empty selection: nothing is found there, so the types stay empty.
void DataControl::Replace(Seen& seen, zwlr_data_control_offer_v1* offer) {
    if (seen.offer != nullptr && seen.offer != offer) zwlr_data_control_offer_v1_destroy(seen.offer);
    seen.offer = offer;
    seen.types.clear();
    const auto it = std::find_if(introduced_.begin(), introduced_.end(),
                                 [&](const auto& entry) { return entry.first == offer; });
    if (it != introduced_.end()) {
        seen.types = std::move(it->second);
        introduced_.erase(it);
    }
    // Counted for an emptied selection too, so that a wait sees that change as well.
    ++seen.changes;
}

void DataControl::OnSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    auto* self = static_cast<DataControl*>(data);
    self->Replace(self->clipboard_, offer);
}

void DataControl::OnPrimarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    auto* self = static_cast<DataControl*>(data);
    self->Replace(self->primary_, offer);
}

void DataControl::OnFinished(void* data, zwlr_data_control_device_v1*) {
    static_cast<DataControl*>(data)->finished_ = true;
}

// Only queues the transfer; ServeTransfers writes the bytes. The descriptor is ours from here on,
// and closing it unwritten gives the reader an end of file with no bytes.
void DataControl::OnSend(void* data, zwlr_data_control_source_v1* source, const char* type, std::int32_t fd) {
    auto* self = static_cast<DataControl*>(data);
    const auto from = std::find_if(self->sources_.begin(), self->sources_.end(),
                                   [&](const auto& s) { return s->source == source; });
    const std::string* bytes = nullptr;
    // Looks at requests taken, not served: with `once`, a second request that arrives while the
    // first is still being written is refused.
    if (from != self->sources_.end() && !((*from)->once && (*from)->started > 0))
        for (const auto& [offeredType, offeredBytes] : *(*from)->formats)
            if (offeredType == type) bytes = &offeredBytes;
    // Without O_NONBLOCK a slow reader would hold up the write, and with it the whole connection.
    if (bytes == nullptr || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) < 0) {
        close(fd);
        return;
    }
    ++(*from)->started;
    auto transfer = std::make_unique<Transfer>();
    transfer->fd = fd;
    transfer->formats = (*from)->formats;
    transfer->bytes = bytes;
    transfer->from = from->get();
    transfer->lastProgress = Clock::now();
    self->transfers_.push_back(std::move(transfer));
}

// Another owner has replaced this source. The entry stays in the list, so the loop is not
// disturbed, and transfers already begun run to their end.
void DataControl::OnCancelled(void* data, zwlr_data_control_source_v1* source) {
    auto* self = static_cast<DataControl*>(data);
    for (const auto& s : self->sources_)
        if (s->source == source) self->DropSource(s.get());
}

void DataControl::DropSource(Offered* offered) {
    if (offered->source == nullptr) return;
    zwlr_data_control_source_v1_destroy(offered->source);
    offered->source = nullptr;
}

// One turn of the loop: dispatch what is queued, send our requests, sleep in poll, read and
// dispatch what came, then write to the readers that have room. The callbacks above run inside it.
// Once it has failed, broken_ makes later calls fail at once.
bool DataControl::DispatchOnce(Clock::time_point deadline, int extraFd, bool* extraReady) {
    if (broken_) return false;
    const auto fail = [&] {
        broken_ = true;
        return false;
    };
    // Refused while events are still queued, so they are dispatched first; otherwise poll could
    // sleep on events already read. After success, each way out must either read the events or
    // cancel the read.
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) return fail();
    // EAGAIN only means that the socket is full; the rest stays queued for a later flush.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        return fail();
    }
    std::vector<pollfd> fds;
    fds.push_back({wl_display_get_fd(display_), POLLIN, 0});
    if (extraFd >= 0) fds.push_back({extraFd, POLLIN, 0});
    const std::size_t firstTransfer = fds.size();
    for (const auto& t : transfers_) fds.push_back({t->fd, POLLOUT, 0});
    // The wait counts as the others' when poll reports any descriptor, and as our own when it
    // times out or a signal interrupts it.
    const auto started = Clock::now();
    const int n = poll(fds.data(), fds.size(), MillisecondsUntil(deadline));
    (n > 0 ? waited_.others : waited_.own) += Clock::now() - started;
    if (n < 0 && errno != EINTR) {
        wl_display_cancel_read(display_);
        return fail();
    }
    // An error or a hang-up goes to the read as well, which then reports the lost connection.
    if (n > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(display_) < 0) return fail();
    } else {
        wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0) return fail();
    // Any event counts, not just POLLIN: an owner that closes the pipe without writing may give
    // only a hang-up, and Read must see that as the end.
    if (extraReady != nullptr) *extraReady = n > 0 && extraFd >= 0 && fds[1].revents != 0;
    std::vector<int> writable;
    // Transfers that OnSend added during the dispatch just above were not polled, so they wait for
    // the next turn. A reader that has gone shows up here too, and the write to it then fails.
    for (std::size_t i = firstTransfer; i < fds.size(); ++i)
        if (n > 0 && fds[i].revents != 0) writable.push_back(fds[i].fd);
    ServeTransfers(writable);
    return true;
}

void DataControl::ServeTransfers(const std::vector<int>& writable) {
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        Transfer& t = **it;
        bool done = false;
        if (std::find(writable.begin(), writable.end(), t.fd) != writable.end()) {
            // One write for each transfer and turn, so that a large format does not hold up the
            // others. With 100,000 bytes and a pipe that takes 65,536, the first turn writes
            // those, the second the remaining 34,464, and the transfer counts as served.
            const ssize_t n = write(t.fd, t.bytes->data() + t.written, t.bytes->size() - t.written);
            if (n > 0) {
                t.written += static_cast<std::size_t>(n);
                t.lastProgress = Clock::now();
            }
            if (t.written == t.bytes->size()) {
                ++t.from->served;
                done = true;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                done = true;  // the reader went away
            }
        }
        // A format with no bytes needs no room in the pipe, so it is finished even when poll did
        // not report it.
        if (!done && t.bytes->empty()) {
            ++t.from->served;
            done = true;
        }
        if (done) {
            close(t.fd);
            it = transfers_.erase(it);
        } else {
            ++it;
        }
    }
}

DataControl::ReadResult DataControl::Read(Which which, const std::string& type, std::size_t limit,
                                          Clock::time_point deadline, std::string& out, std::string& why) {
    out.clear();
    // Used only until the request is sent: a change of selection during the waits below may
    // destroy the offer, while the pipe goes on by itself.
    zwlr_data_control_offer_v1* offer = Of(which).offer;
    if (offer == nullptr) {
        why = "it is empty";
        return ReadResult::kFailed;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) < 0) {
        why = std::string("pipe: ") + std::strerror(errno);
        return ReadResult::kFailed;
    }
    const posix::UniqueFd readEnd(pipeFds[0]);
    // A larger pipe takes a large format in fewer turns between the owner
    // and us; the default (64 KiB) is kept where the system refuses.
    fcntl(pipeFds[0], F_SETPIPE_SZ, 1 << 20);
    zwlr_data_control_offer_v1_receive(offer, type.c_str(), pipeFds[1]);
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        close(pipeFds[1]);
        why = kBrokenText;
        return ReadResult::kFailed;
    }
    // Our write end must go before the loop, or read would never return 0 and each call would last
    // until its deadline.
    close(pipeFds[1]);  // the owner has its copy now, through the compositor
    char chunk[65536];
    for (;;) {
        bool ready = false;
        // Also serves our own transfers, so reading a selection that we own ourselves works:
        // OnSend and ServeTransfers fill the pipe that is read here.
        if (!DispatchOnce(deadline, readEnd.Get(), &ready)) {
            why = kBrokenText;
            return ReadResult::kFailed;
        }
        if (ready) {
            // Drains the pipe before the next poll: a full 1 MiB takes 16 reads of 65,536 bytes.
            for (;;) {
                const ssize_t n = read(readEnd.Get(), chunk, sizeof chunk);
                if (n == 0) return ReadResult::kOk;
                if (n < 0) {
                    if (errno == EAGAIN || errno == EINTR) break;
                    why = std::string("read: ") + std::strerror(errno);
                    return ReadResult::kFailed;
                }
                // Checked before appending, so `out` never exceeds the limit, though it may reach
                // it exactly. With a limit of 1,048,576 and 1,000,000 bytes held, a chunk of
                // 65,536 would make 1,065,536 and is refused.
                if (out.size() + static_cast<std::size_t>(n) > limit) {
                    out.clear();
                    out.shrink_to_fit();
                    why = "it is larger than " + std::to_string(limit >> 20) + " MiB";
                    return ReadResult::kTooLarge;
                }
                out.append(chunk, static_cast<std::size_t>(n));
            }
        }
        // Tested after the drain, so data that ended in the last turn still counts. Otherwise the
        // part received is dropped.
        if (Clock::now() >= deadline) {
            why = "its owner did not hand it over in time";
            out.clear();
            return ReadResult::kFailed;
        }
    }
}

bool DataControl::Offer(Which which, ClipboardFormats formats, bool once, std::string& why) {
    // The request to set the primary selection exists only from version 2 on; sending it to an
    // older manager would be a protocol error, which ends the connection.
    if (which == Which::Primary && !primaryKnown_) {
        why = "the compositor has no primary selection for us to set";
        return false;
    }
    for (const auto& s : sources_)
        if (s->which == which) DropSource(s.get());
    zwlr_data_control_source_v1* source = nullptr;
    // Kept apart because `formats` is moved away below, while the check at the end still needs the
    // names.
    std::vector<std::string> types;
    for (const auto& format : formats) types.push_back(format.first);
    if (!formats.empty()) {
        source = zwlr_data_control_manager_v1_create_data_source(manager_);
        static const zwlr_data_control_source_v1_listener sourceListener = {OnSend, OnCancelled};
        zwlr_data_control_source_v1_add_listener(source, &sourceListener, this);
        for (const auto& [type, bytes] : formats) zwlr_data_control_source_v1_offer(source, type.c_str());
        auto offered = std::make_unique<Offered>();
        offered->source = source;
        offered->which = which;
        offered->formats = std::make_shared<const ClipboardFormats>(std::move(formats));
        offered->once = once;
        sources_.push_back(std::move(offered));
    } else if (Of(which).offer == nullptr) {
        return true;  // empty already
    }
    // Read before the request and with no dispatch in between, so that the answer cannot be
    // missed.
    const std::uint64_t before = Changes(which);
    if (which == Which::Clipboard) zwlr_data_control_device_v1_set_selection(device_, source);
    else zwlr_data_control_device_v1_set_primary_selection(device_, source);
    // The compositor tells every data-control client of the change, us too;
    // a source of ours dropped above may be reported empty first.
    const auto taken = [&] {
        return Changes(which) != before && (types.empty() ? Of(which).offer == nullptr : Of(which).types == types);
    };
    // Suppose the count was 4 and an old source of ours was dropped: change 5 may report an empty
    // selection, which does not match, and change 6 brings our types, which ends the wait.
    if (!WaitUntil(taken, Clock::now() + 1s)) {
        why = broken_ ? kBrokenText : "the compositor did not take the new selection";
        return false;
    }
    return true;
}

// Searched from the newest, since sources replaced earlier stay in the list with a null `source`.
bool DataControl::Offering(Which which) const {
    for (auto it = sources_.rbegin(); it != sources_.rend(); ++it)
        if ((*it)->which == which) return (*it)->source != nullptr;
    return false;
}

// The count outlives the source, so it can still be asked after another program took the
// selection.
std::size_t DataControl::Served(Which which) const {
    for (auto it = sources_.rbegin(); it != sources_.rend(); ++it)
        if ((*it)->which == which) return (*it)->served;
    return 0;
}

void DataControl::Abandon() {
    // Destroyed here only: the requests that would destroy them are the
    // keeper's to send, or never.
    for (const auto& t : transfers_) close(t->fd);
    // Before sources_, as each transfer points to an Offered there.
    transfers_.clear();
    for (const auto& s : sources_)
        if (s->source != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(s->source));
    sources_.clear();
    for (auto& [offer, types] : introduced_) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(offer));
    introduced_.clear();
    for (Seen* seen : {&clipboard_, &primary_})
        if (seen->offer != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(seen->offer));
    clipboard_ = {};
    primary_ = {};
    // These three are not tested for null: Open must have succeeded.
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(device_));
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(seat_));
    device_ = nullptr;
    manager_ = nullptr;
    seat_ = nullptr;
    // Closes only our copy of the socket: the keeper's stays open.
    wl_display_disconnect(display_);
    display_ = nullptr;
}

bool DataControl::KeepInBackground(std::string& why) {
    // Nothing may be left unsent at the fork, since both processes would hold a copy of it. So
    // EAGAIN is a failure here, unlike in DispatchOnce.
    if (wl_display_flush(display_) < 0) {
        why = kBrokenText;
        return false;
    }
    const posix::Detached started = posix::DetachChild();
    if (started == posix::Detached::kFailed) {
        why = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (started == posix::Detached::kChild) {
        // Only this connection and the transfers under way are the
        // keeper's: the other connections of the run (its keyboard) end
        // with the run.
        const int keep = wl_display_get_fd(display_);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keep && std::none_of(transfers_.begin(), transfers_.end(),
                                           [&](const std::unique_ptr<Transfer>& t) { return t->fd == fd; }))
                close(fd);
        const auto ours = [&] {
            return std::any_of(sources_.begin(), sources_.end(), [](const auto& s) { return s->source != nullptr; });
        };
        // OnCancelled, run by DispatchOnce, nulls the sources one by one; the process ends when
        // none is left and the last transfer is done, or when the connection fails.
        while (ours() || !transfers_.empty()) {
            if (!DispatchOnce(Clock::now() + kStalledTransfer)) break;
            // With 10 s allowed, a reader that last took bytes at second 5 is dropped in the first
            // turn at or after second 15.
            const auto stalled = Clock::now() - kStalledTransfer;
            std::erase_if(transfers_, [&](const std::unique_ptr<Transfer>& t) {
                if (t->lastProgress > stalled) return false;
                close(t->fd);
                return true;
            });
        }
        // Skips destructors and exit handlers, which the child inherited from the run.
        _exit(0);
    }
    // In the parent: lets go of the connection without a word to the compositor, so that the
    // child's objects stay alive there.
    Abandon();
    return true;
}

}  // namespace selection

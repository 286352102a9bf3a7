// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "X11Selections.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "ClipboardTypes.h"
#include "X11Handles.h"

namespace selection::x11 {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long an owner may take to answer one request, or to send the next
// piece of a large answer: generous, for a loaded machine.
constexpr milliseconds kAnswerTimeout{2000};
// How long the rest of a transfer that is not kept (too large, or cut by
// the run's deadline) is taken and dropped, and how long each piece of it
// may take: an owner still sending at a good pace is let finish, one that
// drips is left at once.
constexpr milliseconds kDrainTime{10000};
constexpr milliseconds kDrainPiece{500};

// Bytes of one item of a property of `format` as Xlib holds it.
std::size_t UnitBytes(int format) {
    return format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
}

std::string Latin1ToUtf8(const std::string& latin1) {
    std::string out;
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

Selections::Selections(Display* display) : display_(display) {
    const Window root = DefaultRootWindow(display_);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display_, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                            CWEventMask, &attributes);
    // Every name used here and by the backend, in one round trip.
    std::array<const char*, 20> names = {
        "TAVRIMO_SELECTION", "TAVRIMO_TIMESTAMP", "CLIPBOARD", "UTF8_STRING", "TEXT",
        "text/plain;charset=utf-8", "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS",
        "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY", "INCR", "CLIPBOARD_MANAGER",
        "ATOM_PAIR", "COMPOUND_TEXT", "text/plain", "STRING", "PRIMARY"};
    std::array<Atom, names.size()> atoms{};
    if (XInternAtoms(display_, const_cast<char**>(names.data()), static_cast<int>(names.size()), False,
                     atoms.data()) != 0) {
        for (std::size_t i = 0; i < names.size(); ++i) atoms_.emplace(names[i], atoms[i]);
    }
    property_ = Intern("TAVRIMO_SELECTION");
}

Selections::~Selections() {
    if (window_ == None) return;
    XDestroyWindow(display_, window_);
    XFlush(display_);
}

Atom Selections::Intern(const char* name) const {
    const auto known = atoms_.find(name);
    if (known != atoms_.end()) return known->second;
    const Atom atom = XInternAtom(display_, name, False);
    atoms_.emplace(name, atom);
    return atom;
}

bool Selections::ServerTime(Time& time, std::string& why) {
    const Atom stamp = Intern("TAVRIMO_TIMESTAMP");
    XChangeProperty(display_, window_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    bool found = false;
    WaitFor(
        [&](const XEvent& e) {
            if (e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == stamp) {
                time = e.xproperty.time;
                found = true;
            }
            return found;
        },
        kAnswerTimeout);
    if (!found) why = "the X server did not report a property change";
    return found;
}

Selections::ReadResult Selections::Read(Atom selection, Atom target, TargetData& data, std::string& why) {
    // CurrentTime: whatever owns the selection now, as every owner accepts.
    XDeleteProperty(display_, window_, property_);
    XConvertSelection(display_, selection, target, property_, window_, CurrentTime);
    bool answered = false;
    Atom answer = None;
    WaitFor(
        [&](const XEvent& e) {
            if (e.type == SelectionNotify && e.xselection.requestor == window_ &&
                e.xselection.selection == selection && e.xselection.target == target) {
                answered = true;
                answer = e.xselection.property;
            }
            return answered;
        },
        kAnswerTimeout);
    const XPtr<char> name(XGetAtomName(display_, target));
    const std::string targetName = name != nullptr ? name.get() : "?";
    if (!answered) {
        why = PastDeadline() ? "the owner of the selection did not give its " + targetName +
                                   " within the time a run may take (1.5 s); nothing was changed"
                             : "the owner of the selection did not answer within 2 s (" + targetName + ")";
        return ReadResult::Failed;
    }
    if (answer == None) {
        why = "the owner of the selection refused " + targetName;
        return ReadResult::Refused;
    }

    // Reads the whole property, deleting it (which, in an INCR transfer,
    // asks for the next piece).
    const auto take = [&](Atom& type, int& format, std::string& bytes) {
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display_, window_, property_, 0, 0x1FFFFFFF, True, AnyPropertyType, &type,
                               &format, &items, &after, &value) != Success)
            return false;
        const XPtr<unsigned char> freed(value);
        if (value != nullptr) {
            bytes.assign(reinterpret_cast<const char*>(value), items * UnitBytes(format));
        } else {
            bytes.clear();
        }
        return true;
    };

    data = TargetData{target, None, 8, {}};
    if (!take(data.type, data.format, data.bytes)) {
        why = "cannot read the answer for " + targetName;
        return ReadResult::Failed;
    }
    const auto tooLarge = [&] {
        why = "its " + targetName + " is larger than " + std::to_string(kMaxTargetBytes >> 20) +
              " MiB, more than this program copies; nothing was changed";
        return ReadResult::Failed;
    };
    if (data.type != Intern("INCR")) return data.bytes.size() > kMaxTargetBytes ? tooLarge() : ReadResult::Ok;

    // INCR: the owner now puts the data piece by piece, each as a new value
    // of the property; an empty piece ends it.
    data.bytes.clear();
    data.type = None;
    // Past the limit, or past the run's deadline, the pieces are still
    // taken, but not kept: an owner that serves one transfer at a time
    // (xclip) would otherwise wait for us for ever and serve nobody else,
    // the user's next paste included. For at most kDrainTime, after which
    // the owner is left to give up on its own.
    bool kept = true;
    Clock::time_point drainEnd;
    const auto drain = [&] {
        kept = false;
        ClearDeadline();  // the drain has its own bound
        data.bytes = std::string();  // the memory goes now, not at the end of the transfer
        drainEnd = Clock::now() + kDrainTime;
    };
    for (;;) {
        bool piece = false;
        WaitFor(
            [&](const XEvent& e) {
                piece = e.type == PropertyNotify && e.xproperty.window == window_ &&
                        e.xproperty.atom == property_ && e.xproperty.state == PropertyNewValue;
                return piece;
            },
            kept ? kAnswerTimeout : kDrainPiece);
        if (!piece && kept && PastDeadline()) {
            why = "the owner of the selection was still sending its " + targetName + " (" +
                  std::to_string(data.bytes.size()) +
                  " bytes so far) when the time a run may take (1.5 s) ran out; nothing was changed";
            drain();
            continue;
        }
        if (!piece && !kept) return ReadResult::Failed;
        if (!piece) {
            why = "the owner of the selection stopped sending " + targetName + " part way, after " +
                  std::to_string(data.bytes.size()) + " bytes";
            return ReadResult::Failed;
        }
        Atom type = None;
        int format = 8;
        std::string bytes;
        if (!take(type, format, bytes)) {
            why = "cannot read a piece of " + targetName;
            return ReadResult::Failed;
        }
        if (!kept) {
            if (bytes.empty() || Clock::now() >= drainEnd) return ReadResult::Failed;
            continue;
        }
        if (bytes.empty()) return ReadResult::Ok;
        data.type = type;
        data.format = format;
        if (bytes.size() > kMaxTargetBytes - data.bytes.size()) {
            tooLarge();
            drain();
            continue;
        }
        data.bytes += bytes;
    }
}

bool Selections::ReadText(Atom selection, std::string& text, std::string& why) {
    text.clear();
    if (XGetSelectionOwner(display_, selection) == None) return true;
    TargetData data;
    switch (Read(selection, Intern("UTF8_STRING"), data, why)) {
        case ReadResult::Ok: text = std::move(data.bytes); return true;
        case ReadResult::Failed: return false;
        case ReadResult::Refused: break;
    }
    switch (Read(selection, XA_STRING, data, why)) {
        case ReadResult::Ok: text = Latin1ToUtf8(data.bytes); return true;
        case ReadResult::Failed: return false;
        case ReadResult::Refused: return true;
    }
    return true;
}

bool Selections::ReadAll(Atom selection, SelectionContents& contents, std::string& why) {
    contents = {};
    if (XGetSelectionOwner(display_, selection) == None) return true;
    contents.owned = true;

    std::vector<Atom> targets;
    TargetData list;
    const ReadResult listed = Read(selection, Intern("TARGETS"), list, why);
    if (listed == ReadResult::Failed) return false;
    if (listed == ReadResult::Ok && list.format == 32) {
        const auto* atoms = reinterpret_cast<const long*>(list.bytes.data());
        for (std::size_t i = 0; i < list.bytes.size() / sizeof(long); ++i)
            targets.push_back(static_cast<Atom>(atoms[i]));
    } else {
        // An owner that cannot list its targets: keep its text at least.
        targets = {Intern("UTF8_STRING"), XA_STRING};
    }

    std::size_t total = 0;
    std::vector<Atom> aboutTheSelection = {None};
    for (const char* name : kMetaTargets) aboutTheSelection.push_back(Intern(name));
    for (const Atom target : targets) {
        if (std::find(aboutTheSelection.begin(), aboutTheSelection.end(), target) != aboutTheSelection.end())
            continue;
        if (std::any_of(contents.targets.begin(), contents.targets.end(),
                        [&](const TargetData& d) { return d.target == target; }))
            continue;
        TargetData data;
        const ReadResult read = Read(selection, target, data, why);
        if (read == ReadResult::Failed) return false;
        if (read == ReadResult::Ok) {
            total += data.bytes.size();
            if (total > kMaxSelectionBytes) {
                contents = {};  // the memory goes now
                why = "its formats together hold more than " + std::to_string(kMaxSelectionBytes >> 20) +
                      " MiB, more than this program copies; nothing was changed";
                return false;
            }
            contents.targets.push_back(std::move(data));
        }
        if (XGetSelectionOwner(display_, selection) == None) {
            why = "the clipboard was emptied while it was being read";
            return false;
        }
    }
    return true;
}

bool Selections::Own(Atom selection, SelectionContents contents, std::string& why) {
    return Own(selection, std::make_shared<const SelectionContents>(std::move(contents)), why);
}

bool Selections::Own(Atom selection, std::shared_ptr<const SelectionContents> contents, std::string& why,
                     Time at) {
    Time now = at;
    if (now == CurrentTime && !ServerTime(now, why)) return false;
    XSetSelectionOwner(display_, selection, window_, now);
    if (XGetSelectionOwner(display_, selection) != window_) {
        why = "the X server did not give us the selection";
        return false;
    }
    offers_[selection] = Offer{std::move(contents), now, {}, {}, {}};
    return true;
}

void Selections::ServeOnlyClientOf(Atom selection, Window window) {
    const auto offer = offers_.find(selection);
    if (offer != offers_.end()) offer->second.onlyClientOf = window;
}

void Selections::Disown(Atom selection) {
    const auto offer = offers_.find(selection);
    if (offer == offers_.end()) return;
    if (XGetSelectionOwner(display_, selection) == window_)
        XSetSelectionOwner(display_, selection, None, offer->second.since);
    offers_.erase(offer);
    XFlush(display_);
}

std::vector<Window> Selections::ServedTo(Atom selection) const {
    const auto offer = offers_.find(selection);
    return offer == offers_.end() ? std::vector<Window>{} : offer->second.servedTo;
}

std::vector<Atom> Selections::ServedInto(Atom selection) const {
    const auto offer = offers_.find(selection);
    return offer == offers_.end() ? std::vector<Atom>{} : offer->second.servedInto;
}

std::vector<Window> Selections::RefusedTo(Atom selection) const {
    const auto offer = offers_.find(selection);
    return offer == offers_.end() ? std::vector<Window>{} : offer->second.refusedTo;
}

std::size_t Selections::MaxChunkBytes() const {
    long units = XExtendedMaxRequestSize(display_);
    if (units == 0) units = XMaxRequestSize(display_);
    // Room for the request's own header; never more than 256 KiB a piece,
    // as some clients expect.
    const auto bytes = static_cast<std::size_t>(units) * 4 - 1024;
    return std::min<std::size_t>(bytes, 256 * 1024);
}

void Selections::Answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Obsolete clients give no property: the target's name serves.
    const Atom property = request.property == None ? request.target : request.property;

    const auto offer = offers_.find(request.selection);
    if (offer != offers_.end() && request.owner == window_ &&
        (request.time == CurrentTime || request.time >= offer->second.since)) {
        const SelectionContents& contents = *offer->second.contents;
        if (request.target == Intern("TARGETS")) {
            std::vector<long> atoms = {static_cast<long>(Intern("TARGETS")), static_cast<long>(Intern("TIMESTAMP"))};
            for (const TargetData& d : contents.targets) atoms.push_back(static_cast<long>(d.target));
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
            reply.property = property;
        } else if (request.target == Intern("TIMESTAMP")) {
            const long since = static_cast<long>(offer->second.since);
            XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&since), 1);
            reply.property = property;
        } else {
            const auto data = std::find_if(contents.targets.begin(), contents.targets.end(),
                                           [&](const TargetData& d) { return d.target == request.target; });
            const unsigned long mask = ResourceIdMask(display_);
            const Window only = offer->second.onlyClientOf;
            if (data != contents.targets.end() && (only == None || (only & ~mask) == (request.requestor & ~mask))) {
                const std::size_t unit = UnitBytes(data->format);
                if (data->bytes.size() <= MaxChunkBytes()) {
                    XChangeProperty(display_, request.requestor, property, data->type, data->format,
                                    PropModeReplace, reinterpret_cast<const unsigned char*>(data->bytes.data()),
                                    static_cast<int>(data->bytes.size() / unit));
                } else {
                    // Too large for one request: announce the size and send
                    // it as the requestor deletes each piece.
                    // Structure too: a requestor that goes away mid-way
                    // ends its transfer.
                    XSelectInput(display_, request.requestor, PropertyChangeMask | StructureNotifyMask);
                    const long size = static_cast<long>(data->bytes.size() / unit * static_cast<std::size_t>(data->format / 8));
                    XChangeProperty(display_, request.requestor, property, Intern("INCR"), 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&size), 1);
                    // Window ids come back with new clients: a transfer
                    // left on the same window and property is dead.
                    std::erase_if(transfers_, [&](const Transfer& t) {
                        return t.requestor == request.requestor && t.property == property;
                    });
                    transfers_.push_back(
                        Transfer{request.requestor, property, offer->second.contents, &*data, 0, Clock::now()});
                }
                reply.property = property;
                offer->second.servedTo.push_back(request.requestor);
                offer->second.servedInto.push_back(property);
            } else {
                offer->second.refusedTo.push_back(request.requestor);
            }
        }
    }
    XEvent event{};
    event.xselection = reply;
    XSendEvent(display_, request.requestor, False, NoEventMask, &event);
    XFlush(display_);
}

void Selections::ContinueTransfer(const XPropertyEvent& event) {
    if (event.state != PropertyDelete) return;
    const auto transfer = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
        return t.requestor == event.window && t.property == event.atom;
    });
    if (transfer == transfers_.end()) return;
    const TargetData& data = *transfer->data;
    const std::size_t unit = UnitBytes(data.format);
    const std::size_t chunk = MaxChunkBytes() / unit * unit;
    const std::size_t size = std::min(chunk, data.bytes.size() - transfer->offset);
    XChangeProperty(display_, transfer->requestor, transfer->property, data.type, data.format, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.bytes.data() + transfer->offset),
                    static_cast<int>(size / unit));
    XFlush(display_);
    transfer->offset += size;
    transfer->lastPiece = Clock::now();
    if (size == 0) transfers_.erase(transfer);  // the empty piece just sent ends it
}

void Selections::Handle(const XEvent& event) {
    switch (event.type) {
        case SelectionRequest: Answer(event.xselectionrequest); break;
        case SelectionClear: {
            const auto offer = offers_.find(event.xselectionclear.selection);
            if (offer != offers_.end() && event.xselectionclear.window == window_) offers_.erase(offer);
            break;
        }
        case PropertyNotify:
            if (event.xproperty.window != window_) ContinueTransfer(event.xproperty);
            break;
        case DestroyNotify:
            std::erase_if(transfers_, [&](const Transfer& t) { return t.requestor == event.xdestroywindow.window; });
            break;
        default: break;
    }
}

void Selections::DropStalledTransfers(milliseconds idle) {
    const Clock::time_point now = Clock::now();
    std::erase_if(transfers_, [&](const Transfer& t) { return now - t.lastPiece > idle; });
}

void Selections::HandlePending() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        Handle(event);
    }
}

bool Selections::WaitFor(const std::function<bool(const XEvent&)>& done, milliseconds timeout) {
    const Clock::time_point deadline = std::min(Clock::now() + timeout, deadline_);
    for (;;) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            Handle(event);
            if (done(event)) return true;
        }
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        // Flushing may read events off the socket while it writes; they
        // are queued now, and poll() would not see them.
        if (XPending(display_) > 0) continue;
        // Even so, an event sometimes sat unseen while a large answer went
        // out in pieces, until the next one came (seen as a stall of the
        // requestor's full timeout): during a transfer, and in the short
        // waits of a run, look again every 50 ms whatever poll() says. An
        // idle keeper of the clipboard sleeps until something comes.
        const bool recheck = !transfers_.empty() || timeout <= std::chrono::seconds(5);
        const auto wait = recheck ? std::min<long long>(left, 50) : left;
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(wait) + 1);
        if (ready < 0 && errno != EINTR) return false;
    }
}

}  // namespace selection::x11

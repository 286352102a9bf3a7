// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "SwayIpc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "cli/Posix.h"

namespace selection {
namespace {

// Just enough JSON for sway's replies: every value is kept, numbers as
// their text, strings with their escapes decoded.
struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    std::string text;  // String, Number
    std::vector<Json> items;                         // Array
    std::vector<std::pair<std::string, Json>> members;  // Object

    // Gives the first member of that name, or null; a value that is not an object has no members
    // and so gives null too. The pointer is into this value and lasts only as long as it does.
    const Json* Get(std::string_view key) const {
        for (const auto& [name, value] : members)
            if (name == key) return &value;
        return nullptr;
    }
};

// A recursive-descent parser over one text, with pos_ as the only state that moves. A false result
// ends the whole parse: nothing is rewound, and the output may be half filled, so callers drop it.
// The text is viewed, not copied, and must outlive the parser; the parsed values own their
// strings.
class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    bool ParseDocument(Json& out) {
        if (!Value(out, 0)) return false;
        SkipSpace();
        // Only blanks may follow the value: "[] x" fails.
        return pos_ == s_.size();
    }

private:
    static constexpr int kMaxDepth = 256;  // sway's trees are a few levels deep

    void SkipSpace() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
            ++pos_;
    }
    // Skips blanks even when C is not there, which does no harm as blanks between tokens carry no
    // meaning.
    bool Eat(char c) {
        SkipSpace();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Unlike Eat, skips no blanks first, so it can also be used inside a string, for the second
    // half of a surrogate pair.
    bool Literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // Writes the code point in one to four bytes: the lead byte tells the length, each later one
    // carries six bits. U+0416 takes the two-byte branch: 0xC0 | 0x10 and 0x80 | 0x16 give D0 96.
    static void AppendUtf8(std::string& out, uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    bool Hex4(uint32_t& v) {
        if (pos_ + 4 > s_.size()) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            // Each digit shifts the earlier ones up four bits: "0416" goes 0, 4, 0x41, 0x416.
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    // Appends the decoded string to OUT and stops after the closing quote; text that ends before
    // that quote fails.
    bool String(std::string& out) {
        if (!Eat('"')) return false;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) return false;
            const char e = s_[pos_++];
            switch (e) {
                case '"': case '\\': case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t c1 = 0;
                    if (!Hex4(c1)) return false;
                    if (c1 >= 0xD800 && c1 < 0xDC00 && Literal("\\u")) {
                        uint32_t c2 = 0;
                        if (!Hex4(c2) || c2 < 0xDC00 || c2 >= 0xE000) return false;
                        c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
                    }
                    AppendUtf8(out, c1);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    // Picks the kind by the first character and recurses for members and items. The depth limit
    // keeps deeply nested input from exhausting the stack: the outermost value is at depth 0, and
    // one at depth 257 fails.
    bool Value(Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        SkipSpace();
        if (pos_ >= s_.size()) return false;
        const char c = s_[pos_];
        if (c == '{') {
            ++pos_;
            out.kind = Json::Kind::Object;
            // The empty object is taken here because the loop below demands a key first; that also
            // makes a comma before the closing brace an error.
            if (Eat('}')) return true;
            do {
                std::string key;
                Json value;
                if (!String(key) || !Eat(':') || !Value(value, depth + 1)) return false;
                out.members.emplace_back(std::move(key), std::move(value));
            } while (Eat(','));
            return Eat('}');
        }
        if (c == '[') {
            ++pos_;
            out.kind = Json::Kind::Array;
            if (Eat(']')) return true;
            do {
                out.items.emplace_back();
                // The item is parsed in place. The reference stays valid because the recursion
                // grows only the item's own vectors, not this one.
                if (!Value(out.items.back(), depth + 1)) return false;
            } while (Eat(','));
            return Eat(']');
        }
        if (c == '"') {
            out.kind = Json::Kind::String;
            return String(out.text);
        }
        if (Literal("true")) {
            out.kind = Json::Kind::Bool;
            out.boolean = true;
            return true;
        }
        if (Literal("false")) {
            out.kind = Json::Kind::Bool;
            return true;
        }
        // A new value already has kind Null, so nothing needs setting.
        if (Literal("null")) return true;
        const size_t start = pos_;
        while (pos_ < s_.size() && (std::string_view("+-.eE0123456789").find(s_[pos_]) != std::string_view::npos))
            ++pos_;
        // No number character at all means the input is no JSON value; failing here also covers
        // stray signs such as a lone ']'.
        if (pos_ == start) return false;
        out.kind = Json::Kind::Number;
        out.text = std::string(s_.substr(start, pos_ - start));
        return true;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

// Depth-first search: the node itself, then its tiled children, then its floating ones. Returns
// the first node whose "focused" is true, as a pointer into the tree, or null.
const Json* FindFocused(const Json& node) {
    if (const Json* f = node.Get("focused"); f != nullptr && f->kind == Json::Kind::Bool && f->boolean)
        return &node;
    for (const char* children : {"nodes", "floating_nodes"}) {
        const Json* list = node.Get(children);
        if (list == nullptr) continue;
        for (const Json& child : list->items)
            if (const Json* found = FindFocused(child)) return found;
    }
    return nullptr;
}

}  // namespace

// Nothing means the tree could not be parsed; an empty string means that it could, but no node has
// focus or the focused one gives no name.
std::optional<std::string> SwayFocusedApp(std::string_view treeJson) {
    Json root;
    if (!Parser(treeJson).ParseDocument(root)) return std::nullopt;
    const Json* focused = FindFocused(root);
    if (focused == nullptr) return std::string();
    // The kind check matters: for an X11 window app_id is null, not absent, and the name then
    // comes from the window class.
    if (const Json* appId = focused->Get("app_id"); appId != nullptr && appId->kind == Json::Kind::String)
        return appId->text;
    if (const Json* props = focused->Get("window_properties"))
        if (const Json* cls = props->Get("class"); cls != nullptr && cls->kind == Json::Kind::String)
            return cls->text;
    return std::string();
}

// One reply holds a result for each command run, so all must succeed:
// [{"success":true},{"success":false}] gives false. An empty array counts as failure too.
bool SwayCommandSucceeded(std::string_view replyJson) {
    Json root;
    if (!Parser(replyJson).ParseDocument(root) || root.kind != Json::Kind::Array || root.items.empty()) return false;
    for (const Json& result : root.items) {
        const Json* success = result.Get("success");
        if (success == nullptr || success->kind != Json::Kind::Bool || !success->boolean) return false;
    }
    return true;
}

std::optional<int> SwayLayoutIndex(std::string_view inputsJson, std::string_view layoutName) {
    Json root;
    if (!Parser(inputsJson).ParseDocument(root) || root.kind != Json::Kind::Array) return std::nullopt;
    for (const Json& input : root.items) {
        const Json* type = input.Get("type");
        const Json* names = input.Get("xkb_layout_names");
        if (type == nullptr || type->text != "keyboard" || names == nullptr) continue;
        // The position in the list is the index. Matching by prefix lets "Russian" find "Russian
        // (phonetic)". A keyboard without the layout is passed over and the next one tried.
        for (size_t i = 0; i < names->items.size(); ++i)
            if (names->items[i].text.starts_with(layoutName)) return static_cast<int>(i);
    }
    return std::nullopt;
}

namespace {

// Moves LENGTH bytes through the socket, waiting for it until DEADLINE.
template <class Step>
bool Transfer(int fd, short events, std::size_t length, std::chrono::steady_clock::time_point deadline, Step step) {
    for (std::size_t done = 0; done < length;) {
        pollfd p{fd, events, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        // The time left is worked out anew on each round, so many short transfers cannot stretch
        // the deadline together. Under one millisecond counts as none.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        // STEP gets the number of bytes already moved and goes on from there: if a first read of a
        // 14-byte header gives 6, the next starts at offset 6.
        const ssize_t n = step(done);
        // Zero means that the other side closed the connection. EAGAIN and EINTR only lead back to
        // poll.
        if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) return false;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    return true;
}

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// The magic is a character array without a closing NUL, so this is 6 + 8 = 14: the magic, then a
// 4-byte length and a 4-byte type.
constexpr std::size_t kHeader = sizeof kMagic + 8;

}  // namespace

// Sends one message and reads one reply over a connection of its own, closed on return. A single
// deadline covers sending, header and body. WHY is set only when nothing is returned.
std::optional<std::string> SwayRequest(const std::string& socket, SwayMessage type, std::string_view payload,
                                       std::chrono::milliseconds timeout, std::string& why) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // With >=, at least one byte of the zeroed path stays free as its closing NUL.
    if (socket.empty() || socket.size() >= sizeof address.sun_path) {
        why = "SWAYSOCK does not name a socket";
        return std::nullopt;
    }
    std::memcpy(address.sun_path, socket.data(), socket.size());
    // Non-blocking, so that a stalled peer cannot hold send or read past the deadline; the waiting
    // is all done by poll in Transfer.
    const posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd || (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 &&
                errno != EINPROGRESS)) {
        why = "cannot reach sway at " + socket + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string message(kMagic, sizeof kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    const auto code = static_cast<std::uint32_t>(type);
    // The i3 protocol takes both numbers in the machine's own byte order, so their bytes go out as
    // they are. The length counts the payload alone.
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&code), 4);
    message.append(payload);
    const bool sent = Transfer(fd.Get(), POLLOUT, message.size(), deadline, [&](std::size_t done) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
        // SIGPIPE that would end the process.
        return ::send(fd.Get(), message.data() + done, message.size() - done, MSG_NOSIGNAL);
    });
    char header[kHeader];
    std::string reply;
    const bool received =
        sent && Transfer(fd.Get(), POLLIN, kHeader, deadline, [&](std::size_t done) {
            return ::read(fd.Get(), header + done, kHeader - done);
        }) && std::memcmp(header, kMagic, sizeof kMagic) == 0;
    if (received) {
        std::uint32_t replyLength = 0;
        std::memcpy(&replyLength, header + sizeof kMagic, 4);
        // The buffer gets its full size first, as read writes straight into it. A length of 0
        // moves no bytes and returns an empty reply, which is still a success.
        reply.resize(replyLength);
        if (Transfer(fd.Get(), POLLIN, reply.size(), deadline, [&](std::size_t done) {
                return ::read(fd.Get(), reply.data() + done, reply.size() - done);
            }))
            return reply;
    }
    why = "sway did not answer in time";
    return std::nullopt;
}

}  // namespace selection

// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// What tavrimo-fix-selection reads from sway's replies: the focused
// window's application (terminals get other keys) and the index of a
// layout for xkb_switch_layout. Replies trimmed from sway 1.7.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "SwayIpc.h"

namespace {

using selection::SwayFocusedApp;
using selection::SwayLayoutIndex;

// The first three tests hand fixed JSON to the parsers of sway's replies. The SwayRequest tests
// then run the client against FakeSway, which serves one connection on a thread of its own, or
// against a path where nothing listens. With FakeSway the client call comes first and Request()
// second, since Request() waits for the thread to end before it gives out what arrived.
TEST(SwayFocusedApp, FindsTheFocusedWindowAtAnyDepth) {
    struct Case {
        const char* name;
        const char* tree;
        // An empty string and nullopt differ: the first means the focus was found but on no
        // application, the second that the reply could not be parsed, even if the focused window
        // came before the cut.
        std::optional<std::string> app;
    } const cases[] = {
        {"Wayland window in a nested container",
         R"json({"type":"root","focused":false,"nodes":[{"type":"workspace","focused":false,"nodes":[
             {"type":"con","focused":false,"app_id":"firefox","nodes":[]},
             {"type":"con","focused":false,"nodes":[{"type":"con","focused":true,"app_id":"foot","nodes":[]}]}]}]})json",
         "foot"},
        {"floating X11 window: its class",
         R"json({"focused":false,"nodes":[{"focused":false,"nodes":[],"floating_nodes":[
             {"focused":true,"app_id":null,"window_properties":{"class":"XTerm","instance":"xterm"}}]}]})json",
         "XTerm"},
        {"escapes in strings",
         R"json({"focused":false,"name":"a \"quoted\" \u0436 \ud83d\ude00","nodes":[{"focused":true,"app_id":"org.gnome.Terminal"}]})json",
         "org.gnome.Terminal"},
        {"an empty workspace has the focus", R"json({"focused":false,"nodes":[{"type":"workspace","focused":true,"nodes":[]}]})json",
         ""},
        {"truncated reply", R"json({"focused":false,"nodes":[{"focused":true,"app_id":"foot")json", std::nullopt},
        {"not JSON", "Error: unable to connect", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SwayFocusedApp(c.tree), c.app) << c.name;
}

TEST(SwayLayoutIndex, TakesTheFirstKeyboardThatHasTheLayout) {
    // The index counts within the keyboard that matched. "Russian" is missing from the first
    // keyboard and is 1 in the second; "English (US)" is 0 because the first keyboard wins, though
    // the second lists it at 2. The pointer has no layout names and must do no harm.
    const char* inputs = R"json([
        {"identifier":"0:0:wtype","type":"keyboard","xkb_layout_names":["English (US)"]},
        {"identifier":"1:1:AT_Translated_Set_2_keyboard","type":"keyboard",
         "xkb_layout_names":["German","Russian","English (US)"],"xkb_active_layout_index":0},
        {"identifier":"2:7:SynPS/2_Synaptics_TouchPad","type":"pointer"}])json";
    EXPECT_EQ(SwayLayoutIndex(inputs, "Russian"), 1);
    EXPECT_EQ(SwayLayoutIndex(inputs, "English (US)"), 0);
    EXPECT_EQ(SwayLayoutIndex(inputs, "French"), std::nullopt);
    EXPECT_EQ(SwayLayoutIndex("[]", "Russian"), std::nullopt);
    EXPECT_EQ(SwayLayoutIndex("{\"type\":\"keyboard\"}", "Russian"), std::nullopt);  // not a list
}

}  // namespace

TEST(SwayCommandSucceeded, OnlyWhenEveryCommandDid) {
    // An empty list counts as failure, so checking that no entry failed is not enough. The value
    // must also be a JSON boolean: the string "true" does not count.
    const struct {
        const char* reply;
        bool succeeded;
    } cases[] = {
        {R"([ { "success": true } ])", true},
        {R"([{"success":true},{"success":true}])", true},
        {R"([{"success":true},{"success":false,"error":"unknown input"}])", false},
        {R"([])", false},
        {R"({"success": true})", false},
        {R"([{"success": "true"}])", false},
        {"not json", false},
    };
    for (const auto& c : cases) EXPECT_EQ(selection::SwayCommandSucceeded(c.reply), c.succeeded) << c.reply;
}

// A one-message sway on a socket of the test's own: it checks the request
// as sway would read it and answers REPLY, or, with REPLY null, nothing.
class FakeSway {
public:
    explicit FakeSway(const char* reply) : reply_(reply) {
        // The process id keeps test processes running side by side apart. A socket file left under
        // this name has to go first, because bind fails on a path that exists.
        path_ = ::testing::TempDir() + "/fake-sway-" + std::to_string(::getpid()) + ".sock";
        ::unlink(path_.c_str());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        // Started last, when the socket already listens: a client may connect as soon as the
        // constructor returns, and waits in the backlog until Serve() accepts it.
        server_ = std::thread([this] { Serve(); });
    }
    ~FakeSway() {
        // Request() may have joined already. If not, this waits for Serve(), which ends only after
        // some client has connected; destroying a thread still joinable would terminate the
        // program.
        if (server_.joinable()) server_.join();
        ::close(listener_);
        ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    // Once the exchange is over: what arrived, its type and its payload.
    std::string Request() {
        // The join also makes request_ readable without a lock, as the thread that wrote it has
        // ended. Call this once: a second join throws.
        server_.join();
        return request_;
    }

private:
    void Serve() {
        const int fd = ::accept(listener_, nullptr, nullptr);
        // Six bytes of magic, then the payload's length and the message type, four bytes each in
        // the machine's own byte order. For the run-command test below that is length 39 and type
        // 0.
        char header[14];
        std::uint32_t length = 0;
        std::uint32_t type = 0;
        // MSG_WAITALL gathers a header the client sends in pieces. After a short read or a wrong
        // magic request_ stays empty, and the test's comparison fails.
        if (::recv(fd, header, sizeof header, MSG_WAITALL) == sizeof header &&
            std::string_view(header, 6) == "i3-ipc") {
            std::memcpy(&length, header + 6, 4);
            std::memcpy(&type, header + 10, 4);
            std::string payload(length, '\0');
            // A message without payload is complete after its header, so nothing more is read and
            // the type alone is recorded, as in "4 ".
            if (length == 0 || ::recv(fd, payload.data(), length, MSG_WAITALL) == static_cast<ssize_t>(length))
                request_ = std::to_string(type) + " " + payload;
        }
        if (reply_ != nullptr) {
            std::string answer = "i3-ipc";
            const auto replyLength = static_cast<std::uint32_t>(std::strlen(reply_));
            answer.append(reinterpret_cast<const char*>(&replyLength), 4);
            // The reply carries the type of the request it answers, as sway's own does.
            answer.append(reinterpret_cast<const char*>(&type), 4);
            answer += reply_;
            // If the client has already closed, MSG_NOSIGNAL turns the SIGPIPE that would kill the
            // test program into a failed expectation.
            EXPECT_EQ(::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL), static_cast<ssize_t>(answer.size()));
        } else {
            char rest[1];
            ::recv(fd, rest, 1, 0);  // silent until the client gives up and closes
        }
        ::close(fd);
    }

    // Only the pointer is kept, so the text must outlive the server thread; the tests pass string
    // literals.
    const char* reply_;
    std::string request_;
    std::string path_;
    int listener_ = -1;
    std::thread server_;
};

TEST(SwayRequest, SendsTheMessageAndReadsTheReply) {
    FakeSway sway(R"([{"success":true}])");
    std::string why;
    const auto reply = selection::SwayRequest(sway.path(), selection::SwayMessage::kRunCommand,
                                              "input type:keyboard xkb_switch_layout 1", std::chrono::seconds(5), why);
    EXPECT_EQ(sway.Request(), "0 input type:keyboard xkb_switch_layout 1");
    ASSERT_TRUE(reply) << why;
    EXPECT_EQ(*reply, R"([{"success":true}])");
}

TEST(SwayRequest, GivesUpOnASwayThatDoesNotAnswer) {
    FakeSway sway(nullptr);
    std::string why;
    // The client has to close its connection when the 100 ms are over. Otherwise Serve() stays in
    // its last recv and the Request() below never returns.
    EXPECT_FALSE(selection::SwayRequest(sway.path(), selection::SwayMessage::kGetTree, {},
                                        std::chrono::milliseconds(100), why));
    EXPECT_EQ(why, "sway did not answer in time");
    // Type 4 and an empty payload: the request arrived whole, so the time ran out waiting for the
    // reply.
    EXPECT_EQ(sway.Request(), "4 ");
}

TEST(SwayRequest, SaysWhenSwayIsNotThere) {
    std::string why;
    EXPECT_FALSE(selection::SwayRequest(::testing::TempDir() + "/no-such-sway.sock",
                                        selection::SwayMessage::kGetTree, {}, std::chrono::seconds(1), why));
    EXPECT_NE(why.find("cannot reach sway"), std::string::npos) << why;
}

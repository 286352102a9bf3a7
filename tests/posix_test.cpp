// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Tests of the POSIX layer both programs share: which files pass for
// private ones (each way a file can fail the check, a file of another user
// included when the tests run as root), whole reads with their limits, and
// a detached child. The same tests run again as the user nobody
// (posix_as_nobody), where the owner is not root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "cli/Posix.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavrimo-posix-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Make(const std::string& name, mode_t mode, const std::string& bytes = "secret\n") const {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        ::chmod(path.c_str(), mode);
        return path;
    }

    fs::path dir_;
};

TEST_F(Scratch, OpensOnlyARegularFileOfThisUserClosedToOthers) {
    struct Case {
        const char* name;
        std::function<std::string()> make;
        int error;  // 0: opens
    };
    const Case cases[] = {
        {"own, 0600", [&] { return Make("own", 0600); }, 0},
        {"own, 0400", [&] { return Make("readonly", 0400); }, 0},
        {"readable by the group", [&] { return Make("group", 0640); }, EPERM},
        {"writable by others", [&] { return Make("others", 0602); }, EPERM},
        {"a link to a private file", [&] {
             const std::string link = (dir_ / "link").string();
             EXPECT_EQ(::symlink(Make("target", 0600).c_str(), link.c_str()), 0);
             return link;
         }, ELOOP},
        {"a FIFO, which must not block the open", [&] {
             const std::string fifo = (dir_ / "fifo").string();
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             return fifo;
         }, EPERM},
        {"a folder", [&] {
             fs::create_directory(dir_ / "folder");
             ::chmod((dir_ / "folder").c_str(), 0700);
             return (dir_ / "folder").string();
         }, EPERM},
        {"missing", [&] { return (dir_ / "missing").string(); }, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        errno = 0;
        const posix::UniqueFd fd = posix::OpenPrivateFile(path);
        if (c.error == 0) {
            ASSERT_TRUE(fd) << std::strerror(errno);
            std::string bytes;
            EXPECT_TRUE(posix::ReadAll(fd.Get(), bytes));
            EXPECT_EQ(bytes, "secret\n");
        } else {
            EXPECT_FALSE(fd);
            EXPECT_EQ(errno, c.error) << std::strerror(errno);
        }
    }
}

// Only root can open a file of another user's that is closed to others,
// and it must still not take it for its own.
TEST_F(Scratch, RefusesAFileOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user's";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string path = Make("theirs", 0600);
    ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << std::strerror(errno);
    ASSERT_GE(posix::UniqueFd(::open(path.c_str(), O_RDONLY)).Get(), 0) << "root can read it";
    errno = 0;
    EXPECT_FALSE(posix::OpenPrivateFile(path));
    EXPECT_EQ(errno, EPERM);
}

TEST_F(Scratch, ReadsAWholeFileWithinItsLimit) {
    const std::string bytes(200000, 'x');  // several reads
    const std::string path = Make("big", 0600, bytes);
    for (const auto& [limit, ok] : {std::pair{bytes.size(), true}, std::pair{bytes.size() - 1, false}}) {
        SCOPED_TRACE(limit);
        const posix::UniqueFd fd(::open(path.c_str(), O_RDONLY));
        std::string read;
        errno = 0;
        EXPECT_EQ(posix::ReadAll(fd.Get(), read, limit), ok);
        if (ok) EXPECT_TRUE(read == bytes) << read.size();
        else EXPECT_EQ(errno, EFBIG);
    }
}

TEST(ReadAll, GivesUpOnAPipeThatStaysSilent) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const posix::UniqueFd reader(fds[0]);
    posix::UniqueFd writer(fds[1]);
    ASSERT_TRUE(posix::WriteAll(writer.Get(), "part"));
    std::string bytes;
    errno = 0;
    EXPECT_FALSE(posix::ReadAll(reader.Get(), bytes, SIZE_MAX, 20ms));  // the writer is still open
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_EQ(bytes, "part");
    ASSERT_TRUE(posix::WriteAll(writer.Get(), " and the rest"));
    writer.Reset();
    EXPECT_TRUE(posix::ReadAll(reader.Get(), bytes, SIZE_MAX, 20ms));
    EXPECT_EQ(bytes, "part and the rest");
}

// A lock file: made 0600 when missing, and refused when anything but a
// private regular file of ours stands in its place.
TEST_F(Scratch, CreatesAPrivateFileForWritingAndRefusesWhatStandsInItsPlace) {
    const std::string made = (dir_ / "made").string();
    {
        const posix::UniqueFd fd = posix::OpenPrivateFile(made, posix::PrivateOpen::kReadWriteCreate);
        ASSERT_TRUE(fd) << std::strerror(errno);
        EXPECT_TRUE(posix::WriteAll(fd.Get(), "lock"));
    }
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(posix::OpenPrivateFile(made, posix::PrivateOpen::kReadWriteCreate)) << "an existing one is used";

    const std::string link = (dir_ / "link").string();
    fs::create_symlink(made, link);
    errno = 0;
    EXPECT_FALSE(posix::OpenPrivateFile(link, posix::PrivateOpen::kReadWriteCreate));
    EXPECT_EQ(errno, ELOOP);
    const std::string open = Make("open", 0644);
    errno = 0;
    EXPECT_FALSE(posix::OpenPrivateFile(open, posix::PrivateOpen::kReadWriteCreate));
    EXPECT_EQ(errno, EPERM);
}

TEST(DetachChild, LeavesTheSessionAndTheCallersStreamsAndIsNobodysToReap) {
    int report[2];
    int hold[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t callerSession = ::getsid(0);
    const posix::Detached started = posix::DetachChild();
    ASSERT_NE(started, posix::Detached::kFailed) << std::strerror(errno);
    if (started == posix::Detached::kChild) {
        // Reports: a session of its own, and each standard stream on /dev/null;
        // then stays until the test lets it go.
        ::close(hold[1]);
        struct stat null {};
        ::stat("/dev/null", &null);
        std::string text = ::getsid(0) != callerSession ? "session" : "caller's session";
        for (int fd = 0; fd < 3; ++fd) {
            struct stat st {};
            text += ::fstat(fd, &st) == 0 && st.st_rdev == null.st_rdev && S_ISCHR(st.st_mode) ? " null" : " other";
        }
        posix::WriteAll(report[1], text);
        ::close(report[1]);
        char c = 0;
        [[maybe_unused]] const ssize_t n = posix::ReadSome(hold[0], &c, 1);
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(hold[0]);
    std::string text;
    EXPECT_TRUE(posix::ReadAll(report[0], text));
    ::close(report[0]);
    EXPECT_EQ(text, "session null null null");
    // It still runs (it holds `hold` open), yet is no child of ours: there is
    // nothing to wait for, and no zombie is left behind.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    ::close(hold[1]);
}

}  // namespace

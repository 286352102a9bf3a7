// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The portal's restore token, a standing permission to press keys: kept in
// a file of the user's alone, replaced whole, and taken back only from
// such a file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "PortalToken.h"

namespace {

namespace fs = std::filesystem;

TEST(RestoreToken, IsKeptForTheUserAloneAndReadOnlyFromSuchAFile) {
    std::string pattern = (fs::temp_directory_path() / "tavrimo-token-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    const fs::path dir = pattern;
    ASSERT_EQ(::setenv("XDG_STATE_HOME", dir.c_str(), 1), 0);
    const std::string path = selection::RestoreTokenPath();
    EXPECT_EQ(path, (dir / "tavrimo" / "portal-restore-token").string());
    EXPECT_EQ(selection::ReadRestoreToken(), "") << "none kept yet";

    selection::SaveRestoreToken("first");
    selection::SaveRestoreToken("second");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(selection::ReadRestoreToken(), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "tavrimo"), fs::directory_iterator()), 1)
        << "no temporary file left";

    // Readable by others: somebody else could have put it there.
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(selection::ReadRestoreToken(), "");
    ::chmod(path.c_str(), 0600);
    // A link, even to a file of ours.
    fs::rename(path, dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere", path);
    EXPECT_EQ(selection::ReadRestoreToken(), "");

    ::unsetenv("XDG_STATE_HOME");
    fs::remove_all(dir);
}

}  // namespace

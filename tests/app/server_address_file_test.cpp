/*
 * Tests how the server address is kept in server.ini under a base directory. A write replaces the
 * file's bytes exactly, leaves no other file beside it, makes it owner-only and fails without
 * creating a missing directory. A read stops at the first zero byte and gives empty for a missing
 * file.
 */
#include "app/server_address_file.h"

#include "file_mode.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <fstream>
#include <iterator>

namespace zenvik {
namespace {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ServerAddressFile, HoldsExactlyTheBytesAndNothingBeside) {
    test::TempDir dir;
    // The older, longer content shows that the write truncates the file rather than overwriting it
    // in place.
    std::ofstream(dir.path() / "server.ini") << "an.older.and.longer.address:8080/path";
    const Text address = text::narrow("发货.example:81");

    ASSERT_TRUE(writeServerAddress(dir.base(), address));
    EXPECT_EQ(fileBytes(dir.path() / "server.ini"), address);
    // One entry means no temporary file stays beside server.ini.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(readServerAddress(dir.base()), address);
}

// Only its owner reads it, whatever the umask, the mode of the file it
// replaces, and a temporary file left by an earlier attempt.
TEST(ServerAddressFile, OnlyItsOwnerReadsIt) {
    test::UsualUmask umask;
    test::TempDir dir;
    // A leftover server.ini.tmp at 0644 must not pass its mode on to the new file.
    for (const char* name : {"server.ini", "server.ini.tmp"}) {
        std::ofstream(dir.path() / name) << "old";
        fs::permissions(dir.path() / name, fs::perms(0644));
    }
    ASSERT_TRUE(writeServerAddress(dir.base(), "abc"));
    EXPECT_EQ(test::modeOf(dir.path() / "server.ini"), 0600u);
    EXPECT_EQ(fileBytes(dir.path() / "server.ini"), "abc");
}

TEST(ServerAddressFile, ReadsUpToTheFirstZeroByte) {
    test::TempDir dir;
    // The length 8 keeps the embedded zero byte; without it the string would end at "abc".
    std::ofstream(dir.path() / "server.ini", std::ios::binary) << std::string("abc\0more", 8);
    EXPECT_EQ(readServerAddress(dir.base()), "abc");
}

TEST(ServerAddressFile, MissingFileReadsEmpty) {
    test::TempDir dir;
    EXPECT_EQ(readServerAddress(dir.base()), "");
}

TEST(ServerAddressFile, WriteIntoMissingDirectoryFailsAndCreatesNothing) {
    test::TempDir dir;
    EXPECT_FALSE(writeServerAddress(dir.base() + "missing/", "abc"));
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace zenvik

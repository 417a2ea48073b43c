/*
 * Checks the program's log through its free functions. Nothing logged before open is kept, and
 * each line is on disk with its level letter as soon as it is logged. The log directory and every
 * part are owner-only, and rotation caps both the size and the number of parts. A failed open
 * leaves logging harmless, and shown() turns bytes into UTF-8. The LogFile fixture gives each test
 * a fresh temporary program directory, reads parts and permission bits back, and closes the shared
 * log when the test ends.
 */
#include "log/log.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zenvik::test {
namespace {

namespace fs = std::filesystem;

class LogFile : public ::testing::Test {
protected:
    // The log is shared state behind free functions, so it is closed here to let the next test's
    // open start from a closed log.
    ~LogFile() override { log::close(); }

    fs::path directory() const { return dir.path() / log::kDirectory; }

    // Reads a whole part in binary so newlines come back unchanged. A part that does not exist
    // reads as an empty string. The default name is the part currently written, where the lines
    // just logged appear.
    std::string contents(const std::string& name = log::kFileName) const {
        std::ifstream in(directory() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Keeps only the permission bits: an owner-only directory gives 0700. A failed stat gives 0,
    // so a missing path fails the comparison instead of passing by chance.
    static unsigned mode(const fs::path& path) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) return 0;
        return status.st_mode & 0777;
    }

    TempDir dir;
};

TEST_F(LogFile, NothingIsWrittenBeforeItIsOpened) {
    log::info("before");
    // The program directory is passed with a trailing slash; the parts go into its kDirectory
    // subdirectory.
    ASSERT_TRUE(log::open(dir.path().string() + "/"));
    log::info("after");
    // Each contents() call rereads the file from disk.
    EXPECT_EQ(contents().find("before"), std::string::npos);
    EXPECT_NE(contents().find("after"), std::string::npos);
}

TEST_F(LogFile, LinesReachTheFileAtOnceWithTheirLevel) {
    ASSERT_TRUE(log::open(dir.path().string() + "/"));
    log::info("started");
    log::warning("poll: signed out");
    log::error("store: disk I/O error");
    // The file is read while the log is still open, so each line must already be flushed. A line
    // carries a space, its level letter, a space, the text and a newline.
    const std::string text = contents();
    EXPECT_NE(text.find(" I started\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" W poll: signed out\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" E store: disk I/O error\n"), std::string::npos) << text;
}

TEST_F(LogFile, OnlyItsOwnerCanReadItsDirectoryAndEveryPart) {
    ASSERT_TRUE(log::open(dir.path().string() + "/"));
    const std::string line(1000, 'x');
    for (int i = 0; i < 3000; ++i) log::info(line);  // about 3 MiB: rotates twice
    EXPECT_EQ(mode(directory()), 0700u);
    std::size_t parts = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory())) {
        ++parts;
        EXPECT_EQ(mode(entry.path()), 0600u) << entry.path();
        // No part grows past the limit, so rotation starts a new part before a line would take the
        // current one over it.
        EXPECT_LE(fs::file_size(entry.path()), log::kMaxFileBytes) << entry.path();
    }
    // The part being written plus the two rotated away.
    EXPECT_EQ(parts, 3u);
}

TEST_F(LogFile, KeepsAtMostFiveParts) {
    ASSERT_TRUE(log::open(dir.path().string() + "/"));
    const std::string line(1000, 'y');
    for (int i = 0; i < 8000; ++i) log::info(line);  // about 8 MiB
    std::size_t parts = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(directory())) ++parts;
    // About 8 MiB would fill more parts than that, so the oldest are removed: the part being
    // written plus kKeptFiles older ones remain.
    EXPECT_EQ(parts, log::kKeptFiles + 1);
}

TEST_F(LogFile, AProgramDirectoryThatCannotHoldItLeavesTheProgramWithoutALog) {
    // A plain file named log stands where the log directory would be made, so open cannot create
    // the directory.
    std::ofstream(dir.path() / "log") << "a file where the directory should be";
    EXPECT_FALSE(log::open(dir.path().string() + "/"));
    log::info("goes nowhere");  // must not crash
}

TEST(LogShown, NarrowTextIsShownAsUtf8AndUndecodableBytesAsQuestionMarks) {
    EXPECT_EQ(log::shown(text::narrow("订单 610001")), "订单 610001");
    // The literal is split because the escape followed by b would be read as one longer hex
    // escape. The two bad bytes come out as a single question mark.
    EXPECT_EQ(log::shown(std::string("a\xff\xff"
                                     "b")),
              "a?b");
}

}  // namespace
}  // namespace zenvik::test

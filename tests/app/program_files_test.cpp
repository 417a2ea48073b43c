// Files of the program's directory that others may reach are narrowed to
// their owner at start, and the log says which; everything else keeps its
// mode.
#include "app/program_files.h"

#include "file_mode.h"
#include "log/log.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zenvik {
namespace {

namespace fs = std::filesystem;
using test::modeOf;

struct Entry {
    const char* path;  // ending in "/" for a directory
    unsigned before;
    unsigned after;
};

const Entry kEntries[] = {
    {"sp.edb", 0644, 0600},
    {"sp.edb-journal", 0644, 0600},
    {"ledger.db", 0600, 0600},
    {"delivered.edb", 0604, 0600},
    {"server.ini", 0640, 0600},
    {"sp/", 0755, 0700},
    {"sp/A.edb", 0644, 0600},
    {"sp/A2.edb", 0666, 0600},
    {"sp/deleted/", 0775, 0700},
    {"sp/deleted/B-20260101-000000.edb", 0644, 0600},
    {"backup/", 0755, 0700},
    {"backup/20260101-000000/", 0755, 0700},
    {"backup/20260101-000000/sp.edb", 0644, 0600},
    {"log/", 0755, 0700},
    {"log/zenvik.1.log", 0644, 0600},
    {"browser/", 0755, 0700},
    // The engine keeps what lies inside its directory.
    {"browser/Cookies", 0644, 0644},
    // Not the program's data: the program file itself and the seller's own.
    {"zenvik", 0755, 0755},
    {"notes.txt", 0644, 0644},
    // The owner's own rights stay as they were.
    {"sp/C.edb", 0700, 0700},
    {"sp/D.edb", 0755, 0700},
};

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ProgramFiles, WhatOthersMayReachIsNarrowedAndLogged) {
    test::UsualUmask umask;
    test::TempDir dir;
    for (const Entry& entry : kEntries) {
        const fs::path path = dir.path() / entry.path;
        if (std::string(entry.path).back() == '/')
            fs::create_directories(path);
        else
            std::ofstream(path) << "x";
    }
    // Set after all are made, so that a directory's mode does not stop its
    // own entries from being made.
    for (const Entry& entry : kEntries) fs::permissions(dir.path() / entry.path, fs::perms(entry.before));
    // A link is neither followed nor changed: the seller's file it names stays.
    fs::create_symlink("../notes.txt", dir.path() / "sp" / "link.edb");

    ASSERT_TRUE(log::open(dir.base()));
    narrowProgramFiles(dir.base());
    log::close();

    const std::string logged = fileBytes(dir.path() / log::kDirectory / log::kFileName);
    for (const Entry& entry : kEntries) {
        SCOPED_TRACE(entry.path);
        EXPECT_EQ(modeOf(dir.path() / entry.path), entry.after);
        std::string shown = entry.path;
        if (shown.back() == '/') shown.pop_back();
        const bool named = logged.find(" " + shown + ": its mode is now") != std::string::npos;
        EXPECT_EQ(named, entry.before != entry.after) << logged;
    }
    EXPECT_EQ(modeOf(dir.path() / "notes.txt"), 0644u);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "sp" / "link.edb"));
    EXPECT_NE(logged.find("others could reach sp/A.edb: its mode is now 0600 (was 0644)"), std::string::npos) << logged;
}

TEST(ProgramFiles, AnEmptyDirectoryNeedsNothing) {
    test::TempDir dir;
    narrowProgramFiles(dir.base());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace zenvik

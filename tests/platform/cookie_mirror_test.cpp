// The program's own file of the browser's cookies: what survives a restart,
// who may read it, and which cookies one line replaces.
#include "platform/cookie_mirror.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <fstream>
#include <iterator>

namespace zenvik::test {
namespace {

constexpr long long kNow = 1'700'000'000;

std::string line(const std::string& domain, const std::string& name, const std::string& value, long long expiry = 0) {
    CookieFields fields;
    fields.domain = domain;
    fields.tailMatch = domain.starts_with('.');
    fields.expiry = expiry;
    fields.name = name;
    fields.value = value;
    return formatCookieLine(fields);
}

TEST(CookieMirror, CookiesSurviveInAFileOnlyItsOwnerReads) {
    TempDir dir;
    const auto file = dir.path() / "browser" / "cookies.txt";  // its directory is made when needed
    const std::string session = line("localhost", "sid", "s");
    const std::string lasting = line(".example.com", "token", "t", kNow + 86400);
    const std::string shortLived = "#HttpOnly_" + line("localhost", "short", "x", kNow + 10);
    {
        CookieMirror mirror(file);
        for (const std::string& cookie : {session, lasting, shortLived}) ASSERT_TRUE(mirror.put(cookie));
        ASSERT_TRUE(mirror.save(kNow));
    }
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

    CookieMirror next(file);
    next.load(kNow);
    auto held = next.lines(kNow);
    std::sort(held.begin(), held.end());
    std::vector<std::string> expected{session, lasting, shortLived};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held, expected);
    // A cookie whose time has passed is dropped, when read and when written.
    EXPECT_EQ(next.lines(kNow + 10).size(), 2u);
    CookieMirror later(file);
    later.load(kNow + 10);
    EXPECT_EQ(later.lines(kNow).size(), 2u);
    ASSERT_TRUE(later.save(kNow + 10));
    std::ifstream in(file);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text.find("short"), std::string::npos);
    EXPECT_NE(text.find("token"), std::string::npos);
}

TEST(CookieMirror, ALineReplacesTheCookieOfTheSameDomainPathAndName) {
    CookieMirror mirror;
    ASSERT_TRUE(mirror.put(line("localhost", "sid", "old")));
    ASSERT_TRUE(mirror.put(line("localhost", "sid", "new")));
    ASSERT_TRUE(mirror.put(line(".localhost", "sid", "domain")));  // for the whole domain: another cookie
    // A domain cookie is the same cookie whether its line writes the dot or not.
    ASSERT_TRUE(mirror.put("localhost\tTRUE\t/\tFALSE\t0\tsid\tdomain2"));
    EXPECT_EQ(mirror.lines(kNow), (std::vector<std::string>{"localhost\tTRUE\t/\tFALSE\t0\tsid\tdomain2",
                                                            line("localhost", "sid", "new")}));

    // Removed only while it still has the value the remover saw.
    const auto stale = parseCookieLine(line("localhost", "sid", "old"));
    mirror.remove(*stale, &stale->value);
    EXPECT_EQ(mirror.lines(kNow).size(), 2u);
    mirror.remove(*stale);
    EXPECT_EQ(mirror.lines(kNow), std::vector<std::string>{"localhost\tTRUE\t/\tFALSE\t0\tsid\tdomain2"});
}

TEST(CookieMirror, OnlyCookieLinesAreTaken) {
    TempDir dir;
    const auto file = dir.path() / "cookies.txt";
    std::ofstream(file) << "# Netscape HTTP Cookie File\n\nnot a cookie\n" << line("localhost", "a", "1") << "\n";
    CookieMirror mirror(file);
    mirror.load(kNow);
    EXPECT_EQ(mirror.lines(kNow), std::vector<std::string>{line("localhost", "a", "1")});
    // A line break in a value would make two lines of the file.
    EXPECT_FALSE(mirror.put(line("localhost", "b", "x\ny")));
    EXPECT_FALSE(mirror.put("# comment"));
    EXPECT_EQ(mirror.lines(kNow).size(), 1u);
}

}  // namespace
}  // namespace zenvik::test

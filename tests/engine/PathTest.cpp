/*
 * Checks path handling on plain strings with '/' as the separator; no file is touched. JoinChecked
 * must either return a path under the folder or throw.
 */
#include "engine/storage/Path.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace engine {
namespace {

TEST(Path, JoinCheckedJoinsWithOneSlash) {
    struct Case {
        const char* folder;
        const char* relative;
        const char* joined;
    };
    const Case cases[] = {
        {"Data", "abc/x.bytes", "Data/abc/x.bytes"},
        {"Data/", "x", "Data/x"},
        {"", "x", "x"},
        {"Data", "", "Data"},
        {"Data", "..x/a..b/...", "Data/..x/a..b/..."},  // dots inside names are only names
        {"Data", "./x", "Data/./x"},
        {"Data", "a\\..\\b", "Data/a\\..\\b"},  // a backslash is a name character here
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Path::JoinChecked(c.folder, c.relative), c.joined) << c.folder << " + " << c.relative;
    }
}

TEST(Path, JoinCheckedRefusesEscapes) {
    // A ".." segment is refused even where the result would stay inside, as in a/../b, and so is a
    // leading slash. The last string is given its length of 10 because construction from the bare
    // literal would stop at the NUL and leave just "a", a valid name.
    const std::string refused[] = {"..", "../x", "a/../b", "a/..", "/etc/passwd", "/", "a/b/../../..",
                                   std::string("a\0/../../x", 10)};
    for (const std::string& relative : refused) {
        EXPECT_THROW(Path::JoinChecked("Data", relative), std::invalid_argument) << relative;
    }
}

TEST(Path, DirectoryAndFileName) {
    EXPECT_EQ(Path::DirectoryName("Data/p1/x.bytes"), "Data/p1");
    // Without a slash the directory is empty and the whole text is the file name.
    EXPECT_EQ(Path::DirectoryName("x.bytes"), "");
    EXPECT_EQ(Path::FileName("Data/p1/x.bytes"), "x.bytes");
    EXPECT_EQ(Path::FileName("x.bytes"), "x.bytes");
}

}  // namespace
}  // namespace engine

/*
 * Exercises file storage confined to one root folder, on the real file system inside a temporary
 * folder. Paths are given relative to the root. Failures come in two kinds that the tests keep
 * apart: std::invalid_argument when a path or pattern is refused, and filesystem_error when the
 * disk operation itself fails. Google Test builds a new fixture for each test, so no test sees
 * another's files.
 */
#include "engine/storage/PersistentData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/engine/StorageTestSupport.h"

namespace engine {
namespace {

class PersistentDataTest : public ::testing::Test {
protected:
    // Must stay declared before mData: members are initialised in declaration order, and mData's
    // initialiser calls mTemp.Path(). Destruction runs the other way, so the folder object
    // outlives the storage.
    TemporaryFolder mTemp;
    PersistentData mData{mTemp.Path() / "root"};
};

TEST_F(PersistentDataTest, CreatesRootAndNestedFolders) {
    EXPECT_TRUE(std::filesystem::is_directory(mTemp.Path() / "root"));
    // The empty path means the root itself.
    EXPECT_TRUE(mData.DirectoryExists(""));
    EXPECT_FALSE(mData.DirectoryExists("Data/p1"));
    // Data does not exist yet, so the missing parent has to be created too.
    mData.CreateDirectory("Data/p1");
    mData.CreateDirectory("Data/p1");  // existing is fine
    EXPECT_TRUE(mData.DirectoryExists("Data/p1"));
    EXPECT_FALSE(mData.FileExists("Data/p1"));
    EXPECT_EQ(mData.FullPath("Data/p1"), mTemp.Path() / "root" / "Data" / "p1");
}

TEST_F(PersistentDataTest, BytesAndTextRoundTripWithAndWithoutBom) {
    mData.CreateDirectory("Data");
    // Holds a zero byte and the BOM sequence in the middle, so raw reads and writes must neither
    // stop early nor strip anything.
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 0xEF, 0xBB, 0xBF, 255};
    mData.WriteAllBytes("Data/a.bytes", bytes);
    EXPECT_TRUE(mData.FileExists("Data/a.bytes"));
    EXPECT_EQ(mData.ReadAllBytes("Data/a.bytes"), bytes);

    const std::string text = "{\"Name\":\"Ärger ✓\"}";
    mData.WriteAllText("with.json", text, Bom::With);
    mData.WriteAllText("without.json", text, Bom::Without);
    const std::vector<std::uint8_t> onDisk = mData.ReadAllBytes("with.json");
    // ASSERT, because begin() + 3 below would run past the end of a shorter file.
    ASSERT_GE(onDisk.size(), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(onDisk.begin(), onDisk.begin() + 3),
              (std::vector<std::uint8_t>{0xEF, 0xBB, 0xBF}));
    // size() counts UTF-8 bytes, not characters, so the three BOM bytes are the entire difference.
    EXPECT_EQ(onDisk.size(), text.size() + 3);
    EXPECT_EQ(mData.ReadAllBytes("without.json").size(), text.size());
    EXPECT_EQ(mData.ReadAllText("with.json"), text);
    EXPECT_EQ(mData.ReadAllText("without.json"), text);

    mData.WriteAllText("with.json", "short", Bom::With);  // replaces, no leftover tail
    EXPECT_EQ(mData.ReadAllText("with.json"), "short");
}

TEST_F(PersistentDataTest, ListsMatchingFilesAtTopLevelInSortedOrder) {
    mData.CreateDirectory("Data/Temp/nested");
    for (const char* name : {"b.bytes", "a.bytes", "C.bytes", "a.bytes.json", "notes.txt", "x.BYTES"}) {
        mData.WriteAllText(std::string("Data/Temp/") + name, "x", Bom::Without);
    }
    mData.WriteAllText("Data/Temp/nested/deep.bytes", "x", Bom::Without);
    mData.CreateDirectory("Data/Temp/folder.bytes");

    // The pattern must cover the whole name, which leaves out a.bytes.json, and it respects case,
    // which leaves out x.BYTES. The order is by byte value, so 'C' (67) comes before 'a' (97). The
    // subfolder's file and the folder named folder.bytes are not listed.
    EXPECT_EQ(mData.ListFiles("Data/Temp", "*.bytes"), (std::vector<std::string>{"C.bytes", "a.bytes", "b.bytes"}));
    EXPECT_EQ(mData.ListFiles("Data/Temp", "?.bytes*"),
              (std::vector<std::string>{"C.bytes", "a.bytes", "a.bytes.json", "b.bytes"}));
    // Six files were written at the top level; the two folders do not count.
    EXPECT_EQ(mData.ListFiles("Data/Temp", "*").size(), 6u);
    EXPECT_EQ(mData.ListFiles("Data/Temp", "notes.txt"), (std::vector<std::string>{"notes.txt"}));
    EXPECT_THROW(mData.ListFiles("Data/Temp", "nested/*"), std::invalid_argument);
    EXPECT_THROW(mData.ListFiles("Data/Missing", "*.bytes"), std::filesystem::filesystem_error);
}

TEST_F(PersistentDataTest, DeleteAndLastWriteTime) {
    mData.WriteAllText("a.bytes", "x", Bom::Without);
    const auto before = mData.LastWriteTime("a.bytes");
    // Moves the time back on disk instead of sleeping, so the test is quick and does not depend on
    // the clock's resolution.
    std::filesystem::last_write_time(mData.FullPath("a.bytes"), before - std::chrono::hours(1));
    EXPECT_LT(mData.LastWriteTime("a.bytes"), before);

    mData.DeleteFile("a.bytes");
    EXPECT_FALSE(mData.FileExists("a.bytes"));
    mData.DeleteFile("a.bytes");  // missing is fine
    mData.CreateDirectory("folder");
    // std::filesystem::remove would delete an empty folder, so a folder has to be told apart from
    // a file first.
    EXPECT_THROW(mData.DeleteFile("folder"), std::filesystem::filesystem_error);
    EXPECT_TRUE(mData.DirectoryExists("folder"));
    EXPECT_THROW(mData.LastWriteTime("a.bytes"), std::filesystem::filesystem_error);
}

TEST_F(PersistentDataTest, MissingFilesAndFoldersFailClearly) {
    EXPECT_THROW(mData.ReadAllBytes("missing.bytes"), std::filesystem::filesystem_error);
    // Writing does not create missing parent folders; callers create them beforehand.
    EXPECT_THROW(mData.WriteAllBytes("NoFolder/a.bytes", std::vector<std::uint8_t>{1}),
                 std::filesystem::filesystem_error);
    mData.CreateDirectory("folder");
    EXPECT_THROW(mData.ReadAllText("folder"), std::filesystem::filesystem_error);
}

TEST_F(PersistentDataTest, EveryOperationRefusesPathsOutsideTheRoot) {
    // The target folder exists so that a write that got through would succeed and leave a file for
    // the final is_empty check to find.
    std::filesystem::create_directories(mTemp.Path() / "outside");
    const std::vector<std::uint8_t> bytes = {1};
    // Three ways out: climbing at once, climbing after a normal segment, and an absolute path.
    // With the root at mTemp/root, all of them name the same file in outside.
    const std::string escapes[] = {"../outside/x.bytes", "Data/../../outside/x.bytes",
                                   (mTemp.Path() / "outside" / "x.bytes").string()};
    for (const std::string& escape : escapes) {
        SCOPED_TRACE(escape);
        EXPECT_THROW(mData.WriteAllBytes(escape, bytes), std::invalid_argument);
        EXPECT_THROW(mData.WriteAllText(escape, "x", Bom::With), std::invalid_argument);
        // The file does not exist, so filesystem_error here would mean the path had reached the
        // disk before being checked.
        EXPECT_THROW(mData.ReadAllBytes(escape), std::invalid_argument);
        EXPECT_THROW(mData.FileExists(escape), std::invalid_argument);
        EXPECT_THROW(mData.DeleteFile(escape), std::invalid_argument);
        EXPECT_THROW(mData.CreateDirectory(escape), std::invalid_argument);
        EXPECT_THROW(mData.ListFiles(escape, "*"), std::invalid_argument);
        EXPECT_THROW(mData.FullPath(escape), std::invalid_argument);
    }
    EXPECT_TRUE(std::filesystem::is_empty(mTemp.Path() / "outside"));
}

}  // namespace
}  // namespace engine

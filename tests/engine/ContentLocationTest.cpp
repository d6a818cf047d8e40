/*
 * Checks how the content folder is chosen, with an installed one preferred to the checkout, and
 * that the program can find its own path. The folders are made and removed step by step to walk
 * through each outcome.
 */
#include "engine/storage/ContentLocation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ContentLocationTest : public ::testing::Test {
protected:
    ContentLocationTest() {
        // The process id keeps test runs going on at the same time out of each other's folders.
        root = fs::temp_directory_path() / ("kiln-content-location-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "prefix" / "bin");
        fs::create_directories(root / "checkout" / "content");
    }
    ~ContentLocationTest() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(ContentLocationTest, AnInstallPrefixComesBeforeTheBuildTree) {
    // No file is created here; the lookup works from the path alone.
    const fs::path executable = root / "prefix" / "bin" / "kiln";
    const fs::path checkout = root / "checkout" / "content";
    // Not installed: the checkout the build came from.
    EXPECT_EQ(engine::LocateContent(executable, "../share/kiln", checkout), checkout);
    fs::create_directories(root / "prefix" / "share" / "kiln");
    // Paths compare by their text, so the result must come back with the "bin/.." already
    // resolved.
    EXPECT_EQ(engine::LocateContent(executable, "../share/kiln", checkout), root / "prefix" / "share" / "kiln");
    // Neither folder there: nothing, so the caller can say what it looked for.
    fs::remove_all(root / "prefix" / "share");
    fs::remove_all(checkout);
    EXPECT_TRUE(engine::LocateContent(executable, "../share/kiln", checkout).empty());
}

TEST(ContentLocation, TheExecutableIsThisTestProgram) {
    const fs::path self = engine::ExecutablePath();
    EXPECT_TRUE(self.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(self));
    // Tied to the name of the test binary, so renaming that target means changing this line.
    EXPECT_EQ(self.filename(), "engine_tests");
}

}  // namespace

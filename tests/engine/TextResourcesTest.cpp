/*
 * Checks the lookup of text files under a root folder by relative path without extension, using
 * real files in a temporary folder. Each test writes its files first and then loads them through
 * mResources, which shares that folder as its root.
 */
#include "engine/storage/TextResources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "tests/engine/StorageTestSupport.h"

namespace engine {
namespace {

class TextResourcesTest : public ::testing::Test {
protected:
    void Write(const std::string& relative, const std::string& bytes) {
        const std::filesystem::path path = mTemp.Path() / relative;
        std::filesystem::create_directories(path.parent_path());
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before Load is called.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Must stay above mResources, whose initializer reads its path.
    TemporaryFolder mTemp;
    TextResources mResources{mTemp.Path()};
};

TEST_F(TextResourcesTest, LoadsByPathWithoutExtensionWithoutTheSignature) {
    // The first three bytes are the UTF-8 byte order mark, which Load leaves out of Text.
    Write("Strings/en.json", "\xEF\xBB\xBF{\"a\":1}");
    Write("Top.txt", "plain");
    std::shared_ptr<const TextAsset> strings = mResources.Load("Strings/en");
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->Name, "en");
    EXPECT_EQ(strings->Text, "{\"a\":1}");
    ASSERT_NE(mResources.Load("Top"), nullptr);
    EXPECT_EQ(mResources.Load("Top")->Text, "plain");
}

TEST_F(TextResourcesTest, MissingIsNullAndAmbiguousOrEscapingPathsThrow) {
    Write("Strings/en.json", "{}");
    Write("Strings/fr.json", "{}");
    Write("Strings/fr.txt", "");
    EXPECT_EQ(mResources.Load("Strings/de"), nullptr);
    EXPECT_EQ(mResources.Load("Nowhere/en"), nullptr);
    EXPECT_EQ(mResources.Load("Strings/en.json"), nullptr);  // the path has no extension
    EXPECT_EQ(mResources.Load(""), nullptr);
    // fr.json and fr.txt both match this path, and Load throws rather than pick one.
    EXPECT_THROW(mResources.Load("Strings/fr"), std::invalid_argument);
    EXPECT_THROW(mResources.Load("../Strings/en"), std::invalid_argument);
    EXPECT_THROW(mResources.Load("/etc/passwd"), std::invalid_argument);
}

}  // namespace
}  // namespace engine

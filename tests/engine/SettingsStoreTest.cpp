/*
 * Typed settings are written through one store, flushed, and read back through a second store
 * built on the same path, so persistence is proved by the disk and not by memory. Sets and deletes
 * change only the store in memory; Flush carries them to the file, and constructing a store reads
 * it. Load failures surface through LoadError, while a bad key or string value throws at the set.
 */
#include "engine/storage/SettingsStore.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/Files.h"
#include "tests/engine/StorageTestSupport.h"

namespace engine {
namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    TemporaryFolder mTemp;
    // Built from mTemp, so it must stay declared after it: members initialise in declaration
    // order. The fixture does not create the prefs folder itself.
    std::filesystem::path mFile = mTemp.Path() / "prefs" / "settings.json";
};

TEST_F(SettingsStoreTest, EntriesRoundTripThroughTheFile) {
    {
        SettingsStore store(mFile);
        EXPECT_EQ(store.LoadError(), "");
        store.SetString("CustomId", "abc \"quoted\" ✓");
        store.SetString("Empty", "");
        store.SetInt("Settings.Count", std::numeric_limits<std::int32_t>::min());
        store.SetFloat("Settings.Volume", 0.1f);
        store.SetFloat("Tiny", std::numeric_limits<float>::denorm_min());
        store.SetFloat("Inf", -std::numeric_limits<float>::infinity());
        store.SetFloat("NaN", std::numeric_limits<float>::quiet_NaN());
        store.Flush();
    }
    const std::string onDisk = ReadFileText(mFile);
    // ReadFileText drops the three signature bytes and ReadFileBytes keeps them, hence the
    // difference of 3.
    EXPECT_TRUE(ReadFileBytes(mFile).size() == onDisk.size() + 3) << "written with the UTF-8 signature";

    SettingsStore store(mFile);
    EXPECT_EQ(store.LoadError(), "");
    EXPECT_EQ(store.GetString("CustomId"), "abc \"quoted\" ✓");
    // Has tells a stored empty string from a missing key; the "default" fallback below would show
    // up if the entry had been lost.
    EXPECT_TRUE(store.Has("Empty"));
    EXPECT_EQ(store.GetString("Empty", "default"), "");
    EXPECT_EQ(store.GetInt("Settings.Count"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(store.GetFloat("Settings.Volume"), 0.1f);  // the same bits, not a nearby value
    EXPECT_EQ(store.GetFloat("Tiny"), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(store.GetFloat("Inf"), -std::numeric_limits<float>::infinity());
    // NaN never equals itself, so an equality check would fail even after a correct round trip.
    EXPECT_TRUE(std::isnan(store.GetFloat("NaN")));

    struct stat info {};
    ASSERT_EQ(::stat(mFile.c_str(), &info), 0);
    // The mask drops the file type bits, leaving read and write for the owner and nothing for
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsStoreTest, OtherTypeOrMissingKeyGivesTheDefault) {
    SettingsStore store(mFile);
    store.SetString("text", "5");
    store.SetInt("int", 5);
    store.SetFloat("float", 5.0f);
    // Nothing is converted between types: the text "5" is not parsed and the int 5 is not widened.
    // The fallbacks differ from 5, so a conversion would be noticed.
    EXPECT_EQ(store.GetInt("text", -1), -1);
    EXPECT_EQ(store.GetFloat("text", -1.0f), -1.0f);
    EXPECT_EQ(store.GetString("int", "d"), "d");
    EXPECT_EQ(store.GetFloat("int", -1.0f), -1.0f);
    EXPECT_EQ(store.GetInt("float", -1), -1);
    EXPECT_EQ(store.GetString("missing"), "");
    EXPECT_EQ(store.GetInt("missing"), 0);
    EXPECT_EQ(store.GetFloat("missing"), 0.0f);

    store.SetInt("text", 7);  // a set replaces the type as well
    EXPECT_EQ(store.GetInt("text"), 7);
    EXPECT_EQ(store.GetString("text", "d"), "d");
}

TEST_F(SettingsStoreTest, DeleteAndDeleteAllReachTheFileOnlyOnFlush) {
    SettingsStore store(mFile);
    store.SetString("CustomId", "abc");
    store.SetInt("a", 1);
    store.SetInt("b", 2);
    store.Flush();

    store.Delete("CustomId");
    store.Delete("never-set");
    EXPECT_FALSE(store.Has("CustomId"));
    // A fresh store sees the file as of the last flush, where the key still exists.
    EXPECT_TRUE(SettingsStore(mFile).Has("CustomId"));
    store.Flush();
    EXPECT_FALSE(SettingsStore(mFile).Has("CustomId"));
    EXPECT_TRUE(SettingsStore(mFile).Has("a"));

    store.DeleteAll();
    EXPECT_FALSE(store.Has("a"));
    store.Flush();
    SettingsStore reloaded(mFile);
    EXPECT_FALSE(reloaded.Has("a"));
    EXPECT_FALSE(reloaded.Has("b"));
}

TEST_F(SettingsStoreTest, CorruptFileIsReportedReadAsEmptyAndKeptUntilFlush) {
    std::filesystem::create_directories(mFile.parent_path());
    // The uncommented cases are an entry with two types, an unknown type, and three zero bytes,
    // whose explicit length stops the string from ending at the first zero.
    const std::string corrupt[] = {
        "{\"a\": {\"int\": 1}",                 // truncated
        "\xEF\xBB\xBF[1, 2]",                   // not an object
        "{\"a\": 3}",                           // untyped value
        "{\"a\": {\"int\": 4294967296}}",       // int out of range
        "{\"a\": {\"float\": \"1.5x\"}}",       // float text with garbage
        "{\"a\": {\"int\": 1, \"float\": \"1\"}}",
        "{\"a\": {\"bool\": true}}",
        std::string("\0\0\0", 3),
    };
    for (const std::string& text : corrupt) {
        SCOPED_TRACE(text);
        // Without an added signature the bytes on disk equal the text exactly, as the comparison
        // below needs.
        WriteFileTextAtomic(mFile, text, Bom::Without);
        SettingsStore store(mFile);
        EXPECT_NE(store.LoadError().find("cannot load"), std::string::npos) << store.LoadError();
        EXPECT_FALSE(store.Has("a"));
        store.SetInt("b", 2);
        const std::vector<std::uint8_t> kept = ReadFileBytes(mFile);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), text);
        store.Flush();
        EXPECT_EQ(SettingsStore(mFile).LoadError(), "");
        EXPECT_EQ(SettingsStore(mFile).GetInt("b"), 2);
    }
}

TEST_F(SettingsStoreTest, RefusesTextThatIsNotUtf8) {
    SettingsStore store(mFile);
    // 0xC3 opens a two-byte sequence that never continues, and 0xFF cannot occur in UTF-8; values
    // and keys are both checked.
    EXPECT_THROW(store.SetString("k", "\xC3"), std::invalid_argument);
    EXPECT_THROW(store.SetInt("\xFF", 1), std::invalid_argument);
    EXPECT_FALSE(store.Has("k"));
    // The refused sets must leave the store in a state that can still be written.
    store.Flush();
}

}  // namespace
}  // namespace engine

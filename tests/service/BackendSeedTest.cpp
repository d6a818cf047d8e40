// Seeding the title from content/backend/: what a bad seed does (nothing,
// with a clear error) and what a new seed keeps (the players' data).

#include "BackendServiceFixture.h"

#include "engine/storage/Files.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace backend::testing {
namespace {

using engine::Json;

// Each test gets its own copy of the seed files, which it may break or replace, and its own
// database file, which outlives a stop of the service so that a second start finds the first one's
// data.
class BackendSeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        mFolder = std::filesystem::temp_directory_path() / ("kiln-seed-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder / "content");
        // With the default options this copies the files of the folder but not the contents of
        // subfolders.
        std::filesystem::copy(SeedFolder(), mFolder / "content");
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    // Both variants use the same database file. Without content the service starts from what the
    // database already holds, which shows what an earlier seed left there.
    BackendServiceSettings Settings(bool withContent = true) {
        BackendServiceSettings settings = mHarness.DefaultSettings();
        settings.DatabasePath = (mFolder / "service.sqlite3").string();
        if (!withContent) {
            settings.ContentFolder.reset();
        } else {
            settings.ContentFolder = mFolder / "content";
        }
        return settings;
    }

    void Write(const std::string& name, const std::string& text) {
        engine::WriteFileTextAtomic(mFolder / "content" / name, text, engine::Bom::Without);
    }

    // Needs a running service. A missing key also gives an empty string, so tests compare with the
    // expected text.
    std::string Greeting() {
        auto tx = mHarness.Service().Store().Begin();
        return FindTitleData(tx, "Greeting").value_or("");
    }

    // The error a service start gives, or empty when it starts.
    std::string StartError(const BackendServiceSettings& settings) {
        // On success the service stays running, so a test has to stop it before it starts it
        // again.
        try {
            mHarness.Start(settings);
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }

    ServiceHarness mHarness;
    std::filesystem::path mFolder;
};

TEST_F(BackendSeedTest, ABadSeedIsNamedAndChangesNothing) {
    ASSERT_EQ(StartError(Settings()), "");
    ASSERT_EQ(Greeting(), "hello");
    mHarness.Stop();

    struct Case {
        const char* File;
        const char* Text;
        const char* Mentions;
    };
    // Each row breaks one rule: unfinished JSON, a wrong top-level type, a bad rotation or
    // schedule, a repeated or non-text item id, a store item outside the catalogue, a negative
    // deposit and an unknown file name.
    const Case cases[] = {
        {"TitleData.json", R"({"Greeting": "changed", )", "TitleData.json"},
        {"TitleData.json", R"(["not", "an", "object"])", "one JSON object"},
        {"TitleData.json", R"({"DailyRaceRotation": {"Tracks": []}})", "DailyRaceRotation"},
        {"TitleData.json", R"({"DailyRaceRotation": {"Tracks": ["a"], "DurationHours": 5}})", "DailyRaceRotation"},
        {"TitleData.json", R"({"DailyRaceRotation": {"Tracks": ["a"]}, "DailyRaceSchedule": [1]})",
         "DailyRaceSchedule"},
        {"Catalog.json", R"({"CatalogVersion": "main", "Items": [{"ItemId": "a"}, {"ItemId": "a"}]})", "repeated"},
        {"Catalog.json", R"({"CatalogVersion": "main", "Items": [{"ItemId": 5}]})", "ItemId"},
        {"Stores.json", R"([{"StoreId": "S", "Items": [{"ItemId": "not_in_catalogue"}]}])", "not in the catalogue"},
        {"Currencies.json", R"({"EC": {"InitialDeposit": -5}})", "InitialDeposit"},
        {"Extra.json", "{}", "not a seed file"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = mFolder / "content" / c.File;
        // Empty stands for a file that was not there, as with Extra.json; it is removed
        // afterwards, while the others get their text back. Otherwise the next case would start
        // with two bad files, and the error could name the wrong one.
        const std::string original = std::filesystem::exists(file) ? engine::ReadFileText(file) : std::string();
        Write(c.File, c.Text);
        const std::string error = StartError(Settings());
        // The error must name the file as well as the fault, so that whoever edits the seed knows
        // where to look.
        EXPECT_NE(error.find(c.File), std::string::npos) << error;
        EXPECT_NE(error.find(c.Mentions), std::string::npos) << error;
        if (original.empty()) {
            std::filesystem::remove(file);
        } else {
            Write(c.File, original);
        }
    }
    // The database still holds the last good seed.
    ASSERT_EQ(StartError(Settings(false)), "");
    // No seed was read this time, so the greeting comes from the database: the refused seeds, one
    // of them with "changed", left no trace.
    EXPECT_EQ(Greeting(), "hello");
    mHarness.Stop();
    EXPECT_NE(StartError([&] {
                  BackendServiceSettings settings = Settings();
                  // A folder that is set but does not exist is an error, unlike no folder at all,
                  // which the start above accepted.
                  settings.ContentFolder = mFolder / "missing";
                  return settings;
              }()).find("does not exist"),
              std::string::npos);
}

TEST_F(BackendSeedTest, ANewSeedKeepsThePlayersData) {
    ASSERT_EQ(StartError(Settings()), "");
    {
        auto tx = mHarness.Service().Store().Begin();
        // The player is written directly, with fixed ids, so the test needs no client and no
        // login.
        tx.Prepare("INSERT INTO accounts(player_id, entity_id, created_at) VALUES('P1', 'E1', 0)").Run();
        SetBalance(tx, "P1", "EC", 7);
        WriteUserData(tx, "P1", UserDataKind::Private, StringMap<std::string>{{"Kept", "yes"}}, {},
                      UserDataPermission::Private, mHarness.Now());
        // The commit makes the rows last beyond the stop, and the block ends the transaction
        // before the service goes down.
        tx.Commit();
    }
    mHarness.Stop();
    // Only the greeting is left in the new file; the other title keys are missing on purpose.
    Write("TitleData.json", R"({"Greeting": "hello again"})");
    Write("Currencies.json", R"({"EC": {"InitialDeposit": 1000}, "XC": {"InitialDeposit": 3}})");
    ASSERT_EQ(StartError(Settings()), "");
    EXPECT_EQ(Greeting(), "hello again");
    auto tx = mHarness.Service().Store().Begin();
    // Still 7 and not 1000: a changed deposit does not touch a balance the player already has.
    EXPECT_EQ(FindBalance(tx, "P1", "EC"), 7);
    // XC is new with this seed and P1 had no balance in it, so its deposit of 3 applies.
    EXPECT_EQ(FindBalance(tx, "P1", "XC"), 3);
    // Title data is replaced as a whole, so a key that the new file lacks is gone.
    EXPECT_EQ(FindTitleData(tx, "TrackData"), std::nullopt);
    EXPECT_EQ(ReadUserData(tx, "P1", UserDataKind::Private, std::nullopt, false).at("Kept").Value, "yes");
}

TEST_F(BackendSeedTest, AnEmptyFolderIsAnEmptyTitle) {
    for (const auto& entry : std::filesystem::directory_iterator(mFolder / "content")) {
        std::filesystem::remove(entry.path());
    }
    // A README may lie in the folder, whereas Extra.json is refused as an unknown seed file.
    Write("README.md", "not read");
    ASSERT_EQ(StartError(Settings()), "");
    auto tx = mHarness.Service().Store().Begin();
    // Without seed files the service still starts, and the title simply has no data.
    EXPECT_TRUE(ReadTitleData(tx, std::nullopt).empty());
}

}  // namespace
}  // namespace backend::testing

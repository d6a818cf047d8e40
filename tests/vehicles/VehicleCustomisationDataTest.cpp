/*
 * Loads the vehicle customisation catalogue from JSON and checks what a refresh builds: cars,
 * items, their classes, default setups and lookups. The fixture's tests go through the real chain
 * of connection, binding, worker pool and main thread dispatcher, which has to be pumped by hand
 * until the refresh reports back. The last two tests skip that chain and fill a catalogue or a
 * single item directly, to check random picks, warnings, locks and the choice between normal,
 * store and discount price.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "core/storage/PlayFabJsonDatabaseBinding.h"
#include "core/storage/PlayFabJsonReadOnlyFileDatabaseConnection.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/log/LogCapture.h"
#include "engine/storage/TextResources.h"
#include "engine/tasks/MainThreadDispatcher.h"
#include "engine/tasks/WorkerPool.h"
#include "vehicles/VehicleCustomisationData.h"

namespace kiln {
namespace {

using namespace std::chrono_literals;
using Catalogue = VehicleCustomisationData;
using engine::DateTime;
using engine::DateTimeKind;

// The catalogue as the application holds it: a clone over the built-in JSON
// database, refreshed through its binding.
class CatalogueFromContent : public ::testing::Test {
protected:
    std::unique_ptr<Catalogue> Load(std::shared_ptr<engine::TextAsset> text) {
        auto connection = std::make_shared<PlayFabJsonReadOnlyFileDatabaseConnection>(std::move(text));
        auto binding = std::make_shared<PlayFabJsonDatabaseBinding>(connection, Catalogue::DataMappings(), pool,
                                                                    dispatcher);
        engine::JsonObjectSerializer::OverwriteFromJson({{"_name", "VehicleCustomisation"}}, *binding);
        std::unique_ptr<Database> clone = Database::Instantiate(*Catalogue::Asset(connection, {binding}));
        // The clone is made from a Catalogue asset, which is what makes the cast valid. Releasing
        // the first pointer inside the call hands over ownership, so the object has one owner
        // throughout.
        std::unique_ptr<Catalogue> catalogue(static_cast<Catalogue*>(clone.release()));
        catalogue->Initialize();
        // Refresh drives this connection, so Load has to run first.
        mConnection = connection;
        return catalogue;
    }

    // Waits for an asynchronous refresh on the test's own thread. Requests and dispatched
    // callbacks advance only while this loop runs them. The optional stays empty until the
    // callback arrives, which keeps "not done yet" apart from "failed"; after 5 s without an
    // answer the result is false, the same as for a failure.
    bool Refresh(Catalogue& catalogue) {
        std::optional<bool> outcome;
        catalogue.Refresh(std::nullopt, [&](bool success) { outcome = success; });
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!outcome && std::chrono::steady_clock::now() < deadline) {
            mConnection->ProcessRequests(5.0f);
            dispatcher.Pump();
            std::this_thread::sleep_for(1ms);
        }
        return outcome.value_or(false);
    }

    // Reads the shipped content and not a test sample, so an edit to the catalogue's data can fail
    // the tests that use it.
    static std::shared_ptr<engine::TextAsset> Content() {
        const engine::TextResources resources(KILN_CONTENT_DIR);
        auto text = resources.Load("Data/VehicleCustomisationData");
        EXPECT_NE(text, nullptr);
        return std::make_shared<engine::TextAsset>(*text);
    }

    // Members are destroyed in reverse order, so the pool goes before the dispatcher and the log.
    // Keep that order: the binding is given both pool and dispatcher.
    engine::LogCapture log;
    engine::MainThreadDispatcher dispatcher;
    engine::WorkerPool pool{2};

private:
    std::shared_ptr<PlayFabJsonReadOnlyFileDatabaseConnection> mConnection;
};

TEST_F(CatalogueFromContent, ShippedCatalogueLoadsEveryCarAndItemWithDefaults) {
    auto catalogue = Load(Content());
    ASSERT_TRUE(Refresh(*catalogue));
    EXPECT_EQ(log.Count(engine::LogType::Warning), 0);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0);

    // The cars the title data's regions name, in catalogue order, three per class.
    ASSERT_NE(catalogue->FindVehicle("reference_muscle"), nullptr);
    ASSERT_NE(catalogue->FindVehicle("reference_rally"), nullptr);
    EXPECT_EQ(catalogue->VehicleIdsByClass.at("muscle"),
              (std::vector<std::string>{"reference_muscle", "muscle_bruiser", "muscle_stallion"}));
    EXPECT_EQ(catalogue->VehicleIdsByClass.at("rally").size(), 3u);

    const auto& muscle = *catalogue->FindVehicle("reference_muscle");
    EXPECT_EQ(muscle.NameStringId, "REFERENCE_MUSCLE");
    EXPECT_EQ(muscle.CategoryStringId, "CATEGORY_CARMODEL");
    // Icon paths join the category, the id and a fixed ending. For a car the category part is
    // CarModel; for an item it is the item's own category.
    EXPECT_EQ(muscle.IconPath, "UI-Customisation_CarModel/reference_muscle_thumbnail");
    EXPECT_EQ(muscle.VehicleClassId(), "muscle");
    EXPECT_EQ(muscle.DefaultVehicleSetup().VehicleId(), "reference_muscle");
    // Every default item of every car is in the catalogue under its own category.
    for (const auto& [id, vehicle] : catalogue->Vehicles) {
        for (const auto& [category, itemId] : vehicle->DefaultVehicleSetup().ItemIds()) {
            ASSERT_TRUE(itemId.has_value()) << id;
            const auto* item = catalogue->FindItem(*itemId);
            // This has to stop the test, since the next line dereferences the item.
            ASSERT_NE(item, nullptr) << id << " " << *itemId;
            EXPECT_EQ(item->Category(), category) << *itemId;
        }
    }
    const auto& pattern = *catalogue->FindItem("pattern_flames_unique");
    EXPECT_EQ(pattern.CategoryStringId, "CATEGORY_BODYPATTERN");
    EXPECT_EQ(pattern.IconPath, "UI-Customisation_BodyPattern/pattern_flames_unique_thumbnail");
    EXPECT_TRUE(pattern.IsExclusive());
    // The item belongs to one car and takes its class from that car.
    EXPECT_EQ(pattern.VehicleClassId, "muscle");
    EXPECT_TRUE(catalogue->FindItem("paint_orange_metallic")->IsLockable());
    EXPECT_EQ(catalogue->FindItem("paint_orange_metallic")->LockMedalType(), Medal::Bronze);
}

TEST_F(CatalogueFromContent, RefreshingAgainUpdatesTheSameEntriesAndListsEachCarOnce) {
    auto catalogue = Load(Content());
    ASSERT_TRUE(Refresh(*catalogue));
    // The addresses are kept so that they can be compared after the second refresh. Code that
    // holds an entry relies on this: replacing the objects would leave its pointer dangling.
    auto* car = catalogue->Vehicles.at("muscle_bruiser").get();
    auto* item = catalogue->Items.at("rims_sport").get();
    car->ResolveData(900, 700, DateTime::MinValue, DateTime::MaxValue, true);
    item->SetOwnershipState(true);
    ASSERT_TRUE(Refresh(*catalogue));
    EXPECT_EQ(catalogue->Vehicles.at("muscle_bruiser").get(), car);
    EXPECT_EQ(catalogue->Items.at("rims_sport").get(), item);
    // What the resolver pushed in survives.
    EXPECT_EQ(car->PremiumCurrencyCost(), 900);
    EXPECT_TRUE(car->IsAvailable);
    EXPECT_TRUE(item->IsOwned);
    // The id lists are built afresh on a refresh. Appending to the old list would give 6 here.
    EXPECT_EQ(catalogue->VehicleIdsByClass.at("muscle").size(), 3u);
}

TEST_F(CatalogueFromContent, AnItemOfAnUnknownCategoryIsLeftOutAndTheRestStillBuilds) {
    // Both metadata values are strings that themselves hold JSON, hence the escaped quotes. Item
    // "bad" has the number 9 as its category where the others have a name, and "q" names a car
    // that is not in the data.
    auto text = std::make_shared<engine::TextAsset>(
        "VehicleCustomisationData",
        R"({"VehicleMetadata": "{\"car\":{\"BodyPaint\":\"p\",\"VehicleClassId\":\"c\",\"PremiumCurrencyCost\":5}}",
            "ItemMetadata": "{\"bad\":{\"Category\":9},\"p\":{\"Category\":\"BodyPaint\",\"VehicleId\":\"car\"},\"q\":{\"Category\":\"WheelRims\",\"VehicleId\":\"gone\"}}"})");
    auto catalogue = Load(text);
    const bool refreshed = Refresh(*catalogue);
    // Two outcomes are accepted: the bad item is dropped and the rest is built, or the whole batch
    // is refused. A mixture of the two fails.
    if (refreshed) {
        EXPECT_EQ(catalogue->FindItem("bad"), nullptr);
        ASSERT_NE(catalogue->FindItem("p"), nullptr);
        EXPECT_EQ(catalogue->FindItem("p")->VehicleClassId, "c");
        // An exclusive item whose car the catalogue lacks gets no class.
        EXPECT_EQ(catalogue->FindItem("q")->VehicleClassId, "");
    } else {
        // A decoder that refuses the unknown value refuses the batch; nothing is half-applied.
        EXPECT_TRUE(catalogue->Items.empty());
    }
}

TEST(CatalogueLookups, DefaultsAndRandomPicksWarnForUnknownIds) {
    engine::LogCapture log;
    Catalogue catalogue;
    engine::OrderedMap<std::string, Catalogue::CustomisationVehicleData> vehicles;
    for (const char* id : {"a", "b", "c"}) {
        Catalogue::CustomisationVehicleData data;
        data.VehicleClassId = "k";
        data.BodyPaint = std::string("paint_") + id;
        vehicles.insert_or_assign(id, data);
    }
    // The source data is set and built in place, so no connection, binding or thread is involved.
    catalogue.SetSourceData(vehicles, {});
    catalogue.RebuildForTests();

    ASSERT_NE(catalogue.DefaultSetupForVehicleId("b"), nullptr);
    EXPECT_EQ(catalogue.DefaultSetupForVehicleId("b")->GetCategoryItemId(VehicleCustomisationCategory::BodyPaint),
              "paint_b");
    EXPECT_EQ(catalogue.DefaultSetupForVehicleId("zz"), nullptr);
    EXPECT_EQ(catalogue.RandomSetupForClassId("none"), nullptr);
    const auto lines = log.Lines();
    // Exactly two lines: the failed lookups above log one warning each, and the successful ones
    // for "b" log nothing.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Message, "No vehicle setup found for zz");
    EXPECT_EQ(lines[1].Message, "No vehicle setup found for class none");

    // Seeded: the same picks every run, and every car of the class comes up.
    catalogue.SetRandomSeed(7);
    std::map<std::string, int> picks;
    std::vector<std::string> first;
    // With 60 picks among three cars, the chance that one of them is missing is below one in a
    // billion for an even draw, and the fixed seed makes the outcome repeatable.
    for (int i = 0; i < 60; ++i) {
        const auto* setup = catalogue.RandomSetupForClassId("k");
        ASSERT_NE(setup, nullptr);
        ++picks[*setup->VehicleId()];
        first.push_back(*setup->VehicleId());
    }
    EXPECT_EQ(picks.size(), 3u);
    // Setting the same seed again must restart the sequence, so the next 60 picks are compared one
    // by one with the stored ones.
    catalogue.SetRandomSeed(7);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(*catalogue.RandomSetupForClassId("k")->VehicleId(), first[i]);
}

TEST(CatalogueMetadata, PricesDiscountWindowsAndLocks) {
    Catalogue::ItemMetadata item;
    Catalogue::CustomisationItemData data;
    data.Category = VehicleCustomisationCategory::DecalColour;
    data.PremiumCurrencyCost = 120;
    data.LockTierId = "usa_medium";
    data.LockMedalType = Medal::Silver;
    data.LockMedalCount = 0;
    // Neither a class nor a car is given, so the item is not exclusive and its class stays empty.
    item.SetData("decal_red", std::nullopt, data);
    EXPECT_EQ(item.CategoryStringId, "CATEGORY_DECALCOLOUR");
    EXPECT_EQ(item.IconPath, "UI-Customisation_DecalColour/decal_red_thumbnail");
    EXPECT_FALSE(item.IsLockable());  // a medal count of 0 never locks
    EXPECT_FALSE(item.IsExclusive());
    EXPECT_EQ(item.VehicleClassId, "");
    EXPECT_EQ(item.PremiumCurrencyCost(), 120);

    const DateTime start(2026, 5, 1, 0, 0, 0, DateTimeKind::Utc);
    const DateTime end(2026, 5, 8, 0, 0, 0, DateTimeKind::Utc);
    struct Case {
        int override_;
        int discount;
        DateTime now;
        bool available;
        int price;
    };
    // The window excludes its start and includes its end. Without a store price (-1) the price
    // falls back to the item's own 120 when no discount applies. In the last case the window
    // closed on 8 May, so the discount of 50 is out and the store's 200 replaces the 120.
    const Case cases[] = {
        {-1, 0, start, false, 120},                                      // not at exactly its start
        {-1, 0, end, true, 0},                                           // at exactly its end; 0 is a discount
        {-1, 50, DateTime(2026, 5, 3, 0, 0, 0, DateTimeKind::Utc), true, 50},
        {-1, -1, DateTime(2026, 5, 3, 0, 0, 0, DateTimeKind::Utc), false, 120},  // -1 means none
        {200, 50, DateTime(2026, 6, 1, 0, 0, 0, DateTimeKind::Utc), false, 200}, // the store's price wins
    };
    for (const Case& c : cases) {
        // The same item is resolved again for each case, so new values must replace the earlier
        // ones: the discount of -1 has to cancel the 50 set just before it.
        item.ResolveData(c.override_, c.discount, start, end, true);
        EXPECT_EQ(item.DiscountPriceIsAvailable(c.now), c.available) << c.discount;
        EXPECT_EQ(item.GetCurrentPrice(c.now), c.price) << c.discount;
    }
}

}  // namespace
}  // namespace kiln

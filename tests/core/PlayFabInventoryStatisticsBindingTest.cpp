/*
 * Checks how bindings carry player statistics and inventory from a service reply into the maps of
 * a test database, and that both kinds refuse to write. A test sets what the service will answer,
 * makes a database with its bindings and refreshes it, which sends the reads and applies the
 * reply. The maps then mirror the reply: entries it no longer lists disappear. A refresh that
 * fails leaves the database as it was, even when only one of several bindings had trouble.
 */
#include "tests/core/BindingFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiln::testing {
namespace {

using engine::Json;
using engine::LogType;
using Strings = std::vector<std::string>;

class StatisticsBindingTest : public BindingTest {
protected:
    // The field name is passed on unchecked, so a test can name one that is missing or has the
    // wrong type.
    std::shared_ptr<PlayFabPlayerStatisticsDatabaseBinding> StatisticsBinding(const std::string& field,
                                                                              Strings names = {}) {
        return MakeBinding<PlayFabPlayerStatisticsDatabaseBinding>(
            {{"_name", "Stats"}, {"_mappingField", field}, {"_statisticNames", names}});
    }
    static backend::StatisticValue Statistic(const std::string& name, std::int32_t value) {
        backend::StatisticValue statistic;
        statistic.StatisticName = name;
        statistic.Value = value;
        // The same version for all, since the database map keeps only name and value.
        statistic.Version = 4;
        return statistic;
    }
};

TEST_F(StatisticsBindingTest, FillsTheMapAndAnEmptyReplyEmptiesIt) {
    Stats = {Statistic("Laps", 3), Statistic("Wins", 1)};
    auto database = GameTestDatabase::Make(Connection, {StatisticsBinding("Statistics")});
    // An entry no reply mentions, to show that a refresh replaces the contents of the map and does
    // not merely add to them.
    database->Statistics.insert_or_assign("Gone", 9);
    EXPECT_EQ(Refresh(*database), true);
    ASSERT_EQ(Service.Operations(), Strings{"GetPlayerStatistics"});
    EXPECT_TRUE(Service.Calls[0].Body["StatisticNames"].is_null());  // no names: every statistic
    EXPECT_TRUE(Service.Calls[0].Body["StatisticNameVersions"].is_null());
    EXPECT_EQ(database->Statistics, (engine::OrderedMap<std::string, std::int32_t>{{"Laps", 3}, {"Wins", 1}}));

    Stats.clear();
    EXPECT_EQ(Refresh(*database), true);
    EXPECT_TRUE(database->Statistics.empty());
}

TEST_F(StatisticsBindingTest, NamedStatisticsArePackedWithTheOtherReads) {
    Stats = {Statistic("Laps", 3), Statistic("Wins", 1)};
    UserData = {{"UserData-Coins", "8"}};
    auto database = GameTestDatabase::Make(
        Connection, {StatisticsBinding("Statistics", {"Wins"}),
                     DataBinding("Player", DataRequestType::UserData, {{"UserData-Coins", "Coins"}})});
    EXPECT_EQ(Refresh(*database), true);
    ASSERT_EQ(Service.Operations(), Strings{"GetPlayerCombinedInfo"});
    EXPECT_EQ(Service.Calls[0].Body["InfoRequestParameters"]["PlayerStatisticNames"], Json{"Wins"});
    // The service holds Laps as well, but it is not among the names asked for, so it must not
    // reach the map.
    EXPECT_EQ(database->Statistics, (engine::OrderedMap<std::string, std::int32_t>{{"Wins", 1}}));
    EXPECT_EQ(database->Coins, 8);
}

TEST_F(StatisticsBindingTest, AMisconfiguredFieldFailsEveryRefreshThatBringsStatistics) {
    struct Case {
        const char* Field;
        // Matters most in the last case. There the field is right, but Laps comes twice, and the
        // refresh fails instead of letting either 3 or 4 win.
        std::vector<backend::StatisticValue> Reply;
        const char* Message;
    };
    const Case cases[] = {
        {"WideStatistics", {Statistic("Laps", 3)},
         "MappingField 'WideStatistics' does not map to required Dictionary<string,int> field."},
        {"Nope", {Statistic("Laps", 3)}, "MappingField 'Nope' does not map to a valid database field."},
        {"", {Statistic("Laps", 3)}, "MappingField is not set."},
        {"Statistics", {Statistic("Laps", 3), Statistic("Laps", 4)}, "Laps"},  // a name twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        Stats = c.Reply;
        Log.Clear();
        auto database = GameTestDatabase::Make(Connection, {StatisticsBinding(c.Field)});
        // Making the database warns in this way only about a name it cannot find. A field that
        // exists with the wrong type gets no such warning and is reported when statistics arrive.
        const bool known = engine::FieldTable::Of(*database).Find(c.Field) != nullptr;
        EXPECT_EQ(Logged(LogType::Warning,
                         "No matching field on database GameTestDatabase matching " + std::string(c.Field) + "."),
                  !known);
        EXPECT_EQ(Refresh(*database), false);
        EXPECT_TRUE(Logged(LogType::Exception, c.Message));
        // Holds for the doubled name too: the first Laps was usable, but nothing of a failed reply
        // is kept.
        EXPECT_TRUE(database->Statistics.empty());
    }
}

TEST_F(StatisticsBindingTest, WritesAlwaysFail) {
    auto binding = StatisticsBinding("Statistics");
    auto database = GameTestDatabase::Make(Connection, {binding});
    ASSERT_EQ(Refresh(*database), true);
    // Drops the call made by the refresh, so that an empty list afterwards means the write sent
    // nothing.
    Service.Calls.clear();
    EXPECT_EQ(Write(*database), false);
    EXPECT_TRUE(Service.Calls.empty());
    EXPECT_TRUE(Logged(LogType::Exception,
                       "Player Statistic Bindings do not support write. Changes to PlayerStatistics should be "
                       "executed through Cloud Script functions."));
}

class InventoryBindingTest : public BindingTest {
protected:
    // Sends items to maps by class: Paint to Paints, Wheel to Wheels, and the rest to Misc unless
    // they are to be ignored. Mind that _key changes its role. In the class mappings it is the
    // database map and _field the item class, while in the override mappings it is the incoming
    // name and _field the entry's own field, so ItemId is stored as CatalogItem and a currency's
    // Id as Code.
    std::shared_ptr<PlayFabInventoryDatabaseBinding> InventoryBinding(bool ignoreUnhandledTypes = false,
                                                                      const std::string& currencyField = "Currencies") {
        return MakeBinding<PlayFabInventoryDatabaseBinding>(
            {{"_name", "Inventory"},
             {"_currencyField", currencyField},
             {"_currencyOverrideMappings", Json::array({{{"_key", "Id"}, {"_field", "Code"}}})},
             {"_ignoreUnhandledTypes", ignoreUnhandledTypes},
             {"_defaultInventoryField", "Misc"},
             {"_inventoryClassFieldMappings",
              Json::array({{{"_key", "Paints"}, {"_field", "Paint"}}, {{"_key", "Wheels"}, {"_field", "Wheel"}}})},
             {"_inventoryOverrideMappings", Json::array({{{"_key", "ItemId"}, {"_field", "CatalogItem"}}})}});
    }

    // One item for each route: two classes with a map of their own, one class without a mapping,
    // and one item with no class at all. The custom values are Json text, which is why the colour
    // carries its own quotes while the level is a bare 2.
    void StoreSample() {
        Inventory = {Item("i1", "Paint", "P-RED", {{"Level", "2"}, {"Colour", "\"red\""}, {"Extra", "{\"Language\":\"de\"}"}}),
                     Item("i2", "Wheel", "W-1"), Item("i3", "Sticker", "S-1"), Item("i4", "", "X-1")};
    }

    static Strings Keys(const engine::OrderedMap<std::string, OwnedItem>& map) {
        Strings keys;
        for (const auto& [key, entry] : map) {
            keys.push_back(key);
        }
        return keys;
    }
};

TEST_F(InventoryBindingTest, ItemsLandInTheMapOfTheirClass) {
    StoreSample();
    for (bool ignoreUnhandledTypes : {false, true}) {
        SCOPED_TRACE(ignoreUnhandledTypes ? "unhandled types skipped" : "unhandled types in the default field");
        auto database = GameTestDatabase::Make(Connection, {InventoryBinding(ignoreUnhandledTypes)});
        EXPECT_EQ(Refresh(*database), true);
        EXPECT_EQ(Keys(database->Paints), Strings{"i1"});
        EXPECT_EQ(Keys(database->Wheels), Strings{"i2"});
        // An item without a class is treated like one of an unknown class: both land in the
        // default map or are both skipped.
        EXPECT_EQ(Keys(database->Misc), ignoreUnhandledTypes ? Strings{} : (Strings{"i3", "i4"}));

        const OwnedItem& paint = database->Paints.at("i1");
        EXPECT_EQ(paint.CatalogItem, "P-RED");  // the item id, renamed
        // The renamed value goes to CatalogItem alone; the entry's own ItemId stays empty.
        EXPECT_EQ(paint.ItemId, "");
        EXPECT_EQ(paint.ItemClass, "Paint");
        EXPECT_EQ(paint.ItemInstanceId, "i1");
        EXPECT_EQ(paint.UnitPrice, 25u);
        EXPECT_EQ(paint.Level, 2);
        EXPECT_EQ(paint.Colour, "red");
        EXPECT_EQ(paint.Extra.Language, "de");
    }
}

TEST_F(InventoryBindingTest, EntriesAreUpdatedInPlaceAndDroppedWhenTheirItemIsGone) {
    StoreSample();
    auto database = GameTestDatabase::Make(Connection, {InventoryBinding()});
    ASSERT_EQ(Refresh(*database), true);

    // Level changes, Colour is not mentioned, Extra is emptied; an unknown
    // key and an unreadable value are logged and skipped.
    Inventory = {Item("i1", "Paint", "P-RED", {{"Level", "3"}, {"Extra", ""}, {"Sparkle", "1"}}),
                 Item("i3", "Sticker", "S-1", {{"Level", "x"}})};
    Log.Clear();
    EXPECT_EQ(Refresh(*database), true);
    EXPECT_EQ(Keys(database->Paints), Strings{"i1"});
    // The reply no longer lists i2, so its entry goes and leaves the map empty.
    EXPECT_TRUE(database->Wheels.empty());
    EXPECT_EQ(Keys(database->Misc), Strings{"i3"});
    const OwnedItem& paint = database->Paints.at("i1");
    EXPECT_EQ(paint.Level, 3);
    // Custom data is applied key by key to the entry that already exists. A key the reply leaves
    // out keeps its value, whereas an empty text, as for Extra, resets the field.
    EXPECT_EQ(paint.Colour, "red");
    EXPECT_EQ(paint.Extra.Language, "");
    EXPECT_TRUE(Log.Contains(LogType::Error, "No matching field Sparkle"));
    EXPECT_EQ(Log.Count(LogType::Exception), 1);
    // The value x is no number, so Level keeps the 0 it had. Only this field is skipped: the entry
    // stays and the refresh as a whole still succeeds.
    EXPECT_EQ(database->Misc.at("i3").Level, 0);
}

TEST_F(InventoryBindingTest, CurrenciesComeAndGoWithTheirBalances) {
    const engine::DateTime recharge(2024, 5, 1, 13, 0, 0, engine::DateTimeKind::Utc);
    Balances = {{"CR", 100}, {"GM", 5}};
    RechargeTimes.insert_or_assign("GM", backend::VirtualCurrencyRechargeTime{});
    RechargeTimes.at("GM").RechargeMax = 10;
    RechargeTimes.at("GM").RechargeTime = recharge;
    RechargeTimes.at("GM").SecondsToRecharge = 60;
    auto database = GameTestDatabase::Make(Connection, {InventoryBinding()});
    ASSERT_EQ(Refresh(*database), true);
    EXPECT_EQ(Service.Operations(), Strings{"GetUserInventory"});
    ASSERT_EQ(database->Currencies.size(), 2u);
    EXPECT_EQ(database->Currencies.at("CR").Code, "CR");
    EXPECT_EQ(database->Currencies.at("CR").Balance, 100);
    // CR has a balance but no recharge entry, so its recharge fields stay at their defaults.
    EXPECT_EQ(database->Currencies.at("CR").RechargeMax, 0);
    EXPECT_EQ(database->Currencies.at("GM").Balance, 5);
    EXPECT_EQ(database->Currencies.at("GM").RechargeMax, 10);
    EXPECT_EQ(database->Currencies.at("GM").RechargeTime, recharge);

    // The balances decide which currencies exist. CR is dropped, GM goes from 5 to 7 and XP is
    // added.
    Balances = {{"GM", 7}, {"XP", 1}};
    ASSERT_EQ(Refresh(*database), true);
    ASSERT_EQ(database->Currencies.size(), 2u);
    EXPECT_FALSE(database->Currencies.contains("CR"));
    EXPECT_EQ(database->Currencies.at("GM").Balance, 7);
    EXPECT_EQ(database->Currencies.at("XP").Code, "XP");
    EXPECT_EQ(database->Currencies.at("XP").Balance, 1);
}

TEST_F(InventoryBindingTest, AnEmptyReplyEmptiesEveryMap) {
    StoreSample();
    Balances = {{"CR", 100}};
    auto database = GameTestDatabase::Make(Connection, {InventoryBinding()});
    ASSERT_EQ(Refresh(*database), true);
    // Makes sure there is something to remove; empty maps would prove nothing later on.
    ASSERT_FALSE(database->Paints.empty() || database->Misc.empty() || database->Currencies.empty());

    Inventory.clear();
    Balances.clear();
    ASSERT_EQ(Refresh(*database), true);
    EXPECT_TRUE(database->Paints.empty());
    EXPECT_TRUE(database->Wheels.empty());
    EXPECT_TRUE(database->Misc.empty());
    EXPECT_TRUE(database->Currencies.empty());
}

// The database holds copies: a failed refresh leaves them as they were, and
// what a screen did to them does not leak into the binding's entries.
TEST_F(InventoryBindingTest, TheDatabaseHoldsCopiesThatOnlyAnAppliedRefreshChanges) {
    StoreSample();
    // The title binding is here to give the refresh a second part that can be made to fail on its
    // own.
    TitleData = {{"Count-Key", "1"}};
    auto database = GameTestDatabase::Make(
        Connection, {InventoryBinding(), DataBinding("Title", DataRequestType::TitleData, {{"Count-Key", "Count"}})});
    ASSERT_EQ(Refresh(*database), true);
    EXPECT_EQ(Service.Operations(), Strings{"GetPlayerCombinedInfo"});

    Inventory = {Item("i1", "Paint", "P-RED", {{"Level", "9"}})};
    // This text cannot be read as a number, so the title binding fails and the whole refresh with
    // it. The inventory reply was good, yet it must not reach the database either: Level stays 2
    // instead of becoming 9, and the wheel remains.
    TitleData = {{"Count-Key", "bad"}};
    EXPECT_EQ(Refresh(*database), false);
    EXPECT_EQ(database->Paints.at("i1").Level, 2);
    EXPECT_EQ(Keys(database->Wheels), Strings{"i2"});

    TitleData = {{"Count-Key", "2"}};
    database->Paints.at("i1").Colour = "scratched";
    ASSERT_EQ(Refresh(*database), true);
    EXPECT_EQ(database->Paints.at("i1").Level, 9);
    // The reply says nothing about the colour, so red can only come from the entry the binding
    // keeps for itself. Had that entry been shared with the database, the change made above would
    // still show.
    EXPECT_EQ(database->Paints.at("i1").Colour, "red");
    EXPECT_TRUE(database->Wheels.empty());
    EXPECT_EQ(database->Count, 2);
}

TEST_F(InventoryBindingTest, AFieldThatIsNoMapOfEntriesIsReported) {
    Balances = {{"CR", 100}};
    // Count exists but is a plain number, so it cannot hold currencies. This is logged as an error
    // as soon as the database is made, and again as an exception when a refresh fails over it.
    auto database = GameTestDatabase::Make(Connection, {InventoryBinding(false, "Count")});
    EXPECT_TRUE(Log.Contains(LogType::Error, "MappingField 'Count' does not map to required Dictionary<string,T> field."));
    EXPECT_TRUE(Log.Contains(LogType::Error, "CurrencyField 'Count' does not map to a valid database field."));
    EXPECT_EQ(Refresh(*database), false);
    EXPECT_TRUE(Logged(LogType::Exception, "CurrencyField 'Count' does not map to a valid database field."));
    // The failed refresh has not touched the field, which still has its starting value.
    EXPECT_EQ(database->Count, -1);
}

TEST_F(InventoryBindingTest, WritesAlwaysFail) {
    auto database = GameTestDatabase::Make(Connection, {InventoryBinding()});
    ASSERT_EQ(Refresh(*database), true);
    // The refresh has made a call of its own, which must be gone before the check that the write
    // sends none.
    Service.Calls.clear();
    EXPECT_EQ(Write(*database), false);
    EXPECT_TRUE(Service.Calls.empty());
    EXPECT_TRUE(Logged(LogType::Exception,
                       "Inventory Bindings do not support write. Changes to Inventory should be executed through "
                       "Cloud Script functions."));
}

}  // namespace
}  // namespace kiln::testing

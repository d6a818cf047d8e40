// The store manager against the local service: the catalogue and stores
// cached for 300 s, one call of each kind at a time, subscribers, custom
// data, and purchases that are charged once, never retried, and refused
// here when the item or its price is missing.

#include "core/store/PlayFabStoreManager.h"

#include "PlayerServicesFixture.h"

#include <gtest/gtest.h>

namespace kiln::testing {
namespace {

using Manager = PlayFabStoreManager;
using Result = Manager::PurchaseResult;

// The store the service holds for these tests. It sells two of the five catalogue items, rims_gold
// and then decal_star, at prices of its own.
constexpr const char* CustomisationStore = "VisualCustomisationItemStore";

// Writes both kinds of notification into one list shared with other subscribers and with
// callbacks, so a test can check who was told and in what order. The name in front tells apart two
// subscribers of the same class.
class RecordingSubscriber final : public IPlayFabStoreManagerSubscriber {
public:
    explicit RecordingSubscriber(std::vector<std::string>& heard, std::string name)
        : mHeard(heard), mName(std::move(name)) {}
    void OnCatalogRefreshed(const std::string& catalogVersion, PlayFabStoreManager&) override {
        mHeard.push_back(mName + " catalogue " + catalogVersion);
    }
    void OnStoreRefreshed(const std::string& storeId, PlayFabStoreManager&) override {
        mHeard.push_back(mName + " store " + storeId);
    }

private:
    // Held by reference: the list must outlive the subscriber.
    std::vector<std::string>& mHeard;
    std::string mName;
};

// Each test starts with an initialised manager whose cache is still empty. The helpers turn the
// callback interface into plain calls that start an operation, wait for its answer and return it.
class StoreManagerTest : public PlayerServicesTest {
protected:
    StoreManagerTest() { Store.Initialize(); }

    // Returns what the callback was given. A refresh that never answers fails the expectation and
    // also comes back as false, so a caller's ASSERT_TRUE stops the test there.
    bool RefreshCatalogNow() {
        std::optional<bool> outcome;
        Store.RefreshCatalog([&outcome](bool success) { outcome = success; });
        EXPECT_TRUE(Until([&] { return outcome.has_value(); }));
        return outcome.value_or(false);
    }
    bool RefreshStoreNow(const std::string& storeId = CustomisationStore) {
        std::optional<bool> outcome;
        Store.RefreshStore(storeId, [&outcome](bool success) { outcome = success; });
        EXPECT_TRUE(Until([&] { return outcome.has_value(); }));
        return outcome.value_or(false);
    }

    // What a purchase callback was given. An empty Outcome means that no answer has come yet,
    // which is how tests tell a refusal made inside PurchaseItem from one that arrives later.
    struct Purchase {
        std::optional<Result> Outcome;
        std::optional<backend::ItemInstance> Item;
    };
    // The callback writes through a reference, so the Purchase must stay alive until the answer
    // has come.
    Manager::PurchaseCallback Into(Purchase& purchase) {
        return [&purchase](Result result, const std::optional<backend::ItemInstance>& item) {
            purchase.Outcome = result;
            purchase.Item = item;
        };
    }
    // Buys and waits for the answer. An empty storeId buys at the catalogue price; otherwise the
    // price of that store applies.
    Purchase Buy(const std::string& itemId, const std::string& currencyId, const std::string& storeId = "") {
        Purchase purchase;
        Store.PurchaseItem(itemId, currencyId, storeId, Into(purchase));
        EXPECT_TRUE(Until([&] { return purchase.Outcome.has_value(); }));
        return purchase;
    }

    // A fault the request wrappers would retry if they could (HTTP 503).
    static backend::InjectedFault Retryable(int times = 1) {
        backend::InjectedFault fault;
        fault.HttpStatus = 503;
        // With the default of one fault a second attempt would get through, so an unwanted retry
        // shows up as a success and a charge.
        fault.Times = times;
        return fault;
    }
    // A fault no wrapper retries (HTTP 500).
    static backend::InjectedFault Final() {
        backend::InjectedFault fault;
        fault.HttpStatus = 500;
        fault.Times = 1;
        return fault;
    }

    // Client belongs to the base fixture, so it is built before the manager and destroyed after
    // it.
    Manager Store{Client};
};

TEST_F(StoreManagerTest, TheCatalogueIsCachedAndValidFor300Seconds) {
    EXPECT_FALSE(Store.IsCatalogValid());
    // A lookup before the first refresh gives null.
    EXPECT_EQ(Store.GetCatalogItem("car_red"), nullptr);
    ASSERT_TRUE(RefreshCatalogNow());
    const auto calls = Recorder.CallsOf("GetCatalogItems");
    // One call in all: neither the validity check nor the lookup above fetched anything by itself.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Body.at("CatalogVersion"), "DefaultVersion");

    EXPECT_TRUE(Store.IsCatalogValid());
    std::vector<std::string> ids;
    for (const auto& [id, item] : Store.Catalog()) {
        ids.push_back(id);
    }
    // The items keep the order in which the service lists them. A map sorted by id would put
    // car_gold first.
    EXPECT_EQ(ids, (std::vector<std::string>{"car_red", "rims_gold", "decal_star", "free_decal", "car_gold"}));
    const Manager::CatalogItem* rims = Store.GetCatalogItem("rims_gold");
    ASSERT_NE(rims, nullptr);
    // The second argument is the fallback for a currency without a price. Since -7 cannot be a
    // real price, the next line shows that the fallback came back and not some stored value.
    EXPECT_EQ(rims->Price("EC", -7), 40);
    EXPECT_EQ(rims->Price("RM", -7), -7);
    EXPECT_EQ(rims->LocalizedPrice, "");
    ASSERT_TRUE(rims->CustomData.has_value());
    EXPECT_EQ(rims->CustomData->at("HeaderStringId"), "RIMS_GOLD");
    // A number among the values: the item stays, without custom data.
    ASSERT_NE(Store.GetCatalogItem("decal_star"), nullptr);
    EXPECT_FALSE(Store.GetCatalogItem("decal_star")->CustomData.has_value());
    // The one exception is for decal_star. An item that simply has no custom data, such as
    // free_decal below, logs nothing.
    EXPECT_EQ(Log.Count(engine::LogType::Exception), 1);
    EXPECT_FALSE(Store.GetCatalogItem("free_decal")->CustomData.has_value());
    // An unsigned price above the signed range is handed on as it wraps.
    EXPECT_LT(Store.GetCatalogItem("car_gold")->Price("EC", 0), 0);

    Advance(300.0);
    EXPECT_TRUE(Store.IsCatalogValid());  // valid up to and including its time
    Advance(0.001);
    EXPECT_FALSE(Store.IsCatalogValid());
    EXPECT_NE(Store.GetCatalogItem("car_red"), nullptr);  // expired data stays readable
}

// Catalogue and store refreshes each allow one call at a time. The refused caller gets its answer
// inside the call itself, while the running refresh keeps its callback and finishes normally.
TEST_F(StoreManagerTest, ASecondRefreshWhileOneRunsFailsAtOnceAndLeavesTheFirstAlone) {
    std::vector<std::string> heard;
    Store.RefreshCatalog([&heard](bool success) { heard.push_back(success ? "first ok" : "first failed"); });
    Store.RefreshCatalog([&heard](bool success) { heard.push_back(success ? "second ok" : "second failed"); });
    // Checked before any waiting, so the refusal must have come synchronously.
    EXPECT_EQ(heard, std::vector<std::string>{"second failed"});
    ASSERT_TRUE(Until([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[1], "first ok");
    EXPECT_EQ(Recorder.Count("GetCatalogItems"), 1);

    heard.clear();
    Store.RefreshStore(CustomisationStore, [&heard](bool success) { heard.push_back(success ? "a ok" : "a failed"); });
    // The limit covers stores as a group, not each id: a refresh of another store is refused too
    // while the first one runs.
    Store.RefreshStore("Other", [&heard](bool success) { heard.push_back(success ? "b ok" : "b failed"); });
    EXPECT_EQ(heard, std::vector<std::string>{"b failed"});
    ASSERT_TRUE(Until([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[1], "a ok");
    EXPECT_EQ(Recorder.Count("GetStoreItems"), 1);
}

// Covers the difference between the two notifications: a failed catalogue refresh is still
// announced to subscribers, a failed store refresh only reaches the callback of its caller.
TEST_F(StoreManagerTest, SubscribersHearEveryCatalogueAttemptButOnlyStoreSuccesses) {
    std::vector<std::string> heard;
    RecordingSubscriber first(heard, "first");
    RecordingSubscriber second(heard, "second");
    Store.Subscribe(&first);
    Store.Subscribe(&second);
    // The second entry is turned down with a warning. If it were added, "first" would appear twice
    // per refresh in the list below.
    Store.Subscribe(&first);
    EXPECT_TRUE(Logged(engine::LogType::Warning, "Subscribers already contains entry for RecordingSubscriber"));

    ASSERT_TRUE(RefreshCatalogNow());
    Service.InjectFault("GetCatalogItems", Final());
    Store.RefreshCatalog([&heard](bool success) { heard.push_back(success ? "callback ok" : "callback failed"); });
    // Five entries: two subscribers for the refresh that worked, the same two for the one that
    // failed, and the callback. The subscribers are told before the callback.
    ASSERT_TRUE(Until([&] { return heard.size() == 5; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"first catalogue DefaultVersion", "second catalogue DefaultVersion",
                                               "first catalogue DefaultVersion", "second catalogue DefaultVersion",
                                               "callback failed"}));
    // The failure left the cache as it was.
    EXPECT_TRUE(Store.IsCatalogValid());
    EXPECT_NE(Store.GetCatalogItem("car_red"), nullptr);

    heard.clear();
    Store.Unsubscribe(&first);
    // Removing a subscriber that is no longer there only logs a warning.
    Store.Unsubscribe(&first);
    EXPECT_TRUE(Logged(engine::LogType::Warning, "No matching subscriber found for RecordingSubscriber"));
    ASSERT_TRUE(RefreshStoreNow());
    EXPECT_EQ(heard, std::vector<std::string>{"second store VisualCustomisationItemStore"});
    heard.clear();
    Service.InjectFault("GetStoreItems", Final());
    EXPECT_FALSE(RefreshStoreNow());
    EXPECT_TRUE(heard.empty());
    // The manager was given a plain pointer and outlives this local object, so it has to be taken
    // out before the test returns.
    Store.Unsubscribe(&second);
}

// Callers may hold on to the map returned by GetStoreItems: expiry does not empty it, and a
// refresh replaces its contents in place.
TEST_F(StoreManagerTest, ARefreshedStoreKeepsItsObjectAndAnExpiredOneStaysReadable) {
    EXPECT_EQ(Store.GetStoreItems(CustomisationStore), nullptr);
    EXPECT_FALSE(Store.HasValidStore(CustomisationStore));
    ASSERT_TRUE(RefreshStoreNow());
    const auto calls = Recorder.CallsOf("GetStoreItems");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Body.at("StoreId"), CustomisationStore);
    EXPECT_EQ(calls[0].Body.at("CatalogVersion"), "DefaultVersion");

    const Manager::StoreItemMap* view = Store.GetStoreItems(CustomisationStore);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->size(), 2u);
    EXPECT_EQ(view->begin()->first, "rims_gold");  // the store's order
    const Manager::StoreItem* rims = Store.GetStoreItem(CustomisationStore, "rims_gold");
    ASSERT_NE(rims, nullptr);
    EXPECT_EQ(rims->Price("EC"), 30);
    EXPECT_EQ(rims->CustomData->at("Offer"), "Spring");
    EXPECT_EQ(Store.GetStoreItem(CustomisationStore, "car_red"), nullptr);
    EXPECT_EQ(Store.GetStoreItem("Other", "rims_gold"), nullptr);
    // Without a fallback argument a missing price reads as 0 and logs an error. The store sells
    // decal_star for RM only.
    EXPECT_EQ(Store.GetStoreItem(CustomisationStore, "decal_star")->Price("EC"), 0);
    EXPECT_TRUE(Logged(engine::LogType::Error, "Missing price for Currency Id: EC"));

    // One second past the 300 for which a store is valid.
    Advance(301.0);
    EXPECT_FALSE(Store.HasValidStore(CustomisationStore));
    EXPECT_EQ(Store.GetStoreItems(CustomisationStore), view);
    EXPECT_EQ(view->size(), 2u);
    // Changes the price from 30 to 25 behind the manager's back, so that the next refresh has
    // something new to show through the old pointer.
    Sql("UPDATE store_items SET prices = ?1 WHERE store_id = ?2 AND item_id = ?3",
        {R"({"EC": 25})", CustomisationStore, "rims_gold"});
    ASSERT_TRUE(RefreshStoreNow());
    EXPECT_TRUE(Store.HasValidStore(CustomisationStore));
    EXPECT_EQ(Store.GetStoreItems(CustomisationStore), view);  // the same object, new items
    EXPECT_EQ(view->at("rims_gold").Price("EC"), 25);
}

// Follows the EC balance from 150: car_red costs 100 and leaves 50, rims_gold costs 30 in the
// store and leaves 20.
TEST_F(StoreManagerTest, APurchaseIsChargedOnceAndGrantsTheItem) {
    ASSERT_TRUE(RefreshCatalogNow());
    ASSERT_TRUE(RefreshStoreNow());
    const Purchase fromCatalogue = Buy("car_red", "EC");
    EXPECT_EQ(fromCatalogue.Outcome, Result::Success);
    ASSERT_TRUE(fromCatalogue.Item.has_value());
    EXPECT_EQ(fromCatalogue.Item->ItemId, "car_red");
    EXPECT_EQ(Balance("EC"), 50);

    const Purchase fromStore = Buy("rims_gold", "EC", CustomisationStore);
    EXPECT_EQ(fromStore.Outcome, Result::Success);
    EXPECT_EQ(fromStore.Item->UnitPrice, 30u);  // the store's price, not the catalogue's
    EXPECT_EQ(Balance("EC"), 20);

    const auto calls = Recorder.CallsOf("PurchaseItem");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Body.at("CatalogVersion"), "DefaultVersion");
    EXPECT_EQ(calls[0].Body.at("Price"), 100);
    // A purchase from the catalogue sends the store id as null, not as an empty text.
    EXPECT_TRUE(calls[0].Body.at("StoreId").is_null());
    EXPECT_EQ(calls[1].Body.at("StoreId"), CustomisationStore);
    EXPECT_EQ(calls[1].Body.at("Price"), 30);
    // One id per purchase.
    ASSERT_TRUE(calls[0].PurchaseId.has_value());
    ASSERT_TRUE(calls[1].PurchaseId.has_value());
    EXPECT_EQ(calls[0].PurchaseId->size(), 32u);
    // The id is what lets the service recognise a repeated call, so two separate purchases must
    // not share one.
    EXPECT_NE(*calls[0].PurchaseId, *calls[1].PurchaseId);

    // Refused by the service (too little left): reported, nothing charged.
    const Purchase broke = Buy("car_red", "EC");
    // car_red costs 100 and only 20 are left. The manager does not check the balance itself, so
    // the call goes out and the service's refusal comes back as this result.
    EXPECT_EQ(broke.Outcome, Result::InvalidPurchaseError);
    EXPECT_FALSE(broke.Item.has_value());
    EXPECT_EQ(Balance("EC"), 20);
}

// A purchase whose answer is lost may already have been charged, so the manager reports failure
// and does not send it again. Only a call that carries the same id can be repeated without paying
// twice.
TEST_F(StoreManagerTest, ALostAnswerIsNotRetriedAndTheSameIdAgainIsNotChargedTwice) {
    ASSERT_TRUE(RefreshCatalogNow());
    backend::InjectedFault dropped;
    // The service carries out the purchase and only its reply goes missing.
    dropped.DropReply = true;
    dropped.Times = 1;
    Service.InjectFault("PurchaseItem", dropped);
    const Purchase lost = Buy("rims_gold", "EC");
    EXPECT_EQ(lost.Outcome, Result::InvalidPurchaseError);
    // Leaves time for a retry to show up before the calls are counted.
    Settle();
    // The purchase went through; only its answer was lost. No second attempt.
    ASSERT_EQ(Recorder.Count("PurchaseItem"), 1);
    // 150 less the catalogue price of 40, taken once.
    EXPECT_EQ(Balance("EC"), 110);

    // The same call again with its id, as a retry below the manager would
    // send it, gets the first answer and no second charge.
    const RecordingEndpoint::Call sent = Recorder.CallsOf("PurchaseItem")[0];
    // Rebuilt from the recorded body, so the repeated request matches the first in every field.
    const auto request = engine::ClientJsonPlugin::FromJson<backend::PurchaseItemRequest>(sent.Body);
    std::shared_ptr<const backend::PurchaseItemResult> repeated;
    // Goes straight to the client, because another purchase through the manager would get a new id
    // and count as a new purchase. The old id travels in the header.
    Client.PurchaseItem(
        request, [&repeated](const std::shared_ptr<const backend::PurchaseItemResult>& result) { repeated = result; },
        [](const backend::PlayFabError& error) { ADD_FAILURE() << error.ErrorMessage; }, {},
        {{std::string(backend::PurchaseIdHeader), *sent.PurchaseId}});
    ASSERT_TRUE(Until([&] { return repeated != nullptr; }));
    ASSERT_EQ(repeated->Items.size(), 1u);
    EXPECT_EQ(repeated->Items[0].ItemId, "rims_gold");
    EXPECT_EQ(Balance("EC"), 110);

    // A retryable error is not retried for a purchase either.
    Service.InjectFault("PurchaseItem", Retryable());
    // The fault strikes once, so a retry would have succeeded and left 70 instead of 110.
    EXPECT_EQ(Buy("rims_gold", "EC").Outcome, Result::InvalidPurchaseError);
    Settle();
    // The lost call, its repetition and the one answered with 503.
    EXPECT_EQ(Recorder.Count("PurchaseItem"), 3);
    EXPECT_EQ(Balance("EC"), 110);
}

// The manager looks up item and price in its own cache before it calls the service, and a purchase
// that fails this lookup never leaves it.
TEST_F(StoreManagerTest, PurchasesWithoutAnItemOrAPriceAreRefusedHere) {
    ASSERT_TRUE(RefreshCatalogNow());
    ASSERT_TRUE(RefreshStoreNow());
    struct Case {
        const char* Name;
        std::string ItemId;
        std::string CurrencyId;
        std::string StoreId;
    };
    // A named store is the only place searched. car_red is in the catalogue and rims_gold has a
    // catalogue price, yet neither is bought when the given store lacks the item or was never
    // fetched.
    const std::vector<Case> cases = {
        {"unknown item", "jet_pack", "EC", ""},
        {"not in the store", "car_red", "EC", CustomisationStore},
        {"store not fetched", "rims_gold", "EC", "Other"},
        {"store item without a price in EC", "decal_star", "EC", CustomisationStore},
        {"catalogue item without a price", "free_decal", "EC", ""},
        {"price outside the signed range", "car_gold", "EC", ""},
    };
    for (const Case& c : cases) {
        Purchase refused;
        Store.PurchaseItem(c.ItemId, c.CurrencyId, c.StoreId, Into(refused));
        // There is no wait in between: the callback has run before PurchaseItem returns.
        EXPECT_EQ(refused.Outcome, Result::InvalidPurchaseError) << c.Name;  // at once
        EXPECT_FALSE(refused.Item.has_value()) << c.Name;
    }
    EXPECT_TRUE(Logged(engine::LogType::Error, "Missing price for Currency Id: EC"));
    Store.PurchaseItem("jet_pack", "EC", "", nullptr);  // no callback: nothing to answer
    Settle();
    EXPECT_EQ(Recorder.Count("PurchaseItem"), 0);
    EXPECT_EQ(Balance("EC"), 150);
    // The store item's own currency is fine.
    EXPECT_EQ(Buy("decal_star", "RM", CustomisationStore).Outcome, Result::Success);
    EXPECT_EQ(Balance("RM"), 3);
}

// The manager follows one purchase at a time. A second must not replace the id or the callback of
// the first, or the answer for car_red would reach the wrong caller.
TEST_F(StoreManagerTest, APurchaseWhileOneRunsIsRefusedAndTheFirstKeepsItsCallback) {
    ASSERT_TRUE(RefreshCatalogNow());
    Purchase first;
    Purchase second;
    // Not waited for, so this purchase is still out when the next one is tried.
    Store.PurchaseItem("car_red", "EC", "", Into(first));
    const std::string firstId = Store.CurrentPurchaseId();
    Store.PurchaseItem("rims_gold", "EC", "", Into(second));
    EXPECT_EQ(second.Outcome, Result::InvalidPurchaseError);
    EXPECT_EQ(Store.CurrentPurchaseId(), firstId);
    ASSERT_TRUE(Until([&] { return first.Outcome.has_value(); }));
    EXPECT_EQ(first.Outcome, Result::Success);
    EXPECT_EQ(first.Item->ItemId, "car_red");
    EXPECT_EQ(Recorder.Count("PurchaseItem"), 1);
    // Only car_red was paid for: 150 less 100.
    EXPECT_EQ(Balance("EC"), 50);
}

// Answers can arrive after the manager is gone. They must then neither reach into it nor run the
// callbacks it was given.
TEST_F(StoreManagerTest, AManagerDestroyedWithCallsOutIsNotTouchedByTheirAnswers) {
    // A manager of the test's own, since the fixture's Store lives until the test ends.
    auto store = std::make_unique<Manager>(Client);
    store->Initialize();
    // The catalogue has to be there first. Without it the purchase below would be refused at once
    // and set heard before the manager is destroyed.
    ASSERT_TRUE([&] {
        std::optional<bool> done;
        store->RefreshCatalog([&done](bool success) { done = success; });
        return Until([&] { return done.has_value(); });
    }());
    bool heard = false;
    store->RefreshCatalog([&heard](bool) { heard = true; });
    store->PurchaseItem("car_red", "EC", "", [&heard](Result, const std::optional<backend::ItemInstance>&) {
        heard = true;
    });
    // Both the refresh and the purchase are still unanswered here.
    store.reset();
    // Gives the two answers time to arrive.
    Settle();
    EXPECT_FALSE(heard);
}

// Needs no service, as the parser is a static function. Custom data is accepted as an object, or
// as text that holds one, and only if all its values are texts; one bad value discards the whole
// map.
TEST(StoreManagerCustomDataTest, CustomDataBecomesAMapOfTextsOrNone) {
    engine::LogCapture log;
    using Map = engine::OrderedMap<std::string, std::string>;
    struct Case {
        const char* Name;
        engine::Json Data;
        std::optional<Map> Expected;
        // Whether exactly one exception is expected in the log.
        bool Logged;
    };
    // Failures differ in what they log. Text that cannot be turned into a map logs an exception,
    // and so does an object with a value that is not text. Null, an array or a bare number gives
    // no map and stays silent. So "[1]" as text is logged while a real array is not.
    const std::vector<Case> cases = {
        {"null", nullptr, std::nullopt, false},
        {"text", R"({"b": "2", "a": "1"})", Map{{"b", "2"}, {"a", "1"}}, false},
        {"parsed object", engine::Json{{"b", "2"}, {"a", "1"}}, Map{{"b", "2"}, {"a", "1"}}, false},
        {"empty object text", "{}", Map{}, false},
        {"number value", engine::Json{{"a", "1"}, {"n", 3}}, std::nullopt, true},
        {"number value in text", R"({"n": 3})", std::nullopt, true},
        {"malformed text", R"({"a": )", std::nullopt, true},
        {"repeated key", R"({"a": "1", "a": "2"})", std::nullopt, true},
        {"text of an array", "[1]", std::nullopt, true},
        {"array", engine::Json::array({"a"}), std::nullopt, false},
        {"number", 12, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // The log is shared by all cases, so it is emptied to count one case at a time.
        log.Clear();
        const Manager::CustomDataMap parsed = Manager::ParseCustomData(c.Data);
        EXPECT_EQ(parsed, c.Expected) << c.Name;  // in enumeration order
        EXPECT_EQ(log.Count(engine::LogType::Exception), c.Logged ? 1 : 0) << c.Name;
    }
}

}  // namespace
}  // namespace kiln::testing

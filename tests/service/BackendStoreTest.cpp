// Inventory, currencies, the catalogue, stores and purchases of the local
// service, and the faults a test can inject into any operation.

#include "BackendServiceFixture.h"

#include <gtest/gtest.h>

namespace backend::testing {
namespace {

using namespace std::chrono_literals;

// The figures in these tests rest on the seed: a new player has 150 EC, car_red costs 100, and
// rims_gold costs 40 in the catalogue but 30 in the store. A change to the seed's prices or
// deposit changes the expected balances.
class BackendStoreTest : public BackendServiceTest {
protected:
    // Asks the service afresh, so it shows the stored balance and not a client's idea of it. A
    // failed call gives -1, which matches no expected balance. The currency has to be listed even
    // at zero, since at() throws for a missing key.
    std::int32_t Balance(PlayFabClientAPI& client, const std::string& currency = "EC") {
        auto inventory = Call(client, &PlayFabClientAPI::GetUserInventory, GetUserInventoryRequest{});
        EXPECT_TRUE(inventory.Succeeded());
        return inventory.Succeeded() ? inventory.Result->VirtualCurrency.at(currency) : -1;
    }

    // A failed call counts as 0 items, so an expected 1 or 2 also shows that the call worked.
    std::size_t Items(PlayFabClientAPI& client) {
        auto inventory = Call(client, &PlayFabClientAPI::GetUserInventory, GetUserInventoryRequest{});
        return inventory.Succeeded() ? inventory.Result->Inventory.size() : 0;
    }

    // The price is what the buyer believes the item costs, and the service checks it. Without a
    // store id the catalogue price applies, with one the store's price.
    static PurchaseItemRequest Purchase(const std::string& itemId, std::int32_t price,
                                        std::optional<std::string> storeId = std::nullopt) {
        PurchaseItemRequest request;
        request.ItemId = itemId;
        request.Price = price;
        request.VirtualCurrency = "EC";
        request.StoreId = std::move(storeId);
        return request;
    }
};
KILN_BACKEND_BOTH_TRANSPORTS(BackendStoreTest);

TEST_P(BackendStoreTest, CatalogueAndStoreComeFromTheSeed) {
    PlayFabClientAPI& client = NewPlayer("shopper");
    auto catalog = Call(client, &PlayFabClientAPI::GetCatalogItems, GetCatalogItemsRequest{});
    ASSERT_TRUE(catalog.Succeeded());
    // ASSERT, since the lines below index into the list.
    ASSERT_EQ(catalog.Result->Catalog.size(), 3u);
    const CatalogItem& rims = catalog.Result->Catalog[1];
    EXPECT_EQ(rims.ItemId, "rims_gold");
    EXPECT_EQ(rims.CatalogVersion, "main");
    EXPECT_EQ(rims.ItemClass, "WheelRims");
    EXPECT_EQ(rims.VirtualCurrencyPrices->at("EC"), 40u);
    // Compared as parsed JSON, so spacing in the stored text does not matter.
    EXPECT_EQ(engine::ParseJson(rims.CustomData), (engine::Json{{"HeaderStringId", "RIMS_GOLD"}}));
    // An item may have a price list with nothing in it.
    EXPECT_TRUE(catalog.Result->Catalog[2].VirtualCurrencyPrices->empty());

    GetCatalogItemsRequest other;
    // An unknown catalogue version is refused; it does not fall back to "main".
    other.CatalogVersion = "old";
    EXPECT_EQ(Call(client, &PlayFabClientAPI::GetCatalogItems, other).Code(), PlayFabErrorCode::InvalidParams);

    GetStoreItemsRequest store;
    store.StoreId = "VisualCustomisationItemStore";
    auto items = Call(client, &PlayFabClientAPI::GetStoreItems, store);
    ASSERT_TRUE(items.Succeeded());
    EXPECT_EQ(items.Result->StoreId, "VisualCustomisationItemStore");
    ASSERT_EQ(items.Result->Store.size(), 1u);
    // The store asks 30 for what the catalogue lists at 40; the purchase tests below depend on
    // this difference.
    EXPECT_EQ(items.Result->Store[0].VirtualCurrencyPrices->at("EC"), 30u);
    EXPECT_EQ(items.Result->Store[0].CustomData.at("EndDateUTC"), "2024-02-01T00:00:00Z");
    store.StoreId = "Nowhere";
    EXPECT_EQ(Call(client, &PlayFabClientAPI::GetStoreItems, store).Code(), PlayFabErrorCode::StoreNotFound);

    EXPECT_EQ(Balance(client, "EC"), 150);  // the initial deposit
    EXPECT_EQ(Balance(client, "RM"), 0);
}

TEST_P(BackendStoreTest, APurchaseChargesThePriceAndGrantsTheItem) {
    PlayFabClientAPI& client = NewPlayer("buyer");
    // Naming the store makes 30 the right price: 150 - 30 leaves 120.
    auto bought = Call(client, &PlayFabClientAPI::PurchaseItem, Purchase("rims_gold", 30, "VisualCustomisationItemStore"));
    ASSERT_TRUE(bought.Succeeded()) << bought.Error->ErrorMessage;
    ASSERT_EQ(bought.Result->Items.size(), 1u);
    const ItemInstance& item = bought.Result->Items[0];
    EXPECT_EQ(item.ItemId, "rims_gold");
    EXPECT_EQ(item.ItemClass, "WheelRims");
    EXPECT_EQ(item.UnitPrice, 30u);
    EXPECT_EQ(item.UnitCurrency, "EC");
    // Exact equality works because the harness clock stands still until Advance is called.
    EXPECT_EQ(item.PurchaseDate, mHarness.Now());
    EXPECT_EQ(Balance(client), 120);

    // No store this time, so the catalogue price counts: 120 - 100 leaves 20.
    ASSERT_TRUE(Call(client, &PlayFabClientAPI::PurchaseItem, Purchase("car_red", 100)).Succeeded());
    EXPECT_EQ(Balance(client), 20);
    auto inventory = Call(client, &PlayFabClientAPI::GetUserInventory, GetUserInventoryRequest{});
    ASSERT_EQ(inventory.Result->Inventory.size(), 2u);
    // The inventory lists the earlier purchase first, under the same instance id that the purchase
    // returned.
    EXPECT_EQ(inventory.Result->Inventory[0].ItemInstanceId, item.ItemInstanceId);
    EXPECT_EQ(inventory.Result->Inventory[1].ItemId, "car_red");
}

TEST_P(BackendStoreTest, ARefusedPurchaseChargesNothing) {
    PlayFabClientAPI& client = NewPlayer("poor");
    // Leaves 150 - 100 = 50. That is too little for another car_red but enough for rims_gold at 30
    // or 40, so the refusals of the rims below cannot come from a lack of money.
    ASSERT_TRUE(Call(client, &PlayFabClientAPI::PurchaseItem, Purchase("car_red", 100)).Succeeded());
    ASSERT_EQ(Balance(client), 50);

    struct Case {
        PurchaseItemRequest Request;
        PlayFabErrorCode Expected;
    };
    // The player has no RM, yet InvalidParams is expected and not InsufficientFunds: the price is
    // checked before the balance.
    PurchaseItemRequest otherCurrency = Purchase("car_red", 100);
    otherCurrency.VirtualCurrency = "RM";
    // Offers 0 for an item without an EC price, to show that a missing price does not mean free.
    PurchaseItemRequest unknownCurrency = Purchase("free_decal", 0);
    // The price must match exactly in both directions: 30 is too low for the catalogue, and 40 is
    // refused in the store that asks 30. An item that exists in the catalogue but not in the named
    // store counts as not found.
    const Case cases[] = {
        {Purchase("car_red", 100), PlayFabErrorCode::InsufficientFunds},
        {Purchase("rims_gold", 30), PlayFabErrorCode::InvalidParams},  // the catalogue price is 40
        {Purchase("rims_gold", 40, "VisualCustomisationItemStore"), PlayFabErrorCode::InvalidParams},
        {Purchase("car_red", 100, "VisualCustomisationItemStore"), PlayFabErrorCode::ItemNotFound},
        {Purchase("rims_gold", 30, "Nowhere"), PlayFabErrorCode::StoreNotFound},
        {Purchase("no_such_item", 1), PlayFabErrorCode::ItemNotFound},
        {otherCurrency, PlayFabErrorCode::InvalidParams},
        {unknownCurrency, PlayFabErrorCode::InvalidParams},  // no price in EC
        {Purchase("", 1), PlayFabErrorCode::InvalidParams},
    };
    for (const Case& c : cases) {
        auto refused = Call(client, &PlayFabClientAPI::PurchaseItem, c.Request);
        EXPECT_EQ(refused.Code(), c.Expected) << c.Request.ItemId << " " << c.Request.Price;
        // Gives 0 when the purchase went through, so that case fails the comparison and does not
        // read an empty optional.
        EXPECT_EQ(refused.Error.has_value() ? refused.Error->HttpCode : 0, 400);
    }
    // The cases ran one after another on the same account, so a single wrong charge or grant would
    // show here.
    EXPECT_EQ(Balance(client), 50);
    EXPECT_EQ(Items(client), 1u);
}

TEST_P(BackendStoreTest, APurchaseRetriedAfterADroppedReplyChargesOnce) {
    PlayFabClientAPI& client = NewPlayer("retrier");
    // The id in this header is what marks later calls as repeats of the same purchase.
    const ExtraHeaders purchaseId{{std::string(PurchaseIdHeader), "purchase-0001"}};
    InjectedFault drop;
    // The operation still runs and only its answer is thrown away. Times = 1 lets the retry's
    // answer through.
    drop.DropReply = true;
    drop.Times = 1;
    Service().InjectFault("PurchaseItem", drop);

    auto lost = Call(client, &PlayFabClientAPI::PurchaseItem, Purchase("car_red", 100), purchaseId);
    EXPECT_EQ(lost.Code(), PlayFabErrorCode::ConnectionError);
    // No HTTP answer arrived, so there is no status to report.
    EXPECT_EQ(lost.Error->HttpCode, 0);
    EXPECT_EQ(Balance(client), 50);  // it went through: only the answer was lost

    auto retried = Call(client, &PlayFabClientAPI::PurchaseItem, Purchase("car_red", 100), purchaseId);
    // With 50 left, a new purchase at 100 would be refused. Success therefore means the service
    // recognised the id and answered for the purchase already made.
    ASSERT_TRUE(retried.Succeeded());
    auto again = Call(client, &PlayFabClientAPI::PurchaseItem, Purchase("car_red", 100), purchaseId);
    ASSERT_TRUE(again.Succeeded());
    // A repeat does not use up the id: further calls return the same item instance.
    EXPECT_EQ(again.Result->Items[0].ItemInstanceId, retried.Result->Items[0].ItemInstanceId);
    EXPECT_EQ(Balance(client), 50);
    EXPECT_EQ(Items(client), 1u);

    // The same id for another purchase is a mistake of the caller.
    auto reused = Call(client, &PlayFabClientAPI::PurchaseItem, Purchase("rims_gold", 40), purchaseId);
    // The 50 left would pay for the rims at 40, so this refusal is due to the id and not to the
    // money.
    EXPECT_EQ(reused.Code(), PlayFabErrorCode::InvalidParams);
    // An id of 65 characters is too long for the service, which refuses the purchase and does not
    // run it without an id.
    const ExtraHeaders badId{{std::string(PurchaseIdHeader), std::string(65, 'x')}};
    EXPECT_EQ(Call(client, &PlayFabClientAPI::PurchaseItem, Purchase("rims_gold", 40), badId).Code(),
              PlayFabErrorCode::InvalidParams);
    EXPECT_EQ(Balance(client), 50);

    // Without an id every call is a purchase of its own.
    ASSERT_TRUE(Call(client, &PlayFabClientAPI::PurchaseItem, Purchase("rims_gold", 40)).Succeeded());
    // The first call took 50 - 40 = 10. The second is refused for lack of money, which shows it
    // was not taken for a repeat.
    EXPECT_EQ(Call(client, &PlayFabClientAPI::PurchaseItem, Purchase("rims_gold", 40)).Code(),
              PlayFabErrorCode::InsufficientFunds);
    EXPECT_EQ(Balance(client), 10);
    EXPECT_EQ(Items(client), 2u);
}

// Fifty attempts in flight at once, each a purchase of its own, with money
// for one: one is bought, the rest are refused, and the balance is right.
TEST_P(BackendStoreTest, ConcurrentPurchasesWithMoneyForOneBuyExactlyOne) {
    PlayFabClientAPI& client = NewPlayer("crowd");
    ASSERT_EQ(Balance(client), 150);
    constexpr int Attempts = 50;
    // Plain counters without a lock: the callbacks run from the pump below, on this same thread.
    int answered = 0;
    int bought = 0;
    int refused = 0;
    std::vector<PlayFabErrorCode> otherErrors;
    for (int i = 0; i < Attempts; ++i) {
        // Calls the client directly, because Call waits for each answer and would make the
        // purchases run one by one. No purchase id is sent, so none of them counts as a repeat.
        client.PurchaseItem(
            Purchase("car_red", 100),
            [&](std::shared_ptr<const PurchaseItemResult>) {
                ++bought;
                ++answered;
            },
            [&](const PlayFabError& error) {
                if (error.Error == PlayFabErrorCode::InsufficientFunds) {
                    ++refused;
                } else {
                    // Kept apart from the refusals, so that a connection error cannot pass for a
                    // lack of money.
                    otherErrors.push_back(error.Error);
                }
                ++answered;
            },
            {}, {});
    }
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (answered < Attempts && std::chrono::steady_clock::now() < deadline) {
        mDispatcher.Pump();
        std::this_thread::sleep_for(1ms);
    }
    // Checked first and fatally, as the totals below mean nothing while answers are outstanding.
    ASSERT_EQ(answered, Attempts);
    EXPECT_TRUE(otherErrors.empty()) << otherErrors.size() << " failed otherwise";
    EXPECT_EQ(bought, 1);
    // One purchase leaves 150 - 100 = 50, short of the next 100, so the other 49 must fail.
    EXPECT_EQ(refused, Attempts - 1);
    EXPECT_EQ(Balance(client), 50);
    EXPECT_EQ(Items(client), 1u);
}

TEST_P(BackendStoreTest, AnInjectedErrorReachesTheCallerAndRunsNothing) {
    PlayFabClientAPI& client = NewPlayer("faulty");
    InjectedFault fault;
    fault.HttpStatus = 429;
    fault.Error = PlayFabErrorCode::APIClientRequestRateLimitExceeded;
    // The fault covers the next two purchases and is then spent, so the third one at the end goes
    // through.
    fault.Times = 2;
    Service().InjectFault("PurchaseItem", fault);
    for (int i = 0; i < 2; ++i) {
        auto refused = Call(client, &PlayFabClientAPI::PurchaseItem, Purchase("car_red", 100));
        EXPECT_EQ(refused.Code(), PlayFabErrorCode::APIClientRequestRateLimitExceeded);
        EXPECT_EQ(refused.Error->HttpCode, 429);
    }
    // The full deposit is still there, so neither failed call reached the purchase itself.
    EXPECT_EQ(Balance(client), 150);
    EXPECT_TRUE(Call(client, &PlayFabClientAPI::PurchaseItem, Purchase("car_red", 100)).Succeeded());

    InjectedFault unavailable;
    // With no error code given, status 503 reaches the client as ServiceUnavailable. With no Times
    // given, the fault stays: the second call fails as well, until ClearFaults.
    unavailable.HttpStatus = 503;
    Service().InjectFault("GetTime", unavailable);
    auto time = Call(client, &PlayFabClientAPI::GetTime, GetTimeRequest{});
    EXPECT_EQ(time.Code(), PlayFabErrorCode::ServiceUnavailable);
    EXPECT_EQ(time.Error->HttpCode, 503);
    EXPECT_EQ(Call(client, &PlayFabClientAPI::GetTime, GetTimeRequest{}).Code(), PlayFabErrorCode::ServiceUnavailable);
    Service().ClearFaults();
    EXPECT_TRUE(Call(client, &PlayFabClientAPI::GetTime, GetTimeRequest{}).Succeeded());
}

TEST_P(BackendStoreTest, ADelayedReplyComesLate) {
    PlayFabClientAPI& client = NewPlayer("patient");
    InjectedFault slow;
    // Far below the client's ten-second time-out, so the call is late but still succeeds.
    slow.Delay = 300ms;
    slow.Times = 1;
    Service().InjectFault("GetTime", slow);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(Call(client, &PlayFabClientAPI::GetTime, GetTimeRequest{}).Succeeded());
    // Only a lower bound, since a busy machine may add any amount of time.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

// Over HTTP a reply slower than the client's time-out is no reply; the
// write it answers still happened.
TEST(BackendHttpFaultTest, AReplyBeyondTheTimeOutIsAConnectionError) {
    // A plain TEST with a harness of its own, as the time-out exists only over HTTP. The harness,
    // dispatcher and client are declared in this order so that they are destroyed in reverse, the
    // service last.
    ServiceHarness harness(TransportKind::Http);
    harness.Start();
    engine::MainThreadDispatcher dispatcher;
    PlayFabClientAPI client(dispatcher, harness.MakeTransport(dispatcher, 1), "K1LN");
    // Takes the flag by reference, so it sees the change that a callback makes during the pump.
    // Its ten seconds outlast both the one-second time-out and the three-second delay.
    auto wait = [&](const bool& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            dispatcher.Pump();
            std::this_thread::sleep_for(1ms);
        }
        return done;
    };
    bool loggedIn = false;
    LoginWithCustomIDRequest login;
    login.CustomId = "slow";
    login.CreateAccount = true;
    // Both callbacks set the flag, which only means answered; IsClientLoggedIn below tells whether
    // it worked.
    client.LoginWithCustomID(login, [&](auto) { loggedIn = true; }, [&](const PlayFabError&) { loggedIn = true; });
    ASSERT_TRUE(wait(loggedIn));
    ASSERT_TRUE(client.IsClientLoggedIn());

    InjectedFault slow;
    // Three times the client's one-second time-out, so the client gives up well before the reply
    // is sent.
    slow.Delay = 3s;
    slow.Times = 1;
    harness.Service().InjectFault("UpdateUserData", slow);
    UpdateUserDataRequest update;
    update.Data = StringMap<std::string>{{"Saved", "yes"}};
    std::optional<PlayFabError> error;
    bool done = false;
    client.UpdateUserData(update, [&](auto) { done = true; }, [&](const PlayFabError& e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(wait(done));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Error, PlayFabErrorCode::ConnectionError);

    // Must be cleared, or the next wait would return at once on the old answer.
    done = false;
    std::shared_ptr<const GetUserDataResult> data;
    client.GetUserData(GetUserDataRequest{}, [&](auto result) {
        data = result;
        done = true;
    }, [&](const PlayFabError&) { done = true; });
    // The fault is set for UpdateUserData only, so this read is not delayed. It is sent about one
    // second after the write and has one second to be answered, which is before the three-second
    // delay is over. The write must therefore take effect before the delay, not after it.
    ASSERT_TRUE(wait(done));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Data.at("Saved").Value, "yes");
}

}  // namespace
}  // namespace backend::testing

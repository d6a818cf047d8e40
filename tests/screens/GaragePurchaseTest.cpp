// The purchase flow the garage and store share, under pressure: many
// attempts at once by one player, and a price that moves under an open
// dialog.

#include <gtest/gtest.h>

#include "data/Globals.h"
#include "screens/garage/PurchaseItemConfirmDialog.h"
#include "tests/screens/GarageTestSupport.h"

namespace kiln::test {
namespace {

class GaragePurchaseTest : public GarageTest {};

TEST_F(GaragePurchaseTest, FiftyAttemptsAtOnceWithMoneyForOneBuyExactlyOne) {
    constexpr int Attempts = 50;
    SetBalance(1000);  // the Bruiser's offer price, once
    const auto* car = Catalogue.FindVehicle("muscle_bruiser");
    const engine::DateTime now = TitleData::UTCServerTime();
    // Each attempt has its own store manager, so none waits for another on the client.
    std::vector<std::unique_ptr<PlayFabStoreManager>> stores;
    std::vector<GarageServices> services(Attempts, Services);
    std::vector<GaragePurchaseFlow> flows(Attempts);
    for (int i = 0; i < Attempts; ++i) {
        stores.push_back(std::make_unique<PlayFabStoreManager>(*Client));
        stores.back()->Initialize();
        std::optional<bool> fetched;
        stores.back()->RefreshStore(std::string(Globals::StoreId_VisualCustomisation), [&](bool ok) { fetched = ok; });
        ASSERT_TRUE(Until([&] { return fetched.has_value(); }));
        services[static_cast<std::size_t>(i)].Store = stores.back().get();
        ASSERT_EQ(flows[static_cast<std::size_t>(i)].Begin(services[static_cast<std::size_t>(i)], car->Id, car->Name,
                                                           car->CategoryStringId, car->GetCurrentPrice(now),
                                                           car->DiscountPriceIsAvailable(now), nullptr,
                                                           "DESC_PURCHASE_CONFIRMATION_COSMETIC_ITEM"),
                  GaragePurchaseFlow::Start::Confirm);
    }
    int succeeded = 0;
    int failed = 0;
    for (int i = 0; i < Attempts; ++i) {
        flows[static_cast<std::size_t>(i)].Purchase(services[static_cast<std::size_t>(i)],
                                                    [&](bool success) { ++(success ? succeeded : failed); }, nullptr);
    }
    ASSERT_TRUE(Until([&] { return succeeded + failed == Attempts; }, 60.0));
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(ServiceInventoryCount("muscle_bruiser"), 1);
    EXPECT_EQ(ServiceBalance(), 0);
    ASSERT_TRUE(Until([&] { return !Player->IsRefreshing(); }));
    EXPECT_EQ(Player->GetCurrencyBalance("EC"), 0);
}

TEST_F(GaragePurchaseTest, APriceThatMovedSinceTheDialogOpenedIsNotCharged) {
    SetBalance(5000);
    const auto* paint = Catalogue.FindItem("paint_silver_metallic");
    GaragePurchaseFlow flow;
    // The player saw 250 (say, an old cached price); the store now asks 300.
    ASSERT_EQ(flow.Begin(Services, paint->Id, paint->Name, paint->CategoryStringId, 250, true, nullptr,
                         "DESC_PURCHASE_CONFIRMATION_COSMETIC_ITEM"),
              GaragePurchaseFlow::Start::Confirm);
    std::optional<bool> outcome;
    flow.Purchase(Services, [&](bool success) { outcome = success; }, nullptr);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(ServiceBalance(), 5000);
    EXPECT_FALSE(flow.PendingOffer().has_value());
}

}  // namespace
}  // namespace kiln::test

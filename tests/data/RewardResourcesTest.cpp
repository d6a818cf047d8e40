/*
 * Checks how a reward finds its icon and thumbnail: both are looked up in the "UI-Rewards/any"
 * collection under keys that contain the reward's currency. The test owns the textures and the
 * collection holds wrappers around them, so pictures can be compared by address. The log capture
 * is created first so that it sees the warning for a missing key.
 */
#include "core/resources/ResourceManager.h"
#include "data/Challenge.h"
#include "engine/log/LogCapture.h"
#include "engine/rendering/Texture2D.h"
#include "tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kiln {
namespace {

using test::StoredPicture;

TEST(RewardResourcesTest, PicturesComeFromTheRewardsCollectionByCurrency) {
    engine::LogCapture log;
    ResourceManager resources;
    auto icon = std::make_unique<engine::Texture2D>("Icon_CurrencyEC_64", engine::RgbaImage{});
    auto thumbnail = std::make_unique<engine::Texture2D>("Thumbnail_StoreCurrencyEC_256", engine::RgbaImage{});
    ResourceManager::ResourceCollection& rewards = resources.GetOrCreateResourceCollection("UI-Rewards/any");
    rewards.Add("Icon_CurrencyEC_64", std::make_unique<StoredPicture>(icon.get()));
    rewards.Add("Thumbnail_StoreCurrencyEC_256", std::make_unique<StoredPicture>(thumbnail.get()));

    Reward reward;
    reward.Set("EC", 25);
    reward.FetchResources(resources);
    EXPECT_EQ(reward.Icon(), icon.get());
    EXPECT_EQ(reward.Thumbnail(), thumbnail.get());

    // Held pictures are not looked up again; released ones are.
    rewards.Remove("Icon_CurrencyEC_64");
    reward.FetchResources(resources);
    EXPECT_EQ(reward.Icon(), icon.get());
    reward.ReleaseResources();
    EXPECT_EQ(reward.Icon(), nullptr);
    EXPECT_EQ(reward.Thumbnail(), nullptr);
    // Both pictures are null here, so both keys are looked up again. The thumbnail is still
    // stored, while the removed icon stays null and logs the warning.
    reward.FetchResources(resources);
    EXPECT_EQ(reward.Icon(), nullptr);
    EXPECT_EQ(reward.Thumbnail(), thumbnail.get());
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "No resources exists for key Icon_CurrencyEC_64"));

    // Another currency has pictures of its own.
    Reward other;
    // The collection has no key with RM, so both stay null although an EC thumbnail is still
    // stored.
    other.Set("RM", 1);
    other.FetchResources(resources);
    EXPECT_EQ(other.Icon(), nullptr);
    EXPECT_EQ(other.Thumbnail(), nullptr);
}

}  // namespace
}  // namespace kiln

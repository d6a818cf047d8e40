// The scripted menu walk of the game's second launch, with the store and the
// garage the game itself places behind the menu's exits.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/StorageTestSupport.h"
#include "tests/screens/MenuLaunchSupport.h"

namespace kiln::test {
namespace {

// Compares whole lines, so a line that merely contains the wanted text does not count as found.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(MenuWalkTest, TheSecondLaunchWalksIntoTheRealStoreAndGarageAndBack) {
    engine::TemporaryFolder folder;
    // Both launches share one folder, so the second starts from what the new player's run stored
    // there. A failed first launch stops the test, because the walk would then begin from an
    // unknown state.
    const MenuLaunch first = LaunchMenu(folder.Path(), NewPlayerScript);
    ASSERT_TRUE(first.Passed) << first.Failure;

    const MenuLaunch second = LaunchMenu(folder.Path(), MenuWalkScript());
    ASSERT_TRUE(second.Passed) << second.Failure << "\n" << ::testing::PrintToString(second.Lines);
    // Each press is looked up on its own, so this loop proves that a press took place but not its
    // order or how often it happened. The failure message names the missing press.
    for (const char* press : {"press Store Back", "press Garage MetroButton", "press CarSelect Back",
                              "press Garage Home", "press CarSelect CustomiseButton", "press CustomisationBody WheelsTab",
                              "press CustomisationWheels BodyTab",
                              "press CustomisationBody Back", "press CarSelect PurchaseButton",
                              "press InsufficientFundsDialog CancelButton", "press CarSelect Home",
                              "press GameModeSelect Back"}) {
        EXPECT_TRUE(Has(second.Lines, press)) << press;
    }
}

}  // namespace
}  // namespace kiln::test

#include <gtest/gtest.h>

#include <filesystem>

#include "screens/events/DailyRaceLanding.h"
#include "screens/events/EventsRegistration.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/widgets/WidgetTypes.h"

namespace kiln::test {
namespace {

class EventsContentTest : public AssetTest {
protected:
    EventsContentTest() : AssetTest(std::filesystem::path(KILN_CONTENT_DIR)) {
        RegisterUIViewComponents();
        RegisterWidgetTypes();
        RegisterPlayablesComponents();
        RegisterEventsTypes();
    }
};

TEST_F(EventsContentTest, TheLandingViewBindsItsFourEventButtons) {
    auto handle = assetSystem->LoadAssetAsync<DailyRaceLandingView>("UI/Events/DailyRaceLanding");
    DailyRaceLandingView* view = handle.WaitForCompletion();
    ASSERT_NE(view, nullptr) << ::testing::PrintToString(Reports());
    EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
    for (const auto* widget : {&view->_dailyRaceButtonWidget, &view->_proCupButtonWidget,
                               &view->_previousDailyRaceButtonWidget, &view->_previousProCupButtonWidget}) {
        ASSERT_TRUE(*widget);
        const DailyRaceModeButtonWidget& shown = **widget;
        EXPECT_TRUE(shown.Button && shown._currentStandingsWiget && shown._nextDailyTimeText &&
                    shown._tierDifficultyWidget && shown._trackNameText)
            << shown.gameObject()->name();
        EXPECT_EQ(shown.Button->_buttonStates.size(), 6u);
    }
    EXPECT_EQ(view->DailyRaceButton()->gameObject()->name(), "DailyRaceButton");
}

}  // namespace
}  // namespace kiln::test

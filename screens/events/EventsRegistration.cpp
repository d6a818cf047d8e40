/*
 * Describes the event widgets and views to the engine in two separate ways. The tables at
 * namespace scope list the reflected fields of a type and name the base it builds on.
 * RegisterEventsTypes then enters the component types in the registry under their names, together
 * with the canvas and dialog types their templates need. Neither step brings the other with it, so
 * a new widget with editor fields needs both a table and a registration. Registration goes through
 * a check by name, which makes calling it again harmless.
 */
#include "screens/events/EventsRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ScrollRect.h"
#include "ui/dialogs/GenericDialogs.h"
#include "engine/ui/Slider.h"
#include "screens/events/Challenges.h"
#include "screens/events/DailyRaceLanding.h"
#include "screens/events/DailyRacePreviousEvent.h"
#include "screens/events/DailyRaceRankings.h"
#include "screens/events/DailyRaceScreens.h"
#include "screens/events/EventRewardSplashes.h"
#include "screens/events/Leaderboard.h"
#include "screens/events/ModeButtonWidgets.h"
#include "screens/events/PlayerMedals.h"
#include "screens/events/RatingWidgets.h"

namespace kiln {

// A plain value nested in the widget, not a component: it has no base table, hence the nullptr,
// and it is not registered by name below. The component tables name their base instead and list
// just the fields their own class adds. ChallengeRewardWidget, for example, lists three, its base
// BasicChallengeRewardWidget one and ChallengeWidgetBase four, which makes eight along the chain.
// Listing an inherited field again in a derived table would name it twice.
KILN_DECLARE_VALUE_RECORD(TierDifficultyWidget::DifficultyComponents)
KILN_VALUE_FIELD_TABLE(TierDifficultyWidget::DifficultyComponents, nullptr, KILN_FIELD(Color),
                       KILN_FIELD(SecondaryColor))

// The editor fields; sprites are handed over in code, as the resource manager gives them.
KILN_FIELD_TABLE(SkillRatingWidget, engine::Reflected, KILN_FIELD(_playablesController), KILN_FIELD(_medalImage),
                 KILN_FIELD(_skillRating), KILN_FIELD(_trackSkillRatingColors), KILN_FIELD(_trackSkillRatingImage))
KILN_FIELD_TABLE(SkillRatingStackerPanel, engine::Reflected, KILN_FIELD(_playablesController),
                 KILN_FIELD(_rewardPlayablesController), KILN_FIELD(_skillRating), KILN_FIELD(_timeText),
                 KILN_FIELD(_percentageText), KILN_FIELD(_rewardText), KILN_FIELD(_alternateRewardText),
                 KILN_FIELD(_nameText))
KILN_FIELD_TABLE(SkillRatingTimelineWidget, engine::Reflected, KILN_FIELD(_playablesController),
                 KILN_FIELD(_timeText), KILN_FIELD(_rewardText), KILN_FIELD(_alternateRewardText),
                 KILN_FIELD(_arrowPip), KILN_FIELD(_skillRatingWidget), KILN_FIELD(_rewardPlayablesController))
KILN_FIELD_TABLE(TierDifficultyWidget, engine::Reflected, KILN_FIELD(_image), KILN_FIELD(_difficultyTiers))
KILN_FIELD_TABLE(TierRatingWidget, engine::Reflected, KILN_FIELD(_unlockAnimationDelay),
                 KILN_FIELD(_lockStatePlayablesController), KILN_FIELD(_medalSlots), KILN_FIELD(_medalLockText),
                 KILN_FIELD(_attentionPlayablesController), KILN_FIELD(_completeableChallengeCount),
                 KILN_FIELD(_attentionCurrencyAmountText))
KILN_FIELD_TABLE(MedalLockWidget, engine::Reflected, KILN_FIELD(_medalLockText), KILN_FIELD(_requiredMedalType),
                 KILN_FIELD(_bronzeMedalStringId), KILN_FIELD(_silverMedalStringId), KILN_FIELD(_goldMedalStringId))
KILN_FIELD_TABLE(TierSelectorWidget, engine::Reflected, KILN_FIELD(_button), KILN_FIELD(_tierName),
                 KILN_FIELD(_tracksRemainingLabel), KILN_FIELD(_regionIcon), KILN_FIELD(_tierDifficultyWidget),
                 KILN_FIELD(_underlinePrimary), KILN_FIELD(_underlineSecondary))
KILN_FIELD_TABLE(DailyRaceModeButtonWidget, engine::Reflected, KILN_FIELD(Button),
                 KILN_FIELD(_currentStandingsWiget), KILN_FIELD(_nextDailyTimeText),
                 KILN_FIELD(_challengeCurrencyValueText), KILN_FIELD(_playablesController), KILN_FIELD(_regionIcon),
                 KILN_FIELD(_backgroundImage), KILN_FIELD(_trackNameText), KILN_FIELD(_tierDifficultyWidget))
KILN_FIELD_TABLE(LeagueModeButtonWidget, engine::Reflected, KILN_FIELD(Button), KILN_FIELD(_bronzeMedalSlider),
                 KILN_FIELD(_silverMedalSider), KILN_FIELD(_goldMedalSider), KILN_FIELD(_bronzeMedalCountText),
                 KILN_FIELD(_silverMedalCountText), KILN_FIELD(_goldMedalCountText),
                 KILN_FIELD(_challengeCurrencyValueText), KILN_FIELD(_challengeCountText))
KILN_FIELD_TABLE(LeagueRankStackerPanel, engine::Reflected, KILN_FIELD(_timeText), KILN_FIELD(_positionText),
                 KILN_FIELD(_rewardText), KILN_FIELD(_nameText))

KILN_FIELD_TABLE(ChallengeWidgetBase, engine::Reflected, KILN_FIELD(_descriptionText), KILN_FIELD(_progressionText),
                 KILN_FIELD(_challengeIcon), KILN_FIELD(_progressionSlider))
KILN_FIELD_TABLE(BasicChallengeRewardWidget, ChallengeWidgetBase, KILN_FIELD(_rewardText))
KILN_FIELD_TABLE(ChallengeRewardWidget, BasicChallengeRewardWidget, KILN_FIELD(_button),
                 KILN_FIELD(_playablesController), KILN_FIELD(_timerText))
KILN_FIELD_TABLE(ChallengeTrackGroupWidget, engine::Reflected, KILN_FIELD(_regionIcon), KILN_FIELD(_mainHighlight),
                 KILN_FIELD(_trackNameText), KILN_FIELD(_tierWidget), KILN_FIELD(_trackDistanceChallengeWidget),
                 KILN_FIELD(_goldMedalChallengeWidget), KILN_FIELD(_silverMedalChallengeWidget),
                 KILN_FIELD(_bronzeMedalChallengeWidget))
KILN_FIELD_TABLE(ChallengesView, UIAnimatedView, KILN_FIELD(_trackGroupPrefab), KILN_FIELD(_trackGroupParent),
                 KILN_FIELD(_emptyGroup), KILN_FIELD(_fullGroup))
KILN_FIELD_TABLE(ChallengesViewSimple, UIView, KILN_FIELD(_trackDistanceChallengeWidget),
                 KILN_FIELD(_goldMedalChallengeWidget), KILN_FIELD(_silverMedalChallengeWidget),
                 KILN_FIELD(_bronzeMedalChallengeWidget))
KILN_FIELD_TABLE(LeaderboardEntryWidget, engine::Reflected, KILN_FIELD(_button), KILN_FIELD(_profileButton),
                 KILN_FIELD(_rankText), KILN_FIELD(_displayNameText), KILN_FIELD(_levelText), KILN_FIELD(_xpText),
                 KILN_FIELD(_skillRatingText))
KILN_FIELD_TABLE(LeaderboardView, UIAnimatedView, KILN_FIELD(ScrollRect), KILN_FIELD(FriendsButton),
                 KILN_FIELD(WorldButton), KILN_FIELD(DisplayToggle), KILN_FIELD(_primaryWindowPlayable),
                 KILN_FIELD(_accountConnnectStatusPlayable), KILN_FIELD(_scrollSpeed))

KILN_FIELD_TABLE(DailyRaceTrackInfoView, UIView, KILN_FIELD(_scrollRect), KILN_FIELD(_timeTrialEndsInTimerText),
                 KILN_FIELD(_totalPlayersText), KILN_FIELD(_panels), KILN_FIELD(_recordPanels), KILN_FIELD(_playerPanel))
KILN_FIELD_TABLE(DailyRacePreviousEventView, UIAnimatedView, KILN_FIELD(ContinueButton), KILN_FIELD(_dateText),
                 KILN_FIELD(_rankStackerPanels), KILN_FIELD(_playerPanel), KILN_FIELD(_playablesController))
KILN_FIELD_TABLE(DailyRaceRewardSplashView, UIAnimatedView, KILN_FIELD(_regionIcon), KILN_FIELD(_trackNameText),
                 KILN_FIELD(_tierWidget), KILN_FIELD(_skillRatingWidget), KILN_FIELD(_rewardThumbnail),
                 KILN_FIELD(_rewardText), KILN_FIELD(_dateText))
KILN_FIELD_TABLE(DailyRaceProCupRewardSplashView, UIAnimatedView, KILN_FIELD(_regionIcon), KILN_FIELD(_trackNameText),
                 KILN_FIELD(_tierWidget), KILN_FIELD(_skillRatingWidget), KILN_FIELD(_dateText))

KILN_FIELD_TABLE(PlayerMedalsView, UIView, KILN_FIELD(_skillRatingToggle), KILN_FIELD(_contentParent),
                 KILN_FIELD(_contentPrefab), KILN_FIELD(_driverName), KILN_FIELD(_driverLevel))
KILN_FIELD_TABLE(MedalsRegionBlock, engine::Reflected, KILN_FIELD(_regionWidget), KILN_FIELD(_tierCards))

KILN_FIELD_TABLE(DailyRaceLandingView, UIAnimatedView, KILN_FIELD(_previousDailyRaceButtonWidget),
                 KILN_FIELD(_previousProCupButtonWidget), KILN_FIELD(_dailyRaceButtonWidget),
                 KILN_FIELD(_proCupButtonWidget))

namespace {

// The type and its name are given separately and nothing ties them together. A misspelt name still
// compiles, but files the type under a name that no template asks for.
template <typename T>
void RegisterOnce(const char* typeName) {
    // The test looks at the name alone, not at the type behind it. Whoever registers a name first
    // keeps it, and a later call with the same name changes nothing. On a second run of
    // RegisterEventsTypes, "SkillRatingWidget" is already present, so Register is not reached.
    if (!engine::ComponentRegistry::IsRegistered(typeName)) engine::ComponentRegistry::Register<T>(typeName);
}

}  // namespace

// Has to run before anything looks these types up by name. Each line checks its own name and no
// other, so the lines are grouped by subject and not by dependency.
void RegisterEventsTypes() {
    // The rating, tier and medal widgets are parts that larger views hold. They are registered in
    // their own right because a template names the type of each component it contains, not just
    // that of the view at its root.
    RegisterOnce<SkillRatingWidget>("SkillRatingWidget");
    RegisterOnce<SkillRatingStackerPanel>("SkillRatingStackerPanel");
    RegisterOnce<SkillRatingTimelineWidget>("SkillRatingTimelineWidget");
    RegisterOnce<TierDifficultyWidget>("TierDifficultyWidget");
    RegisterOnce<TierRatingWidget>("TierRatingWidget");
    RegisterOnce<MedalLockWidget>("MedalLockWidget");
    RegisterOnce<TierSelectorWidget>("TierSelectorWidget");
    // The two mode buttons are widgets and not views: their tables build on engine::Reflected,
    // whereas the landing view registered below builds on UIAnimatedView.
    RegisterOnce<DailyRaceModeButtonWidget>("DailyRaceModeButtonWidget");
    RegisterOnce<LeagueModeButtonWidget>("LeagueModeButtonWidget");
    RegisterOnce<LeagueRankStackerPanel>("LeagueRankStackerPanel");
    RegisterOnce<DailyRaceLandingView>("DailyRaceLandingView");
    // One registration serves both rankings pages of the events menu, the preview's and the
    // previous event's, which take this view from the same address.
    RegisterOnce<DailyRaceTrackInfoView>("DailyRaceTrackInfoView");
    // The two splash views each refer to a TierDifficultyWidget and a SkillRatingWidget, both
    // registered above. Their tables match the classes ref for ref, seven here and five for the
    // Pro Cup view, which has no thumbnail or reward text because its reward shows on a child
    // view. A ref added to either class needs an entry in its table as well.
    RegisterOnce<DailyRaceRewardSplashView>("DailyRaceRewardSplashView");
    RegisterOnce<DailyRaceProCupRewardSplashView>("DailyRaceProCupRewardSplashView");
    // ChallengeWidgetBase has a table above but no registration here. It serves as the base that
    // passes its four fields on to this type and, through it, to ChallengeRewardWidget.
    RegisterOnce<BasicChallengeRewardWidget>("BasicChallengeRewardWidget");
    RegisterOnce<ChallengeRewardWidget>("ChallengeRewardWidget");
    RegisterOnce<ChallengeTrackGroupWidget>("ChallengeTrackGroupWidget");
    RegisterOnce<ChallengesView>("ChallengesView");
    // Not a subclass of ChallengesView as far as the tables go: it builds on UIView directly. It
    // lists the same four challenge widgets that a ChallengeTrackGroupWidget has, where
    // ChallengesView lists a group prefab and a parent for the groups.
    RegisterOnce<ChallengesViewSimple>("ChallengesViewSimple");
    // Registered by name without a field table above, as are RegionRatingWidget and
    // DailyRaceRaceAgainView further down.
    RegisterOnce<ChallengeCounterWidget>("ChallengeCounterWidget");
    RegisterOnce<LeaderboardView>("LeaderboardView");
    // The entry is registered apart from the leaderboard view, since it has a table of its own and
    // the view's table does not list its fields.
    RegisterOnce<LeaderboardEntryWidget>("LeaderboardEntryWidget");
    RegisterOnce<PlayerMedalsView>("PlayerMedalsView");
    RegisterOnce<MedalsRegionBlock>("MedalsRegionBlock");
    // The campaign grid's region card, which the medals page's blocks hold.
    RegisterOnce<RegionRatingWidget>("RegionRatingWidget");
    // The standings of the last finished event. Its rankings page is a different view, the
    // DailyRaceTrackInfoView registered above.
    RegisterOnce<DailyRacePreviousEventView>("DailyRacePreviousEventView");
    RegisterOnce<DailyRaceRaceAgainView>("DailyRaceRaceAgainView");
    // The canvas pieces the templates above are made of.
    RegisterOnce<engine::Image>("Image");
    // The engine types go in under bare names, without their namespace. Such general names may
    // well have been registered by other code already, and the check in RegisterOnce then leaves
    // that entry alone.
    RegisterOnce<engine::Slider>("Slider");
    RegisterOnce<engine::CanvasGroup>("CanvasGroup");
    RegisterOnce<engine::ScrollRect>("ScrollRect");
    // The event screens' dialogs are the generic confirm dialog.
    RegisterDialogTypes();
}

}  // namespace kiln

/*
 * Turns ratings, ranks, medals, times, rewards and lock data into sprites, colours, texts and
 * named animation states. SkillRatingWidget is the shared badge: ladder rows, timeline segments,
 * tier cards and race targets all drive it through its Setup, which stores the values so that it
 * can later be toggled or unlocked without passing them again. Tier cards keep a challenge flag
 * that picks their unlocked look, and they run the unlock animation as a coroutine. A negative
 * rating means no rating, and a negative rank means no ranked position.
 */
#include "screens/events/RatingWidgets.h"

#include <algorithm>

#include "core/log/Logger.h"
#include "data/Globals.h"
#include "engine/math/Mathf.h"

namespace kiln {

// Accepts a null controller so that callers can pass an optional reference straight in.
void PlayState(PlayablesController* controller, const std::string& state) {
    if (controller != nullptr) controller->Play(state);
}

// ---------------------------------------------------------------------------
// SkillRatingWidget

void SkillRatingWidget::Awake() {
    // Remembers the image's initial colour before anything tints it; SetRatingColor returns to
    // this colour when no list entry applies.
    if (engine::Image* image = _trackSkillRatingImage.Get()) mDefaultColor = image->color();
}

// Reads the colour now on the image, so it follows the last Setup or toggle. Callers that match
// another image to the badge must ask after Setup.
engine::Color SkillRatingWidget::Color() const {
    const engine::Image* image = _trackSkillRatingImage.Get();
    return image != nullptr ? image->color() : mDefaultColor;
}

// Higher ratings give lower indices. With a bucket size of 10, a rating of 73 falls in bucket 7
// and gives index 3, 100 gives 0, and 5 gives 10.
int SkillRatingWidget::ColorIndexForRating(std::int32_t trackSkillRating) {
    // Ratings stay within 0..100; a larger one would index before the list.
    const std::int32_t bucket = std::max(trackSkillRating / Globals::SkillRatingWidgetBucketSize, 0);
    // The upper bound is itself a valid result, so the colour list needs one entry more than the
    // bucket size to cover every index. Missing entries fall back to the default colour in
    // SetRatingColor.
    return std::clamp(Globals::SkillRatingWidgetBucketSize - bucket, 0, Globals::SkillRatingWidgetBucketSize);
}

// Stores everything before ToggleSkillRating, which works from the members alone. The order
// matters: toggling first would draw the previous values.
void SkillRatingWidget::Setup(Medal medal, std::int32_t trackSkillRating, std::int32_t rank, bool isLocked,
                              bool showSkillRating) {
    mMedal = medal;
    mTrackSkillRating = trackSkillRating;
    mRank = rank;
    mIsLocked = isLocked;
    if (LocalisedText* text = _skillRating.Get()) text->SetParameter(static_cast<float>(trackSkillRating), 0);
    ToggleSkillRating(showSkillRating);
}

// Redraws in the current mode. The change is visible only where there is no rating, because the
// locked state is used only then.
void SkillRatingWidget::Unlock() {
    mIsLocked = false;
    ToggleSkillRating(mIsShowingSkillRating);
}

// Chooses sprite, colour and animation state from the stored values. With show false the badge
// presents the medal; with show true it presents the rating, where a valid rank takes priority
// over the rating's own colour.
void SkillRatingWidget::ToggleSkillRating(bool show) {
    mIsShowingSkillRating = show;
    const std::string& emptyState = mIsLocked ? LockedStateAnimationName : DefaultStateAnimationName;
    if (!show) {
        const auto medalIndex = static_cast<std::size_t>(static_cast<int>(mMedal));
        // None is tested before the index is used, because its number need not be a position in
        // the list. A medal without an image falls back to the qualifying image too.
        if (mMedal == Medal::None || medalIndex >= _medalImages.size()) {
            SetMedalSprite(_qualifyingImage);
        } else {
            SetMedalSprite(_medalImages[medalIndex]);
        }
        SetRatingColor(-1);
        // Even in medal mode the rating decides whether there is anything to show. A rating of 0
        // or more plays the medal state, while a negative one gives the empty or locked state
        // whatever the medal.
        Show(mTrackSkillRating >= 0 ? MedalStateAnimationName : emptyState);
        return;
    }
    // No rating: the medal sprite is left as it was, and only the colour and the state are reset.
    if (mTrackSkillRating < 0) {
        SetRatingColor(-1);
        Show(emptyState);
        return;
    }
    // Ranks count from 0 and have an image only as far as the list goes. With three images, ranks
    // 0 to 2 take this branch; rank 3 and -1 are drawn from the rating below.
    if (mRank >= 0 && static_cast<std::size_t>(mRank) < _rankImages.size()) {
        SetMedalSprite(_rankImages[static_cast<std::size_t>(mRank)]);
        // Index 0 is also the colour of the highest ratings, as ColorIndexForRating counts down.
        SetRatingColor(0);
        Show(SkillRatingLegendStateAnimationName);
        return;
    }
    // The sprite is set for every plain rating, but the legend state plays only from the legend
    // threshold upwards, the threshold itself included.
    SetMedalSprite(_trackLegendImage);
    SetRatingColor(ColorIndexForRating(mTrackSkillRating));
    Show(mTrackSkillRating < Globals::TrackLegendSkillRating ? SkillRatingStateAnimationName
                                                             : SkillRatingLegendStateAnimationName);
}

// Records the state even if there is no controller to play it.
void SkillRatingWidget::Show(const std::string& state) {
    mShownState = state;
    PlayState(_playablesController.Get(), state);
}

void SkillRatingWidget::SetRatingColor(int index) {
    mColorIndex = index;
    engine::Image* image = _trackSkillRatingImage.Get();
    if (image == nullptr) return;
    // Anything outside the list, such as the -1 used for no rating, restores the colour captured
    // in Awake. Without this a reused badge would keep its previous tint.
    if (index < 0 || static_cast<std::size_t>(index) >= _trackSkillRatingColors.size()) {
        image->SetColor(mDefaultColor);
        return;
    }
    image->SetColor(_trackSkillRatingColors[static_cast<std::size_t>(index)].ToColor());
}

void SkillRatingWidget::SetMedalSprite(const std::shared_ptr<const engine::Sprite>& sprite) {
    if (engine::Image* image = _medalImage.Get()) image->SetSprite(sprite);
}

// ---------------------------------------------------------------------------
// Ladder rows and line segments

void SetupRewardTexts(LocalisedText* rewardText, LocalisedText* alternateRewardText, PlayablesController* rewardPlayer,
                      const std::string& currencyStringId, std::int32_t rewardValue,
                      const std::string& alternateCurrencyStringId, std::int32_t alternateRewardValue,
                      const std::string& oneRewardState, const std::string& twoRewardsState) {
    // Two rewards in one currency are added into a single figure: 50 and 25 of the same currency
    // show as 75. Different currencies keep separate texts, unless the second amount is 0 or less
    // or its id is empty.
    const bool sameCurrency = currencyStringId == alternateCurrencyStringId;
    if (rewardText != nullptr) {
        rewardText->SetStringId(currencyStringId);
        rewardText->SetParameter(static_cast<float>(sameCurrency ? rewardValue + alternateRewardValue : rewardValue), 0);
    }
    // The second text appears through the two-reward state, so without a controller it is not
    // filled either.
    if (rewardPlayer == nullptr) return;
    if (sameCurrency || alternateRewardValue <= 0 || alternateCurrencyStringId.empty()) {
        rewardPlayer->Play(oneRewardState);
        return;
    }
    if (alternateRewardText != nullptr) {
        alternateRewardText->SetStringId(alternateCurrencyStringId);
        alternateRewardText->SetParameter(static_cast<float>(alternateRewardValue), 0);
    }
    rewardPlayer->Play(twoRewardsState);
}

namespace {

// Negative times are shown as zero.
void ShowTime(TimeText* text, std::int32_t time) {
    if (text != nullptr) text->SetTargetTimeSpan(engine::TimeSpan::FromMilliseconds(std::max(time, 0)));
}

}  // namespace

// Fills one ladder row, which may be the player's own, a ranked one (rank 0 or more) or a
// threshold row (negative rank). The animation depends on that kind, while texts, badge and
// rewards are filled alike for all.
void SkillRatingStackerPanel::Setup(std::int32_t personalBestTime, std::int32_t skillRating, std::int32_t rank,
                                    std::int32_t time, const std::string& currencyStringId, std::int32_t rewardValue,
                                    const std::string& alternateCurrencyStringId, std::int32_t alternateRewardValue,
                                    const std::string& playerName, bool playerOwned) {
    Time = time;
    PlayerOwned = playerOwned;
    if (PlayablesController* player = _playablesController.Get()) {
        // Ownership is tested first, so the player's own row keeps its look even when it also has
        // a rank.
        if (playerOwned) {
            player->Play(OwnedAnimation);
        } else if (rank >= 0) {
            player->Play(IdleAnimation);
        } else {
            // A threshold row: complete once the player's best reaches it.
            const bool reached = personalBestTime >= 1 && personalBestTime <= time;
            player->Play(reached ? CompletedAnimation : IdleAnimation);
        }
        // With a controller, the row is visible when it has a time of its own; without one,
        // visibility depends on the player having a personal best.
        gameObject()->SetActive(time > 0);
    } else {
        gameObject()->SetActive(personalBestTime > 0);
    }
    if (LocalisedText* name = _nameText.Get()) name->SetLocalisedText(playerName);
    ShowTime(_timeText.Get(), time);
    if (SkillRatingWidget* badge = _skillRating.Get()) badge->Setup(Medal::None, skillRating, rank, false, true);
    if (LocalisedText* percentage = _percentageText.Get()) percentage->SetParameter(static_cast<float>(skillRating), 0);
    SetupRewardTexts(_rewardText.Get(), _alternateRewardText.Get(), _rewardPlayablesController.Get(), currencyStringId,
                     rewardValue, alternateCurrencyStringId, alternateRewardValue, OneRewardAnimationState,
                     TwoRewardsAnimationState);
}

// Rounds milliseconds to the nearest 10, with ties going to the even centisecond: 12347 becomes
// 1234.7, then 1235, then 12350, while 12345 lies halfway at 1234.5 and becomes 12340.
std::int32_t SkillRatingTimelineWidget::RoundTimeToCentiseconds(std::int32_t time) {
    const float centiseconds = engine::Mathf::RoundToEven(static_cast<float>(time) * 0.1f);
    return static_cast<std::int32_t>(centiseconds * 10.0f);
}

void SkillRatingTimelineWidget::Setup(std::int32_t playerPersonalBestTime, std::int32_t time,
                                      std::int32_t skillRating, std::int32_t rank,
                                      const std::string& currencyStringId, std::int32_t rewardAmount,
                                      const std::string& alternateCurrencyStringId,
                                      std::int32_t alternateRewardValue, bool isPlayerPanel) {
    gameObject()->SetActive(time > 0);
    // The stored time is the rounded one, while the state comparisons and the displayed text below
    // use the unrounded argument.
    Time = RoundTimeToCentiseconds(time);
    const std::string* state = &IdleAnimationState;
    if (isPlayerPanel) {
        state = &ActiveAnimationState;
    } else if (rank >= 0) {
        // On a ranked row a personal best equal to the row's time counts, but on an unranked row
        // it must be strictly faster. With both at 60000, the ranked row plays the next state and
        // the unranked row stays idle.
        if (playerPersonalBestTime >= 1 && playerPersonalBestTime <= time) state = &NextAnimationState;
    } else if (playerPersonalBestTime > 0 && playerPersonalBestTime < time) {
        state = &NextAnimationState;
    }
    PlayState(_playablesController.Get(), *state);
    if (TimeText* text = _timeText.Get()) {
        text->SetTargetTimeSpan(engine::TimeSpan::FromMilliseconds(time < 1 ? 0 : time));
    }
    if (SkillRatingWidget* badge = _skillRatingWidget.Get()) {
        badge->Setup(Medal::None, skillRating, rank, false, true);
        // Must follow the badge's Setup, which sets the colour copied here.
        if (engine::Image* pip = _arrowPip.Get()) pip->SetColor(badge->Color());
    }
    SetupRewardTexts(_rewardText.Get(), _alternateRewardText.Get(), _rewardPlayablesController.Get(), currencyStringId,
                     rewardAmount, alternateCurrencyStringId, alternateRewardValue, OneRewardAnimationState,
                     TwoRewardsAnimationState);
}

// ---------------------------------------------------------------------------
// Tier widgets

TierDifficultyWidget::DifficultyComponents* TierDifficultyWidget::Selected() {
    // Returns null before the first successful Setup or when the list no longer reaches the stored
    // index; the colour getters then answer white.
    if (mSelectedTier < 0 || static_cast<std::size_t>(mSelectedTier) >= _difficultyTiers.size()) return nullptr;
    return &_difficultyTiers[static_cast<std::size_t>(mSelectedTier)];
}

void TierDifficultyWidget::Setup(std::int32_t difficulty) {
    // An unknown difficulty is logged and the previous selection stays, image and colours
    // included.
    if (difficulty < 0 || static_cast<std::size_t>(difficulty) >= _difficultyTiers.size()) {
        Logger::LogError("Missing difficulty tier for index {0}", {difficulty});
        return;
    }
    mSelectedTier = difficulty;
    DifficultyComponents& entry = _difficultyTiers[static_cast<std::size_t>(difficulty)];
    if (engine::Image* image = _image.Get()) {
        image->SetSprite(entry.Image);
        image->SetColor(entry.Color.ToColor());
    }
}

// This is the colour currently on the image, whereas PrimaryColor and SecondaryColor come from the
// selected entry and work without an image.
engine::Color TierDifficultyWidget::Color() const {
    const engine::Image* image = _image.Get();
    return image != nullptr ? image->color() : engine::Color::White();
}

engine::Color TierDifficultyWidget::PrimaryColor() {
    DifficultyComponents* entry = Selected();
    return entry != nullptr ? entry->Color.ToColor() : engine::Color::White();
}

engine::Color TierDifficultyWidget::SecondaryColor() {
    DifficultyComponents* entry = Selected();
    return entry != nullptr ? entry->SecondaryColor.ToColor() : engine::Color::White();
}

// Unpacks the struct for the overload below, where neighbouring arguments share types; keep the
// order in step when changing either.
void TierRatingWidget::Setup(const TierCardSetup& setup) {
    Setup(setup.Medals, setup.SkillRatings, setup.LockStates, setup.LocalisedLockText, setup.CurrentMedalCount,
          setup.MedalLockCount, setup.ShowSkillRating, setup.Locked, setup.CompleteableChallenges,
          setup.ChallengeCurrencyValue);
}

void TierRatingWidget::Setup(const std::vector<Medal>& medals, const std::vector<std::int32_t>& skillRatings,
                             const std::vector<bool>& lockStates, const std::string& localisedLockText,
                             std::int32_t currentMedalCount, std::int32_t medalLockCount, bool showSkillRating,
                             bool isLocked, std::int32_t completeableChallenges,
                             std::int32_t challengeCurrencyValue) {
    for (std::size_t i = 0; i < _medalSlots.size(); ++i) {
        SkillRatingWidget* slot = _medalSlots[i].Get();
        // A slot needs both a medal and a rating. With four slots and three ratings, the fourth
        // keeps its earlier content.
        if (slot == nullptr || i >= medals.size() || i >= skillRatings.size()) continue;
        // A missing lock entry counts as unlocked.
        const bool locked = i < lockStates.size() && lockStates[i];
        // The rank is always -1 here, so rank images are never used on tier cards.
        slot->Setup(medals[i], skillRatings[i], -1, locked, showSkillRating);
    }
    if (LocalisedText* text = _medalLockText.Get()) {
        text->SetParameter(static_cast<float>(currentMedalCount), 0);
        text->SetParameter(static_cast<float>(medalLockCount), 1);
        text->SetLocalisedText(localisedLockText);
    }
    // Has to be set before UnlockedState() is called on the next line, as that reads this flag to
    // choose between the two unlocked looks.
    mHasChallenges = completeableChallenges > 0;
    PlayState(_lockStatePlayablesController.Get(), isLocked ? LockedAnimationState : UnlockedState());
    if (LocalisedText* count = _completeableChallengeCount.Get()) {
        count->SetParameter(static_cast<float>(completeableChallenges), 0);
    }
    PlayState(_attentionPlayablesController.Get(), mHasChallenges ? IdleAnimationState : DisabledAnimationState);
    if (LocalisedText* amount = _attentionCurrencyAmountText.Get()) {
        amount->SetParameter(static_cast<float>(challengeCurrencyValue), 0);
    }
}

const std::string& TierRatingWidget::UnlockedState() const {
    return mHasChallenges ? UnlockedChallengeAnimationState : UnlockedAnimationState;
}

// Each slot redraws from the values of its last Setup, so no data is passed again.
void TierRatingWidget::ToggleSkillRating(bool show) {
    for (auto& slot : _medalSlots) {
        if (SkillRatingWidget* widget = slot.Get()) widget->ToggleSkillRating(show);
    }
}

void TierRatingWidget::PlayUnlock(PlayablesController* waitForController) {
    // A second request during a running unlock is ignored, so the animation does not restart
    // halfway.
    if (mActiveUnlock.IsRunning()) return;
    // Shows the locked look at once, so the card is locked while the routine waits, even if Setup
    // had already drawn it open.
    PlayState(_lockStatePlayablesController.Get(), LockedAnimationState);
    // The controller is wrapped in a reference because the routine outlives this call, and the
    // object may be destroyed while it waits.
    mActiveUnlock = StartRoutine(Unlock(engine::Ref<PlayablesController>(waitForController)));
}

// Waits a frame, then for the given controller to finish if there is one, then for the delay, and
// only then plays the transition and settles in the unlocked state.
engine::Routine TierRatingWidget::Unlock(engine::Ref<PlayablesController> waitFor) {
    co_await engine::WaitForNextFrame{};
    if (waitFor) {
        // Named waits: a temporary holding a handle inside co_await is destroyed twice by g++ 12.
        engine::WaitUntil waitedFor([waitFor] {
            PlayablesController* player = waitFor.Get();
            // A destroyed controller counts as finished; otherwise the routine would wait for ever
            // and block later unlocks.
            return player == nullptr || player->IsFinished();
        });
        co_await waitedFor;
    }
    // Measured in real time, so a paused or slowed game clock does not hold the unlock back.
    co_await engine::WaitForSecondsRealtime{_unlockAnimationDelay};
    PlayablesController* lockState = _lockStatePlayablesController.Get();
    // A missing or disabled controller skips the transition altogether, rather than waiting for an
    // animation that may not advance.
    if (lockState != nullptr && lockState->enabled()) {
        lockState->Play(UnlockedAnimationTransition);
        engine::Ref<PlayablesController> player(lockState);
        engine::WaitUntil transitionDone([player] { return player.Get() == nullptr || player.Get()->IsFinished(); });
        co_await transitionDone;
        // Fetched again because the controller may have gone during the wait. The final state is
        // also chosen only now, so it reflects the latest challenge flag.
        lockState = _lockStatePlayablesController.Get();
        if (lockState != nullptr && lockState->enabled()) lockState->Play(UnlockedState());
    }
}

// ---------------------------------------------------------------------------
// Medal lock and tier selector

std::string MedalLockWidget::GetMedalString(Medal medal) const {
    switch (medal) {
        case Medal::Gold: return _goldMedalStringId;
        case Medal::Silver: return _silverMedalStringId;
        case Medal::Bronze: return _bronzeMedalStringId;
        // No medal gives an empty id, matching the null sprite that GetMedalSprite returns for the
        // same case.
        default: return {};
    }
}

std::shared_ptr<const engine::Sprite> MedalLockWidget::GetMedalSprite(Medal medal) const {
    switch (medal) {
        case Medal::Gold: return _goldSprite;
        case Medal::Silver: return _silverSprite;
        case Medal::Bronze: return _bronzeSprite;
        default: return nullptr;
    }
}

// Text and icon come from the same medal type, so they agree. Parameter 0 is what the player has
// and parameter 1 what is needed.
void MedalLockWidget::Setup(Medal medalLockType, std::int32_t currentMedals, std::int32_t medalLockCount) {
    if (LocalisedText* text = _medalLockText.Get()) {
        text->SetStringId(GetMedalString(medalLockType));
        text->SetParameter(static_cast<float>(currentMedals), 0);
        text->SetParameter(static_cast<float>(medalLockCount), 1);
    }
    if (engine::Image* icon = _requiredMedalType.Get()) icon->SetSprite(GetMedalSprite(medalLockType));
}

// The tier id, the selection callback and the click listener are not copied. The listener belongs
// to the source and captures its address, so a copy registers its own in Awake.
TierSelectorWidget::TierSelectorWidget(const TierSelectorWidget& other)
    : engine::Component(other),
      engine::Reflected(other),
      _button(other._button),
      _tierName(other._tierName),
      _tracksRemainingLabel(other._tracksRemainingLabel),
      _regionIcon(other._regionIcon),
      _tierDifficultyWidget(other._tierDifficultyWidget),
      _underlinePrimary(other._underlinePrimary),
      _underlineSecondary(other._underlineSecondary) {}

void TierSelectorWidget::Awake() {
    if (engine::Button* button = _button.Get()) {
        mClickListener = button->onClick.AddListener([this] {
            // The tier id is read at the moment of the click, so one listener stays correct
            // however often Setup assigns another tier.
            if (OnSelected) OnSelected(mTierId);
        });
    }
}

void TierSelectorWidget::OnDestroy() {
    // An id of 0 means that nothing was registered. Removal matters because the listener captures
    // this widget, and the button could otherwise still call it.
    if (engine::Button* button = _button.Get(); button != nullptr && mClickListener != 0) {
        button->onClick.RemoveListener(mClickListener);
    }
}

void TierSelectorWidget::Setup(const TitleData::Tier& tierData, std::shared_ptr<const engine::Sprite> regionIcon,
                               std::int32_t availableTracks) {
    mTierId = tierData.Id();
    if (engine::Image* icon = _regionIcon.Get()) icon->SetSprite(std::move(regionIcon));
    if (LocalisedText* name = _tierName.Get()) name->SetLocalisedText(tierData.FullName());
    TierDifficultyWidget* difficulty = _tierDifficultyWidget.Get();
    // Selects the difficulty entry that the underline colours below are taken from, so it has to
    // come first. Without a difficulty widget the lines keep their colours.
    if (difficulty != nullptr) difficulty->Setup(static_cast<std::int32_t>(tierData.TierDifficulty()));
    if (LocalisedText* label = _tracksRemainingLabel.Get()) {
        label->SetParameter(static_cast<float>(availableTracks), 0);
    }
    if (difficulty != nullptr) {
        if (engine::Image* line = _underlinePrimary.Get()) line->SetColor(difficulty->PrimaryColor());
        if (engine::Image* line = _underlineSecondary.Get()) line->SetColor(difficulty->SecondaryColor());
    }
}

// ---------------------------------------------------------------------------

void ShowRaceTarget(SkillRatingWidget& widget, const CampaignRaceTarget::Display& display) {
    // Maps the kind of target onto the badge's two modes: a ghost is shown by rating and rank, the
    // other kinds by medal image.
    switch (display.Shown) {
        case CampaignRaceTarget::Display::Kind::RatingGhost:
            widget.Setup(Medal::None, display.SkillRating, display.Rank, false, true);
            break;
        case CampaignRaceTarget::Display::Kind::Medal:
            // The rating of 0 is there because the badge plays its medal state only for a rating
            // of 0 or more; a negative one would show it as empty.
            widget.Setup(display.Medal, 0, -1, false, false);
            break;
        case CampaignRaceTarget::Display::Kind::Qualifying:
            // Medal::None in medal mode makes the badge fall back to its qualifying image.
            widget.Setup(Medal::None, 0, -1, false, false);
            break;
    }
}

}  // namespace kiln

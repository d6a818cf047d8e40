/*
 * Shows challenges in three places: a screen of cards grouped by track, a post-race panel and a
 * counter of pips. The screen's controller walks the menu state's challenges, has the view make a
 * card for each track, and the card picks one of four slots by the challenge's function. Presses
 * travel back as unique ids from slot to card to view to controller, which posts the challenge's
 * own event. A card must exist before a challenge is added to it. While subscribed to the player
 * data, the screen rebuilds itself after the reset time and when relevant keys are refreshed.
 */
#include "screens/events/Challenges.h"

#include <algorithm>
#include <cmath>

#include "core/log/Logger.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/text/StringHash.h"

namespace kiln {

// ---------------------------------------------------------------------------
// Challenge widgets

void ChallengeWidgetBase::Setup(const Challenge& challenge, std::shared_ptr<const engine::Sprite> icon,
                                bool convertMi, bool useShortDescription) {
    // The id is stored before the elements are filled, because click handlers read it from the
    // widget when pressed.
    mUniqueId = challenge.UniqueId();
    SetupChallengeElements(challenge, std::move(icon), convertMi, useShortDescription);
}

// Turns metres into kilometres or miles with one decimal, rounded down so that progress is never
// overstated. 1260 metres without conversion gives 1.26, then 12.6, floored to 12, and so 1.2.
float BasicChallengeRewardWidget::DistanceFigure(std::int32_t metres, bool convertToMi) {
    const float factor = convertToMi ? Globals::MiPerKm : 1.0f;
    return std::floor(static_cast<float>(metres) / 1000.0f * factor * 10.0f) / 10.0f;
}

void ChallengeWidgetBase::SetupChallengeElements(const Challenge& challenge,
                                                 std::shared_ptr<const engine::Sprite> icon, bool convertToMi,
                                                 bool useShortDescription) {
    // A null icon leaves the sprite already on the image, which is what the track cards and the
    // post-race panel rely on when they pass none.
    if (engine::Image* image = _challengeIcon.Get(); image != nullptr && icon) image->SetSprite(std::move(icon));
    LocalisedText* progress = _progressionText.Get();
    LocalisedText* description = _descriptionText.Get();
    if (progress != nullptr) progress->SetLocalisedText(challenge.ProgressText());
    if (description != nullptr) {
        description->SetLocalisedText(useShortDescription ? challenge.ShortDescriptionText()
                                                          : challenge.DescriptionText());
    }
    // The slider works in the challenge's raw units and stands at the seen value, while the text
    // below shows the current value, converted for distances. The two can therefore differ when
    // progress has not been seen yet. The range is set before the value so that the value is not
    // held to the old range, and no change event is raised.
    if (engine::Slider* slider = _progressionSlider.Get()) {
        slider->SetRange(0.0f, static_cast<float>(challenge.TargetValue()));
        slider->SetValueWithoutNotify(static_cast<float>(challenge.SeenValue()));
    }
    float current = static_cast<float>(challenge.CurrentValue());
    float target = static_cast<float>(challenge.TargetValue());
    // Only distance missions are converted; the other kinds are plain counts and go into the text
    // as they are.
    if (Challenge::IsDistanceMission(challenge.Function())) {
        current = BasicChallengeRewardWidget::DistanceFigure(challenge.CurrentValue(), convertToMi);
        target = BasicChallengeRewardWidget::DistanceFigure(challenge.TargetValue(), convertToMi);
    }
    // Parameter 0 is the current figure and 1 the target. The text was chosen above, so the call
    // without arguments only applies the new parameters. The description takes just the target, as
    // its parameter 0.
    if (progress != nullptr) {
        progress->SetParameter(current, 0);
        progress->SetParameter(target, 1);
        progress->SetLocalisedText();
    }
    if (description != nullptr) {
        description->SetParameter(target, 0);
        description->SetLocalisedText();
    }
}

void BasicChallengeRewardWidget::SetupChallengeElements(const Challenge& challenge,
                                                        std::shared_ptr<const engine::Sprite> icon, bool convertToMi,
                                                        bool useShortDescription) {
    // The base fills the icon, texts and slider first; this class adds only the reward. Its value
    // is set before the text, so the text is already given its number when it is assigned.
    ChallengeWidgetBase::SetupChallengeElements(challenge, std::move(icon), convertToMi, useShortDescription);
    if (LocalisedText* reward = _rewardText.Get()) {
        reward->SetParameter(static_cast<float>(challenge.Reward().Value()), 0);
        reward->SetLocalisedText(challenge.Reward().Text());
    }
}

// Copies the base part and the three references. Other members this class declares start from
// their defaults, so a clone ties its own button in Awake rather than sharing a listener with the
// source.
ChallengeRewardWidget::ChallengeRewardWidget(const ChallengeRewardWidget& other)
    : BasicChallengeRewardWidget(other),
      _button(other._button),
      _playablesController(other._playablesController),
      _timerText(other._timerText) {}

void ChallengeRewardWidget::Awake() {
    if (engine::Button* button = _button.Get()) {
        // The handler reads mUniqueId and OnButtonPressed at the moment of the click. Setup can
        // therefore give the widget another challenge without touching the listener, and a press
        // with no callback set does nothing.
        mClickListener = button->onClick.AddListener([this] {
            if (OnButtonPressed) OnButtonPressed(mUniqueId);
        });
    }
}

void ChallengeRewardWidget::OnDestroy() {
    // Zero stands for no listener, as when Awake found no button.
    if (engine::Button* button = _button.Get(); button != nullptr && mClickListener != 0) {
        button->onClick.RemoveListener(mClickListener);
    }
}

// Chooses one of three looks: a claimed challenge shows the timer, an unfinished one can be
// pressed, and a finished but unclaimed one plays the empty state with its button off.
// OnButtonPressed has to be set before this call, because an unfinished challenge's button is
// enabled only if a callback exists at that time.
void ChallengeRewardWidget::Setup(kiln::PlayablesController* viewPlayablesController, const Challenge& challenge,
                                  std::shared_ptr<const engine::Sprite> challengeIcon, engine::DateTime nextResetTime,
                                  bool convertMi) {
    mIsAnimating = false;
    mUniqueId = challenge.UniqueId();
    if (CountdownTimerText* timer = _timerText.Get()) timer->SetTargetDateTimeUTC(nextResetTime);
    mIsShowingTimer = true;
    ChallengeWidgetBase::Setup(challenge, std::move(challengeIcon), convertMi, false);
    engine::Button* button = _button.Get();
    if (challenge.Claimed()) {
        PlayState(_playablesController.Get(), mIsShowingTimer ? TimerAnimationState : EmptyAnimationState);
        if (button != nullptr) button->SetInteractable(false);
    } else if (!challenge.Complete()) {
        if (button != nullptr) button->SetInteractable(static_cast<bool>(OnButtonPressed));
        // The entrance of a new challenge runs as a routine, so it is started only on an object
        // active in the hierarchy; otherwise the widget goes straight to idle.
        if (challenge.New() && gameObject()->activeInHierarchy()) {
            StartRoutine(DelayedAnimation(this, engine::Ref<kiln::PlayablesController>(viewPlayablesController)));
        } else {
            PlayState(_playablesController.Get(), IdleAnimationState);
        }
    } else {
        PlayState(_playablesController.Get(), EmptyAnimationState);
        if (button != nullptr) button->SetInteractable(false);
    }
}

// Holds a new challenge's entrance back until the surrounding view has finished its own animation,
// then plays the change from empty to idle. The view reference is taken by value, so it stays
// usable across the waits after the caller has returned.
engine::Routine ChallengeRewardWidget::DelayedAnimation(ChallengeRewardWidget* self,
                                                         engine::Ref<kiln::PlayablesController> view) {
    self->mIsAnimating = true;
    PlayState(self->_playablesController.Get(), EmptyAnimationState);
    // One frame passes before the view's player is asked whether it has finished, giving an
    // animation requested in this frame the chance to start.
    co_await engine::WaitForNextFrame{};
    // A player that is null or has gone counts as finished, so the routine cannot wait forever on
    // it.
    engine::WaitUntil viewDone([view] { return view.Get() == nullptr || view.Get()->IsFinished(); });
    co_await viewDone;
    PlayState(self->_playablesController.Get(), TransitionEmptyToIdleAnimation);
    // The same one-frame gap is needed for the widget's own player, which has only just been told
    // to play. mIsAnimating stays true until that animation has ended.
    co_await engine::WaitForNextFrame{};
    engine::Ref<kiln::PlayablesController> own = self->_playablesController;
    engine::WaitUntil ownDone([own] { return own.Get() == nullptr || own.Get()->IsFinished(); });
    co_await ownDone;
    self->mIsAnimating = false;
}

void ChallengeRewardWidget::Disable() { PlayState(_playablesController.Get(), EmptyAnimationState); }

// Returns one of the four references passed in, not a copy, so the caller works on its own slot.
// The difficulties of one medal share a slot, and every function that is not a medal goes to
// distance. A second challenge for the same slot replaces the first: an expert gold after a hard
// gold leaves only the expert one visible.
engine::Ref<BasicChallengeRewardWidget>& ChallengeSlot(Challenge::FunctionType kind,
                                                      engine::Ref<BasicChallengeRewardWidget>& distance,
                                                      engine::Ref<BasicChallengeRewardWidget>& gold,
                                                      engine::Ref<BasicChallengeRewardWidget>& silver,
                                                      engine::Ref<BasicChallengeRewardWidget>& bronze) {
    using enum Challenge::FunctionType;
    switch (kind) {
        case EventEasyMedBronzeMedal:
        case EventHardBronzeMedal:
        case EventExpertBronzeMedal: return bronze;
        case EventEasyMedSilverMedal:
        case EventHardSilverMedal:
        case EventExpertSilverMedal: return silver;
        case EventEasyMedGoldMedal:
        case EventHardGoldMedal:
        case EventExpertGoldMedal: return gold;
        default: return distance;
    }
}

namespace {

void ShowInSlot(engine::Ref<BasicChallengeRewardWidget>& slot, const Challenge& challenge, bool convertMi) {
    BasicChallengeRewardWidget* widget = slot.Get();
    if (widget == nullptr) return;
    // The object is switched on before it is filled. The null sprite keeps the slot's own icon,
    // and the short description is used here.
    widget->gameObject()->SetActive(true);
    widget->Setup(challenge, nullptr, convertMi, true);
}

void Deactivate(const engine::Ref<BasicChallengeRewardWidget>& slot) {
    if (BasicChallengeRewardWidget* widget = slot.Get()) widget->gameObject()->SetActive(false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Track card

ChallengeTrackGroupWidget::ChallengeTrackGroupWidget(const ChallengeTrackGroupWidget& other)
    : engine::Component(other),
      _regionIcon(other._regionIcon),
      _mainHighlight(other._mainHighlight),
      _trackNameText(other._trackNameText),
      _tierWidget(other._tierWidget),
      _trackDistanceChallengeWidget(other._trackDistanceChallengeWidget),
      _goldMedalChallengeWidget(other._goldMedalChallengeWidget),
      _silverMedalChallengeWidget(other._silverMedalChallengeWidget),
      _bronzeMedalChallengeWidget(other._bronzeMedalChallengeWidget) {}

// Ties each slot's button to the card's callback. Slots without a widget or without a
// PlayablesButton are passed over and simply cannot be pressed.
void ChallengeTrackGroupWidget::Awake() {
    for (engine::Ref<BasicChallengeRewardWidget>* slot : {&_trackDistanceChallengeWidget, &_goldMedalChallengeWidget,
                                                          &_silverMedalChallengeWidget, &_bronzeMedalChallengeWidget}) {
        BasicChallengeRewardWidget* widget = slot->Get();
        auto* button = widget != nullptr ? widget->gameObject()->GetComponent<PlayablesButton>() : nullptr;
        if (button == nullptr) continue;
        // A copy of the reference is captured because slot is only the loop's pointer. The unique
        // id is read at the press, so a reused card reports the challenge it shows now.
        engine::Ref<BasicChallengeRewardWidget> pressed = *slot;
        mListeners.emplace_back(button, button->onClick.AddListener([this, pressed] {
            if (OnButtonPressed && pressed) OnButtonPressed(pressed->UniqueId());
        }));
    }
}

void ChallengeTrackGroupWidget::OnDestroy() {
    for (auto& [button, id] : mListeners) {
        // A button may be gone before its card, so each is checked before its listener is removed.
        if (button) button->onClick.RemoveListener(id);
    }
    mListeners.clear();
}

// Prepares the card for a track, whether it is new or comes from the pool. The index is the sort
// key used by SortTracks, not a position in a list.
void ChallengeTrackGroupWidget::Setup(std::int32_t trackIndex, const std::string& trackNameText,
                                      std::shared_ptr<const engine::Sprite> regionIcon, std::int32_t tierDifficulty) {
    mTrackIndex = trackIndex;
    if (LocalisedText* name = _trackNameText.Get()) name->SetLocalisedText(trackNameText);
    if (engine::Image* icon = _regionIcon.Get()) icon->SetSprite(std::move(regionIcon));
    if (TierDifficultyWidget* tier = _tierWidget.Get()) {
        // The highlight takes its colour from the tier widget, so that widget is set up first.
        // Without a tier widget the highlight keeps its present colour.
        tier->Setup(tierDifficulty);
        if (engine::Image* highlight = _mainHighlight.Get()) highlight->SetColor(tier->Color());
    }
    // All four slots are hidden, so a reused card shows nothing of its former track; SetChallenge
    // switches on those that are needed.
    for (const auto* slot : {&_trackDistanceChallengeWidget, &_goldMedalChallengeWidget, &_silverMedalChallengeWidget,
                             &_bronzeMedalChallengeWidget}) {
        Deactivate(*slot);
    }
}

void ChallengeTrackGroupWidget::SetChallenge(const Challenge& challenge, bool convertMi) {
    ShowInSlot(ChallengeSlot(challenge.Function(), _trackDistanceChallengeWidget, _goldMedalChallengeWidget,
                             _silverMedalChallengeWidget, _bronzeMedalChallengeWidget),
               challenge, convertMi);
}

// ---------------------------------------------------------------------------
// Challenges view

ChallengesView::ChallengesView(const ChallengesView& other)
    : UIAnimatedView(other),
      _trackGroupPrefab(other._trackGroupPrefab),
      _trackGroupParent(other._trackGroupParent),
      _emptyGroup(other._emptyGroup),
      _fullGroup(other._fullGroup) {}

// Starts a new fill: the shown cards are hidden and put into the pool rather than destroyed, and
// the empty group is shown until AddTrackGroup brings in the first card.
void ChallengesView::Setup() {
    for (auto& [trackId, card] : mTrackChallengeGroups) {
        if (!card) continue;
        card->gameObject()->SetActive(false);
        mPrefabPool.push_back(card);
    }
    mTrackChallengeGroups.clear();
    SetGroupVisibility(true);
}

void ChallengesView::AddTrackGroup(const std::string& trackId, const std::string& trackNameText,
                                   std::int32_t trackIndex, std::shared_ptr<const engine::Sprite> regionIcon,
                                   std::int32_t tierDifficulty) {
    // A second request for the same track changes nothing, so the values of the first call stand.
    if (HasTrackGroup(trackId)) return;
    ChallengeTrackGroupWidget* card = nullptr;
    // Pooled references whose card no longer exists are dropped on the way to a usable one. If
    // none is left, card stays null and a new one is made.
    while (card == nullptr && !mPrefabPool.empty()) {
        card = mPrefabPool.back().Get();
        mPrefabPool.pop_back();
    }
    if (card == nullptr) {
        const engine::GameObject* prefab = _trackGroupPrefab.Get();
        // Without a prefab, or without the card component on it, no group is recorded, and a later
        // AddChallenge for the track logs an error.
        if (prefab == nullptr) return;
        engine::GameObject* made = engine::Object::Instantiate(prefab, _trackGroupParent.Get());
        card = made->GetComponent<ChallengeTrackGroupWidget>();
        if (card == nullptr) return;
        // Set only on newly made cards, since pooled ones still carry it. It looks up the view's
        // own callback at each press, so the controller can set or clear that callback without
        // visiting the cards.
        card->OnButtonPressed = [this](const std::string& uniqueId) {
            if (OnButtonPressed) OnButtonPressed(uniqueId);
        };
        AddManagedComponents(*made->transform());
    }
    card->gameObject()->SetActive(true);
    card->Setup(trackIndex, trackNameText, std::move(regionIcon), tierDifficulty);
    mTrackChallengeGroups.insert_or_assign(trackId, engine::Ref<ChallengeTrackGroupWidget>(card));
    // The first card of a fill turns the empty group off; later ones find it off already.
    if (mIsShowingEmpty) SetGroupVisibility(false);
}

// Needs a card made by AddTrackGroup for this track. Without one the challenge is not shown and
// the missing track is logged.
void ChallengesView::AddChallenge(const std::string& trackId, const Challenge& challenge, bool convertMi) {
    if (ChallengeTrackGroupWidget* card = Card(trackId)) {
        card->SetChallenge(challenge, convertMi);
    } else {
        Logger::LogError("Missing track group for " + trackId + ".");
    }
}

ChallengeTrackGroupWidget* ChallengesView::Card(const std::string& trackId) const {
    const auto found = mTrackChallengeGroups.find(trackId);
    return found != mTrackChallengeGroups.end() ? found->second.Get() : nullptr;
}

void ChallengesView::SortTracks() {
    for (auto& [trackId, card] : mTrackChallengeGroups) {
        if (card) mTemporarySortList.push_back(card.Get());
    }
    // Cards with equal keys keep the order in which the map gave them.
    std::stable_sort(mTemporarySortList.begin(), mTemporarySortList.end(),
                     [](const ChallengeTrackGroupWidget* a, const ChallengeTrackGroupWidget* b) {
                         return a->TrackIndex() < b->TrackIndex();
                     });
    // Positions are given out from the last card to the first, so each card placed later goes in
    // front of those already placed.
    for (int i = static_cast<int>(mTemporarySortList.size()) - 1; i >= 0; --i) {
        mTemporarySortList[static_cast<std::size_t>(i)]->transform()->SetSiblingIndex(i);
    }
    // The list is a member filled from empty on each call; without the clear, the next sort would
    // hold these cards twice.
    mTemporarySortList.clear();
}

// Gives the cards in their order on screen, read from the sibling indices, and not in the map's
// order.
std::vector<ChallengeTrackGroupWidget*> ChallengesView::ShownCards() const {
    std::vector<ChallengeTrackGroupWidget*> cards;
    for (const auto& [trackId, card] : mTrackChallengeGroups) {
        if (card) cards.push_back(card.Get());
    }
    std::sort(cards.begin(), cards.end(), [](const ChallengeTrackGroupWidget* a, const ChallengeTrackGroupWidget* b) {
        return a->transform()->GetSiblingIndex() < b->transform()->GetSiblingIndex();
    });
    return cards;
}

void ChallengesView::SetAnimationState(bool didChallengesChange) {
    PlayState(PlayablesController(), didChallengesChange ? RefreshAnimationState : IdleAnimationState);
}

void ChallengesView::SetGroupVisibility(bool showEmpty) {
    mIsShowingEmpty = showEmpty;
    // Interactable follows the alpha, because a fully transparent group could otherwise still take
    // input.
    if (engine::CanvasGroup* empty = _emptyGroup.Get()) {
        empty->alpha = showEmpty ? 1.0f : 0.0f;
        empty->interactable = showEmpty;
    }
    if (engine::CanvasGroup* full = _fullGroup.Get()) {
        full->alpha = showEmpty ? 0.0f : 1.0f;
        full->interactable = !showEmpty;
    }
}

// ---------------------------------------------------------------------------
// Challenges screen

ChallengesController::ChallengesController() = default;

ChallengesController::~ChallengesController() {
    // The player data would otherwise keep calling a screen that has been destroyed.
    if (mSubscribed != nullptr) mSubscribed->Unsubscribe(*this);
}

void ChallengesController::Post(const std::shared_ptr<const UIEvent>& uiEvent) {
    if (uiEvent) PostEvent(*uiEvent);
}

// Rebuilds the whole screen from the current data; entering, the daily reset and data refreshes
// all come through here. It does nothing without a view, menu state or title data.
void ChallengesController::Setup(const PlayerData& playerData) {
    const EventScreenSources sources = Sources.Resolve(*this);
    ChallengesView* view = View();
    if (view == nullptr || sources.Menu == nullptr || sources.Title == nullptr) return;
    MenuState& menu = *sources.Menu;
    const TitleData& title = *sources.Title;
    view->Setup();
    const bool progressSeen = menu.SetAllChallengesSeen();
    // MaxValue means no reset is known, which keeps OnUpdate from rebuilding while the player has
    // no challenge data.
    mNextResetTime = engine::DateTime::MaxValue;
    std::int32_t hash = 1;
    const bool imperial = sources.Localisation != nullptr && sources.Localisation->Units() == UnitSystem::Imperial;
    if (playerData.Challenges()) {
        mNextResetTime = playerData.Challenges()->ResetTime();
        const TitleData::DailyRaceScheduleItem* daily = title.CurrentDailyRaceScheduleItem();
        for (const auto& [uniqueId, challenge] : menu.Challenges) {
            // XOR makes the result independent of the order of the challenges: with hashes 6 and
            // 3, starting from 1, either order ends at 4. Claimed and finished challenges are
            // hashed too, before they are skipped, so progress alone does not change the result,
            // but a changed set of ids does.
            hash ^= engine::StringHash(uniqueId);
            if (challenge->Claimed() || challenge->Complete()) continue;
            std::string trackId = challenge->TrackId();
            const bool dailyMission = Challenge::IsDailyRaceMission(challenge->Function());
            // A daily race mission belongs to the track of the day, so the schedule's track
            // replaces the challenge's own while a schedule item is current.
            if (dailyMission && daily != nullptr) trackId = daily->TrackId();
            if (trackId.empty()) continue;
            if (!view->HasTrackGroup(trackId)) {
                const TitleData::Track* track = title.FindTrack(trackId);
                const TitleData::Region* region = track != nullptr ? title.FindRegion(track->RegionId()) : nullptr;
                if (track != nullptr && region != nullptr) {
                    // The key orders cards by tier, then region, then track: tier 2, region 3,
                    // track 4 gives 2304. This holds while region indices stay below 10 and track
                    // indices below 100; region 10 would add 1000 and count as the next tier. A
                    // card created by a daily mission gets 0 and so comes to the front.
                    const std::int32_t key =
                        dailyMission ? 0 : track->TierDifficulty() * 1000 + region->Index() * 100 + track->Index();
                    view->AddTrackGroup(trackId, track->FullName(), key, sources.Sprite(region->IconImagePath()),
                                        track->TierDifficulty());
                }
            }
            view->AddChallenge(trackId, *challenge, imperial);
        }
    }
    view->SortTracks();
    // A stored hash of 0 means this is the first fill since the screen was entered, so idle is
    // played. The refresh animation is kept for a set of challenges that changes while the screen
    // is up.
    view->SetAnimationState(mChallengesHashCode != 0 && hash != mChallengesHashCode);
    mChallengesHashCode = hash;
    const bool newSeen = menu.SetNewChallengesSeen();
    // Saving and refreshing the info bar happen only if one of the two calls reported a change, so
    // an ordinary rebuild writes nothing.
    if (newSeen || progressSeen) {
        sources.SaveMenuState();
        Post(RefreshPlayerInfoBarEvent);
    }
    // Comes last, so that cards created during this fill are localised as well.
    if (sources.Localisation != nullptr) sources.Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

// Looks the challenge up again by its id, since the menu state may have changed after the cards
// were built. An unknown, claimed or finished challenge is ignored.
void ChallengesController::OnChallengeButtonPressed(const std::string& uniqueId) {
    const EventScreenSources sources = Sources.Resolve(*this);
    if (sources.Menu == nullptr) return;
    const auto found = sources.Menu->Challenges.find(uniqueId);
    if (found == sources.Menu->Challenges.end()) return;
    const Challenge& challenge = *found->second;
    if (challenge.Claimed() || challenge.Complete()) return;
    // The challenge's own event: the menu root takes it by its type.
    PostEvent(challenge.ChallengeHotLinkEvent());
}

void ChallengesController::OnBeforeTransitionIn() {
    Post(ChallengesButtonOpenEvent);
    // Resetting the hash makes each entry start with idle, whatever changed since the last visit.
    mChallengesHashCode = 0;
    const EventScreenSources sources = Sources.Resolve(*this);
    if (sources.Player == nullptr) return;
    Setup(*sources.Player);
    // Subscribes at most once, and remembers the very object it subscribed to so that the same one
    // is released later. Without player data the screen stays unsubscribed, and OnUpdate does
    // nothing.
    if (mSubscribed == nullptr) {
        sources.Player->Subscribe(*this);
        mSubscribed = sources.Player;
    }
}

void ChallengesController::OnTransitionInComplete() {
    if (ChallengesView* view = View()) {
        // Presses are accepted only once the screen has fully arrived; OnBeforeTransitionOut
        // clears the callback again before it leaves.
        view->OnButtonPressed = [this](const std::string& uniqueId) { OnChallengeButtonPressed(uniqueId); };
    }
}

void ChallengesController::OnBeforeTransitionOut() {
    Post(ChallengesButtonClosedEvent);
    // The pointer is cleared after unsubscribing, which also stops OnUpdate during the way out and
    // keeps the destructor from unsubscribing twice.
    if (mSubscribed != nullptr) mSubscribed->Unsubscribe(*this);
    mSubscribed = nullptr;
    if (ChallengesView* view = View()) view->OnButtonPressed = nullptr;
}

void ChallengesController::OnTransitionOutComplete() {
    // The balance shown while the screen stood goes with it.
    const EventScreenSources sources = Sources.Resolve(*this);
    if (sources.Menu != nullptr) sources.Menu->CurrencyDisplay.Remove(name());
}

void ChallengesController::OnUpdate() {
    // The test is strict: at exactly the reset time nothing happens yet. Setup then reads the
    // reset time afresh.
    if (mSubscribed == nullptr || TitleData::UTCServerTime() <= mNextResetTime) return;
    Setup(*mSubscribed);
}

void ChallengesController::OnDatabaseRefresh(Database& database) {
    // The cast compares both as the same base type. An unsubscribed screen holds null, which
    // equals no database, so it returns here.
    if (&database != static_cast<Database*>(mSubscribed)) return;
    for (const std::string& key : database.LastAppliedBindings()) {
        // One matching key is enough for a full rebuild, and the return avoids a second one when
        // both keys were in the same refresh.
        if (key == Globals::PlayerDataKey_Challenges || key == Globals::PlayerDataKey_Currency) {
            Setup(*mSubscribed);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Post-race panel

void ChallengesViewSimple::Setup() {
    // Everything starts hidden, so slots that get no challenge from the coming race stay off the
    // panel.
    for (const auto* slot : {&_trackDistanceChallengeWidget, &_goldMedalChallengeWidget, &_silverMedalChallengeWidget,
                             &_bronzeMedalChallengeWidget}) {
        Deactivate(*slot);
    }
}

// Uses the same slot choice as the track cards, so here too a later challenge of the same medal
// replaces an earlier one.
void ChallengesViewSimple::ShowChallenge(const Challenge& challenge, bool convertMi) {
    ShowInSlot(ChallengeSlot(challenge.Function(), _trackDistanceChallengeWidget, _goldMedalChallengeWidget,
                             _silverMedalChallengeWidget, _bronzeMedalChallengeWidget),
               challenge, convertMi);
}

void ChallengesViewSimple::Stop() {
    // The stopping itself is supplied from outside through StopSlot; without it there is nothing
    // to do. Hidden slots are passed to it as well.
    if (!StopSlot) return;
    for (const auto* slot : {&_trackDistanceChallengeWidget, &_goldMedalChallengeWidget, &_silverMedalChallengeWidget,
                             &_bronzeMedalChallengeWidget}) {
        if (BasicChallengeRewardWidget* widget = slot->Get()) StopSlot(*widget);
    }
}

void ChallengesProgressController::OnBeforeTransitionIn() {
    const EventScreenSources sources = Sources.Resolve(*this);
    ChallengesViewSimple* view = View();
    if (view == nullptr || sources.Menu == nullptr) return;
    view->Setup();
    const MenuState& menu = *sources.Menu;
    // Without an active race session there is nothing to match against, and the panel keeps all
    // its slots hidden.
    if (menu.ActiveRaceSession) {
        const bool imperial = sources.Localisation != nullptr && sources.Localisation->Units() == UnitSystem::Imperial;
        for (const auto& [uniqueId, challenge] : menu.Challenges) {
            // Only claimed challenges are left out. A finished but unclaimed one can still appear
            // here, unlike on the full screen, provided that it matches the track and type of the
            // race.
            if (challenge->Claimed()) continue;
            if (challenge->IsChallengeCompleteable(menu.ActiveRaceSession->TrackId, menu.ActiveRaceSession->RaceType)) {
                view->ShowChallenge(*challenge, imperial);
            }
        }
    }
    if (sources.Localisation != nullptr) sources.Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

void ChallengesProgressController::OnBeforeTransitionOut() {
    const EventScreenSources sources = Sources.Resolve(*this);
    // Progress is marked seen on leaving, after the sliders were filled from the seen values on
    // the way in.
    if (sources.Menu != nullptr) sources.Menu->SetAllChallengesSeen();
    if (ChallengesViewSimple* view = View()) view->Stop();
}

// ---------------------------------------------------------------------------
// Challenge counter

void ChallengeCounterWidget::Awake() {
    // Clearing first lets Setup run this again without doubling the pips. References to missing
    // objects are skipped, so positions in the list count only the pips that exist.
    mChallengeCounterPips.clear();
    for (const auto& pip : _challengeCounterPips) {
        engine::GameObject* object = pip.Get();
        if (object == nullptr) continue;
        mChallengeCounterPips.push_back(
            {object->GetComponent<PlayablesController>(), object->GetComponent<engine::Slider>()});
    }
}

void ChallengeCounterWidget::Setup(std::int32_t availableChallenges, std::int32_t maxChallenges,
                                   engine::DateTime nextActiveTime, std::int32_t challengeTimerMaxSeconds) {
    // Builds the pip list if Awake has not run yet, as can happen with a widget set up before it
    // is first active.
    if (mChallengeCounterPips.size() != _challengeCounterPips.size()) Awake();
    if (LocalisedText* text = _availableChallengesText.Get()) {
        text->SetParameter(static_cast<float>(availableChallenges), 0);
    }
    const char* state = IdleAnimationState;
    if (_showFullStates) {
        // Full is tested first, so zero available out of a maximum of zero shows as full and not
        // as empty.
        if (availableChallenges == maxChallenges) {
            state = FullAnimationState;
        } else if (availableChallenges == 0) {
            state = EmptyAnimationState;
        }
    }
    PlayState(_playablesController.Get(), state);
    const engine::DateTime now = TitleData::UTCServerTime();
    if (CountdownTimerText* timer = _timerText.Get()) {
        // MaxValue means no next time is known; the timer then counts a whole period from now.
        timer->SetTargetDateTimeUTC(nextActiveTime == engine::DateTime::MaxValue
                                        ? now + engine::TimeSpan::FromSeconds(challengeTimerMaxSeconds)
                                        : nextActiveTime);
    }
    // Pips below the available count are filled, the one at the count shows the running timer if
    // full states are on, and the rest are empty. With 2 available, pips 0 and 1 are full, pip 2
    // is charging and pip 3 is empty.
    for (std::size_t j = 0; j < mChallengeCounterPips.size(); ++j) {
        const ChallengeCounterPip& pip = mChallengeCounterPips[j];
        const auto index = static_cast<std::int32_t>(j);
        float fill = 0.0f;
        const char* pipState = EmptyAnimationState;
        if (index < availableChallenges) {
            pipState = IdleAnimationState;
            fill = 1.0f;
        } else if (index == availableChallenges && _showFullStates) {
            pipState = TimerAnimationState;
            const double remaining = (nextActiveTime - now).TotalSeconds();
            const float part = challengeTimerMaxSeconds > 0
                                   ? static_cast<float>(remaining / static_cast<double>(challengeTimerMaxSeconds))
                                   : 0.0f;
            // The fill grows as the wait shrinks: 900 of 3600 seconds left gives a part of 0.25
            // and a fill of 0.75. Clamping keeps a time already past at 1 and a far-off one, such
            // as MaxValue, at 0. A period of zero or less avoids the division and gives 1.
            fill = 1.0f - std::clamp(part, 0.0f, 1.0f);
        }
        PlayState(pip.Player.Get(), pipState);
        if (engine::Slider* slider = pip.Slider.Get()) slider->SetValueWithoutNotify(fill);
    }
}

}  // namespace kiln

/*
 * Runs the post-race flow without showing it and reports each stage as a line of text, and also
 * provides a player whose data comes from the back end. BackEndPlayer joins the client library,
 * connection, player data and resolver, and turns callbacks into blocking calls by running engine
 * frames until an answer arrives. The flow takes its services, data and waiting function from the
 * caller. It starts the result claim, fills the run's views while that is under way, waits for it
 * to settle, and then reports rewards and open challenges. Views are filled by the screens' own
 * controllers, and the lines are largely read back from them.
 */
#include "screens/postrace/HeadlessPostRace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabCloudScriptAPI.h"
#include "core/backend/PlayFabClientLibrary.h"
#include "core/backend/PlayFabDataDatabaseConnection.h"
#include "data/DatabaseResolver.h"
#include "data/LocalisationData.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/assets/AssetSystem.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/storage/TextResources.h"
#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/PlayerDataBindings.h"
#include "data/TitleData.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/tasks/WorkerPool.h"
#include "screens/postrace/ProgressionLines.h"
#include "screens/postrace/ResultsDisplay.h"
#include "screens/postrace/RewardSplash.h"
#include "screens/postrace/SessionSummary.h"

namespace kiln {

namespace {

// Adds no behaviour of its own; it gives the resolver a component to start routines on.
class HeadlessRoutineHost : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<HeadlessRoutineHost>(*this); }
};

// Negative times stand for no time and read "none". Minutes are not split off and the thousandths
// are padded to three digits: 61005 gives "61.005 s".
std::string Time(std::int32_t milliseconds) {
    if (milliseconds < 0) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d s", milliseconds / 1000, milliseconds % 1000);
    return text;
}

// The sign is put on separately because Time would turn a negative value into "none". So -250
// gives "-0.250 s", and zero counts as positive: "+0.000 s".
std::string Signed(std::int32_t milliseconds) {
    return (milliseconds < 0 ? "-" : "+") + Time(milliseconds < 0 ? -milliseconds : milliseconds);
}

}  // namespace

// Gathers texts from two optional places, the content files and the title data. Whatever is absent
// is skipped, so the result can be an empty table but is not null.
std::unique_ptr<LocalisationData> LoadContentLocalisation(const TitleData* title) {
    auto localisation = std::make_unique<LocalisationData>();
    // Lets the function work in a process that has set up no asset system; the title's texts are
    // still added.
    if (engine::AssetSystem::HasCurrent()) {
        const engine::TextResources resources(engine::AssetSystem::Current().Catalogue().Root());
        if (const auto strings = resources.Load("UI/Strings")) {
            localisation->AddLocalisationStrings(
                engine::ClientJsonPlugin::DeserializeObject<engine::OrderedMap<std::string, std::string>>(strings->Text));
        }
    }
    if (title != nullptr) {
        // The current language's table, else the title's first (its default), then the global one.
        const auto& tables = title->LocalisationStrings();
        auto table = tables.find(localisation->Language());
        if (table == tables.end()) {
            // Skips the global entry, which belongs to no language. With tables for the global key
            // and "en" and a current language of "de", this picks "en"; with the global table
            // alone it finds nothing, and just the global texts are added below.
            table = std::find_if(tables.begin(), tables.end(),
                                 [](const auto& entry) { return entry.first != Globals::GlobalLanguageKey; });
        }
        if (table != tables.end()) localisation->AddLocalisationStrings(table->second);
        if (const auto global = tables.find(std::string(Globals::GlobalLanguageKey)); global != tables.end()) {
            localisation->AddLocalisationStrings(global->second);
        }
    }
    return localisation;
}

// ---- BackEndPlayer ----

BackEndPlayer::BackEndPlayer(engine::Engine& engine, backend::PlayFabClientAPI& client, TitleData& title,
                             std::string playerId, std::string deviceId, const std::filesystem::path& owedResultsFile)
    : mEngine(engine),
      mCloudScript(std::make_unique<backend::PlayFabCloudScriptAPI>(client)),
      mPool(std::make_unique<engine::WorkerPool>(2)),
      mConnection(std::make_shared<PlayFabDataDatabaseConnection>()),
      mMenu(std::make_unique<MenuState>()),
      mOwed(owedResultsFile),
      mPlayerId(std::move(playerId)),
      mDeviceId(std::move(deviceId)) {
    // Comes before the player data is made and loaded, as those requests go through the installed
    // client. The destructor uninstalls it as its last step.
    PlayFabClientLibrary::Install(client, *mCloudScript);
    mPlayer = MakeBackEndPlayerData(mConnection, *mPool, engine.dispatcher());
    mPlayer->Initialize();
    // Held by raw pointer and destroyed by hand in the destructor, after the resolver that uses
    // its component.
    mHostObject = engine::GameObject::Create("PostRaceHost");
    mHost = mHostObject->AddComponent<HeadlessRoutineHost>();
    DatabaseResolver::Sources sources;
    sources.RoutineHost = mHost;
    // The title is captured by reference, so it has to outlive this object. The player is looked
    // up again on each call through this, so the object must not change its address while the
    // resolver lives.
    sources.Title = [&title] { return &title; };
    sources.Player = [this] { return mPlayer.get(); };
    sources.Menu = mMenu.get();
    // Track and tier names are resolved in the current language.
    mLocalisation = LoadContentLocalisation(&title);
    sources.Localisation = mLocalisation.get();
    sources.PlayerId = mPlayerId;
    sources.DeviceId = mDeviceId;
    // The menu state is built directly and not read from stored data, so the step that normally
    // follows loading is called by hand.
    mMenu->OnDeserialized();
    // The resolver works on the loaded data at once (and writes what it
    // resolves), so it comes after the first load, as at start-up.
    if (!Refresh(std::nullopt)) throw std::runtime_error("the player data did not come from the back end");
    mResolver = DatabaseResolver::CreateInstance(std::move(sources));
}

// Takes things down against the order of their use: the resolver reaches the player data and the
// host component, so it goes first, and the client library goes last.
BackEndPlayer::~BackEndPlayer() {
    mResolver.reset();
    mPlayer.reset();
    if (mHostObject != nullptr) engine::Object::DestroyImmediate(mHostObject);
    PlayFabClientLibrary::Uninstall();
}

// Runs frames until the condition holds or the time is up. The condition is tested before the
// deadline, so one that already holds returns true without running a frame, even with a limit of
// zero.
bool BackEndPlayer::Pump(const std::function<bool()>& condition, float seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Each turn moves engine time on by 1/30 s but sleeps for just 1 ms, so waits counted in
        // engine time can pass faster than real time. The limit above is measured on the steady
        // clock and does not speed up with them.
        mEngine.RunFrame(1.0f / 30.0f, 1.0f / 30.0f, 0);
        // Requests are driven from this loop as well as the engine frame; without this call the
        // connection would not be advanced while waiting.
        mConnection->ProcessRequests(1.0f / 30.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool BackEndPlayer::Refresh(const std::optional<std::vector<std::string>>& keys) {
    // Empty means no answer yet, which is different from an answer of false. The value is read
    // just after Pump has returned true, so a timeout gives false without touching an empty
    // optional.
    std::optional<bool> outcome;
    mPlayer->Refresh(keys, [&outcome](bool success) { outcome = success; });
    return Pump([&] { return outcome.has_value(); }) && *outcome;
}

// Sends the stored results and returns how many were accepted. Zero covers three cases: nothing
// was owed, nothing was accepted, or no answer came in time.
int BackEndPlayer::SubmitOwed() {
    if (mOwed.Entries().empty()) return 0;
    std::optional<int> accepted;
    mOwed.SubmitAll(*mPlayer, [&accepted](int done, int) { accepted = done; });
    if (!Pump([&] { return accepted.has_value(); })) return 0;
    // Accepted results can change the player's data on the server, so tracks, rewards and currency
    // are fetched again. The count is returned whether or not that reload succeeds.
    if (*accepted > 0) {
        Refresh(std::vector<std::string>{std::string(Globals::PlayerDataKey_Tracks),
                                         std::string(Globals::PlayerDataKey_Rewards),
                                         std::string(Globals::PlayerDataKey_Currency)});
    }
    return *accepted;
}

// ---- The flow ----

HeadlessPostRaceResult RunHeadlessPostRace(ClaimServices& services, const PostRaceData& data,
                                           engine::Component& routineHost,
                                           const std::function<bool(const std::function<bool()>&)>& pump,
                                           const std::function<void(const std::string&)>& onLine) {
    HeadlessPostRaceResult out;
    // Keeps each line for the result and passes it on at once, so a caller with a listener can
    // follow progress during the wait for the claim.
    auto line = [&](const std::string& text) {
        out.Lines.push_back(text);
        if (onLine) onLine(text);
    };
    if (data.Title == nullptr || data.Menu == nullptr || !data.Menu->ActiveRaceSession) {
        line("post-race: no race session");
        return out;
    }
    // A copy, so the lines further down describe this race even if the menu's session is changed
    // while the claim runs.
    const MenuState::RaceSession session = *data.Menu->ActiveRaceSession;
    // May be null for a track the title does not list. The progression lines and the reward part
    // are then left out, and the rest still runs.
    const TitleData::Track* track = data.Title->FindTrack(session.TrackId);
    out.FinishTime = session.LastFinishTime;

    // The root: the claim runs while the children show the run.
    ResultClaim claim;
    claim.Services = services;
    // The claim's routines run on the caller's component, so the pump passed in has to advance
    // that component's engine or the wait below cannot see progress.
    claim.StartRoutine = [&routineHost](engine::Routine routine) { routineHost.StartRoutine(std::move(routine)); };
    claim.SetUp();
    line(std::string("post-race root: ") + (claim.SyncTrackTime() ? "submitting " + Time(claim.FinishTime()) : "no time to submit") +
         ", " + std::to_string(claim.ChallengeClaimIds().size()) + " challenges to claim");

    // One object carries every view made below, so a single destroy at the end removes them all.
    // It is made inactive before the first view is added.
    auto* object = engine::GameObject::Create("HeadlessPostRaceViews");
    object->SetActive(false);

    // The screens read the texts of the current language.
    PostRaceData shown = data;
    std::unique_ptr<LocalisationData> ownTexts;
    if (shown.Localisation == nullptr) {
        ownTexts = LoadContentLocalisation(data.Title);
        shown.Localisation = ownTexts.get();
    }
    auto text = [&shown](const std::string& stringId) { return PostRaceText(shown, stringId); };
    auto medal = [&text](Medal m) { return text(Globals::StringIdForMedal(m)); };

    // Results display.
    auto* results = object->AddComponent<ResultsDisplayView>();
    ResultsDisplayController::SetupView(*results, shown);
    // Read from the filled view, so the result carries the same medal as the badge.
    out.ResultMedal = results->ResultBadge.Medal;
    line("results: " + text(results->HeaderStringId) + ", " + results->TrackName + ", time " +
         Time(results->FinishTime) + (results->DeltaShown ? ", delta " + Signed(results->DeltaTime) : std::string()) +
         ", medal " + medal(results->ResultBadge.Medal) + ", states " + results->_resultPlayablesController.Current +
         " / " + results->_previousResultPlayablesController.Current);

    // Progression line: the medal line, and the skill-rating line for a daily race.
    if (track != nullptr) {
        auto* medalLine = object->AddComponent<PostRaceProgressionLineView>();
        PostRaceProgressionLineController::SetupView(*medalLine, shown);
        auto flag = [](const ProgressionLineFlag& f) { return f.Shown() ? Time(f.Time) : std::string("hidden"); };
        line("progression: qualifying " + Time(track->QualifyingTime()) + ", run flag " + flag(medalLine->CurrentRunFlag) +
             ", best flag " + flag(medalLine->PersonalBestFlag) + ", ghost flag " + flag(medalLine->GhostFlag) +
             (medalLine->GhostFlag.Shown() ? " (" + medalLine->GhostFlag.DriverName + ")" : std::string()) +
             ", delta bar " + (medalLine->Figures.DeltaSuccess ? "success" : "failed") +
             (medalLine->Figures.RecordMode ? ", record mode" : ""));
        if (session.RaceType == RaceType::Daily) {
            auto* ratingLine = object->AddComponent<PostRaceSkillRatingProgressionLineView>();
            PostRaceSkillRatingProgressionLineController::SetupView(*ratingLine, shown);
            // Stays "none" when no panel belongs to the player.
            std::string panel = "none";
            for (const auto& segment : ratingLine->ActiveTimelineSegments()) {
                if (segment.Segment.IsPlayerSegment) panel = "rating " + std::to_string(segment.Segment.Rating);
            }
            line("skill-rating line: " + std::to_string(ratingLine->ActiveTimelineSegments().size()) + " panels (" +
                 std::to_string(ratingLine->ActiveRankSegmentCount()) + " ranked), player's panel " + panel +
                 ", run flag " + flag(ratingLine->CurrentRunFlag) + ", best flag " + flag(ratingLine->PersonalBestFlag));
        }
    }

    // Both pending states have to pass: the claim itself and the data refresh that follows it. If
    // the pump gives up first, the flow goes on and reports the status as it then stands.
    const bool settled = pump([&] {
        const auto status = claim.Result();
        return status != ResultClaim::ResultStatus::Pending && status != ResultClaim::ResultStatus::RefreshPending;
    });
    out.Status = claim.Result();
    line("post-race root: result " + ToString(out.Status) + (settled ? "" : " (gave up waiting)"));

    // A reference, read after the wait, so the figures below come from the menu state as it is at
    // that point and not from the start of the flow.
    const MenuState::UnseenRewardState& unseen = data.Menu->UnseenRewards;
    // The track test guards the dereference in the tally. When this branch is skipped, the earned
    // experience and level in the result keep their initial values.
    if (claim.HasRewardsToShow() && track != nullptr) {
        const TallyFigures tally = TallyFigures::Compute(*data.Title, *track, unseen);
        auto* tallyView = object->AddComponent<SessionTallyView>();
        // The medal rewards are ordered bronze, silver, gold at indexes 0, 1 and 2, as the line
        // below reads them.
        tallyView->SetupRaceTimes(tally.InitialTime, tally.NewTime, tally.QualifyingTime, tally.RaceTimePoints,
                                  tally.MedalRewards);
        line("session tally: race time " + std::to_string(tally.RaceTimePoints) + " XP (" +
             tallyView->_raceTimeLineItem._contentPlayablesController.Current + "), bronze " +
             std::to_string(tally.MedalRewards[0]) + " XP, silver " + std::to_string(tally.MedalRewards[1]) +
             " XP, gold " + std::to_string(tally.MedalRewards[2]) + " XP");
        const RewardSummaryFigures summary = RewardSummaryFigures::Compute(*data.Title, unseen);
        out.ExperienceEarned = summary.DriverPointsEarned;
        out.Level = summary.Level;
        line("reward summary: level " + std::to_string(summary.Level) + ", experience +" +
             std::to_string(summary.DriverPointsEarned) + " (" + std::to_string(summary.DriverPointsToNextLevel) +
             " to the next level), EC " + std::to_string(summary.PremiumCurrency) + " +" +
             std::to_string(summary.PremiumCurrencyEarned) +
             (summary.LevelUpRewardPremiumCurrency > 0 ? ", level-up bonus " +
                                                             std::to_string(summary.LevelUpRewardPremiumCurrency)
                                                       : std::string()));
        // The splash queue as the reward summary fills it, announced in its order.
        RewardSplashController queue;
        RewardSplashData splashData;
        splashData.Title = data.Title;
        splashData.Customisation = services.Customisation;
        splashData.Localise = text;
        // The queue is filled but not played; its announcements are then turned into lines one by
        // one.
        FillRewardSplashQueue(*data.Menu, *data.Title, services.Customisation, &queue, nullptr);
        const auto announcements = queue.Announcements();
        if (announcements.empty()) line("reward splashes: none");
        for (const RewardSplashController::Announcement& entry : announcements) {
            using Kind = RewardSplashController::SplashKind;
            switch (entry.Kind) {
                case Kind::TierUnlock: {
                    auto* view = object->AddComponent<TierUnlockRewardSplashView>();
                    TierUnlockRewardSplashController::SetupView(*view, splashData, entry.Id, text);
                    line("reward splash: tier " + (view->TierName.empty() ? entry.Id : view->TierName) +
                         (view->MedalsText.empty() ? std::string() : ": " + view->MedalsText));
                    break;
                }
                case Kind::LevelUp: {
                    auto* view = object->AddComponent<LevelUpRewardSplashView>();
                    // Ids are text for every kind of splash, and here the text is the level
                    // number: "12" becomes 12. Text that does not start with a number makes stoi
                    // throw.
                    LevelUpRewardSplashController::SetupView(*view, splashData, std::stoi(entry.Id));
                    line("reward splash: level " + std::to_string(view->LevelText) + ", " +
                         std::to_string(view->CurrencyText) + " EC");
                    break;
                }
                case Kind::VisualCustomisation: {
                    auto* view = object->AddComponent<VisualCustomisationRewardSplashView>();
                    // False means the view could not be set up for this id, so the line falls back
                    // to the id instead of reading the view's fields.
                    if (VisualCustomisationRewardSplashController::SetupView(*view, splashData, entry.Id, text)) {
                        line("reward splash: item " + view->ItemName + " (" + text(view->CategoryStringId) + ")" +
                             (view->UnlockText.empty() ? std::string() : ": " + view->UnlockText));
                    } else {
                        line("reward splash: item " + entry.Id);
                    }
                    break;
                }
                default: line("reward splash: event reward " + entry.Id); break;
            }
        }
    } else {
        line("session tally: nothing new to show");
    }

    // Race again.
    int open = 0;
    int onTrack = 0;
    for (const auto& [key, challenge] : data.Menu->Challenges) {
        // Empty, inactive and completed entries do not count as open. Of five challenges with one
        // of each of those, two are open, and if one of them can be completed on this track the
        // line says "1 of 2".
        if (!challenge || !challenge->IsActive() || challenge->Complete()) continue;
        ++open;
        if (challenge->IsChallengeCompleteable(session.TrackId, session.RaceType)) ++onTrack;
    }
    // The training centre draws attention after a run of at least two completed laps that set no
    // personal best: three laps without one qualifies, a single lap does not.
    line("race again: " + std::to_string(onTrack) + " of " + std::to_string(open) +
         " open challenges on this track; training centre " +
         (session.CompletedLaps > 1 && !session.WasPBRun ? "draws attention" : "plain"));
    // Every view pointer above ends here, so whatever the result needs has been copied out before
    // this.
    engine::Object::DestroyImmediate(object);
    return out;
}

}  // namespace kiln

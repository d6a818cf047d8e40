/*
 * Runs a timed race by feeding frames to a mode controller and reading its progress from the lines
 * its screens write. The constructor checks the loaded race, binds the scripted driver and builds
 * the controller; Begin must then be called before Frame does anything, and Frame reports the exit
 * to the results once per Begin. The overview lines are built afterwards from the controller's
 * last lap. The driver binding, the overview lines, the post-race hand-over and the time text are
 * also used by the menu's race, so a change here shows in both.
 */
#include "screens/race/HeadlessTimedRace.h"

#include <cstdio>
#include <stdexcept>

#include "data/DatabaseResolver.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/scene/GameObject.h"
#include "race/Player.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/RaceConfig.h"
#include "race/controls/ControlScheme.h"
#include "race/controls/ScriptedDriverInputBinding.h"
#include "race/ghosts/Ghost.h"
#include "race/ghosts/GhostRecorder.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleSetup.h"
#include "vehicles/VehicleController.h"

namespace kiln {

namespace {

// An empty component with no state of its own: it gives the ghost file service something in the
// scene to run its routines on.
class GhostServiceHost : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<GhostServiceHost>(*this); }
};

}  // namespace

// ---- HeadlessTimedRace ----

HeadlessTimedRace::HeadlessTimedRace(const Setup& setup) : mSetup(setup) {
    RaceComponents* race = mSetup.Race;
    // Ghosts is not in this check because a race may run without it; the pointers named here are
    // used later without another test.
    if (race == nullptr || mSetup.Menu == nullptr || mSetup.Title == nullptr || mSetup.Player == nullptr) {
        throw std::invalid_argument("HeadlessTimedRace: the race, the menu state, the title and the player data are needed");
    }
    const RaceConfig* config = race->RaceConfig();
    if (config == nullptr) throw std::runtime_error("the race has no configuration");
    // The choice of controller below relies on this: whatever is not Daily there can only be
    // Campaign.
    if (config->RaceType != RaceType::Campaign && config->RaceType != RaceType::Daily) {
        throw std::runtime_error("the race on " + config->TrackId + " is no campaign or daily race");
    }
    mMode = config->RaceType;
    mDriver = BindScriptedDriver(*race);

    if (mSetup.Ghosts != nullptr && mSetup.LoadTrackGhosts) mSetup.Ghosts->LoadAllAvailableTrackGhosts(config->TrackId);
    mGhosts = std::make_unique<GhostServiceRaceModeGhosts>(race->GhostRecorder.Get(), mSetup.Ghosts);
    mScreens.Localisation = mSetup.Title;
    mScreens.OnLine = mSetup.OnLine;

    RaceModeServices services;
    services.Race = race;
    services.Menu = mSetup.Menu;
    services.Title = mSetup.Title;
    services.Player = mSetup.Player;
    services.TutorialSteps = mSetup.TutorialSteps;
    // The controller gets plain pointers to mGhosts and mScreens. Both are declared before
    // mController in the class, so the controller is destroyed first and never outlives them.
    services.Ghosts = mGhosts.get();
    services.Screens = &mScreens;
    services.SignedInPlayer = mSetup.SignedInPlayer;
    services.SaveMenuState = mSetup.SaveMenuState;
    // The pre-race screen's start: the race record on this track.
    StartRaceSession(services, mMode);
    // Either branch moves the services away, so the session start has to use them before this
    // point.
    if (mMode == RaceType::Daily) {
        mController = std::make_unique<DailyRaceRaceController>(std::move(services));
    } else {
        mController = std::make_unique<CampaignRaceController>(std::move(services));
    }
}

// Defined here rather than in the header, where the driver's type is only declared and its
// unique_ptr could not delete it.
HeadlessTimedRace::~HeadlessTimedRace() = default;

void HeadlessTimedRace::Begin() {
    mController->OnBeforeTransitionIn();
    mController->OnTransitionInComplete();
    mRacing = true;
}

bool HeadlessTimedRace::Frame(float frameTime) {
    // False before Begin and again after the results exit, so late frames never reach the
    // controller.
    if (!mRacing) return false;
    const std::string closed = mScreens.FrameAdvance();
    // A dialog or screen that closed by itself is reported before the update, so the controller
    // acts on it in this same frame.
    if (!closed.empty()) mController->OnFocusRegained(closed);
    // The results exit is taken once; the screen is shown again for the next lap.
    const std::size_t before = mScreens.Lines().size();
    mController->OnUpdate(frameTime);
    bool left = false;
    // Only lines added by this update count. With 5 lines before and 7 after, entries 5 and 6 are
    // read, so "race results" from an earlier lap cannot end this one.
    for (std::size_t i = before; i < mScreens.Lines().size(); ++i) left = left || mScreens.Lines()[i] == "race results";
    if (!left) return false;
    mController->OnBeforeTransitionOut();
    mRacing = false;
    return true;
}

std::vector<std::string> HeadlessTimedRace::Overview() const { return LapOverviewLines(*mController, *mSetup.Title, mSetup.Race); }

std::unique_ptr<ScriptedDriverInputBinding> BindScriptedDriver(RaceComponents& race) {
    Player* player = race.LocalPlayer();
    // The car and the track are dereferenced when the driver is made, so both must be present by
    // then.
    if (player == nullptr || !player->Vehicle || race.Track() == nullptr) {
        throw std::runtime_error("the race has no player car or no track");
    }
    ControlScheme* scheme = player->Behaviour() != nullptr ? player->Behaviour()->ControlScheme.Get() : nullptr;
    if (scheme == nullptr) throw std::runtime_error("the player's car has no control scheme");
    // The car's control scheme keeps the binding for the race's life.
    auto driver = std::make_unique<ScriptedDriverInputBinding>(*player->Vehicle, *race.Track());
    // The scheme is given a plain pointer while the caller gets ownership; the caller must keep
    // the driver for as long as the scheme may read it.
    scheme->AddInputBinding(driver.get());
    return driver;
}

std::vector<std::string> LapOverviewLines(const TimeTrialRaceController& controller, const TitleData& title,
                                          RaceComponents* race) {
    const TimeTrialLapResult& lap = controller.LastLap();
    const TitleData::Track* track = title.FindTrack(lap.TrackId);
    // An unknown track, or one with an empty short name, is shown by its id.
    const std::string name = track != nullptr && !track->ShortName().empty() ? track->ShortName() : lap.TrackId;
    std::vector<std::string> lines;
    lines.push_back("overview: " + name + ", time " + RaceTimeText(lap.FinishTime) + ", " +
                    TimeTrialRules::ToString(lap.Outcome) + ", medal " + MedalName(lap.Medal));
    const auto& medals = controller.MedalTimes();
    // A negative time reads "none", but the rating is printed as a plain number, so -1 appears as
    // "-1".
    lines.push_back("overview: qualifying " + RaceTimeText(controller.QualifyingTime()) + ", medals " +
                    RaceTimeText(medals[0]) + " / " + RaceTimeText(medals[1]) + " / " + RaceTimeText(medals[2]) +
                    ", personal best " + RaceTimeText(lap.PersonalBest) + " (was " + RaceTimeText(lap.PreviousPersonalBest) +
                    "), rating " + std::to_string(lap.SkillRating));
    // The car as it raced, and the lap the ghost car replayed (its owner and recorded time).
    if (race != nullptr && race->LocalPlayer() != nullptr) {
        const Vehicle* car = race->LocalPlayer()->Vehicle.Get();
        if (const kiln::VehicleSetup* setup = car != nullptr ? car->VehicleSetup() : nullptr) {
            // A missing id and an empty one both read "none".
            const auto text = [](const NullableText& id) { return id && !id->empty() ? *id : std::string("none"); };
            lines.push_back("overview: car " + text(setup->VehicleId()) + ", paint " +
                            text(setup->GetCategoryItemId(VehicleCustomisationCategory::BodyPaint)) + ", pattern " +
                            text(setup->GetCategoryItemId(VehicleCustomisationCategory::BodyPattern)));
        }
    }
    if (lap.Ghost.Shown) {
        std::string line = "overview: ghost " + lap.Ghost.Name + " at " + RaceTimeText(lap.Ghost.Time);
        GhostRecorder* recorder = race != nullptr ? race->GhostRecorder.Get() : nullptr;
        // Only the first replay target is read, and only when the count is above zero. Its
        // recorded time is printed beside the ghost's time from the lap result; the two come from
        // different sources.
        if (const auto* target = recorder != nullptr && recorder->ReplayTargetCount() > 0 ? recorder->GetReplayTarget(0) : nullptr;
            target != nullptr && target->Ghost != nullptr) {
            line += ", replaying the lap of " + target->Ghost->Id + " recorded at " + RaceTimeText(target->Ghost->Time);
        }
        lines.push_back(line);
    } else {
        lines.push_back("overview: no ghost raced (none loaded for " + lap.TrackId + ")");
    }
    lines.push_back("overview: next ghost fetched: " + (lap.FetchedGhostId ? *lap.FetchedGhostId : std::string("none")));
    return lines;
}

// ---- HostedGhostFileService ----

HostedGhostFileService::HostedGhostFileService(GhostFileService::Environment environment) {
    mHost = engine::GameObject::Create("GhostServiceHost");
    engine::Object::DontDestroyOnLoad(mHost);
    // Replaces any routine host the caller set, and must come before the environment is moved into
    // the service.
    environment.RoutineHost = engine::Ref<engine::Component>(mHost->AddComponent<GhostServiceHost>());
    mService = std::make_unique<GhostFileService>(std::move(environment));
}

HostedGhostFileService::~HostedGhostFileService() {
    // The service refers to the host's component, so it goes first; the host is a plain pointer
    // and has to be destroyed by hand.
    mService.reset();
    if (mHost != nullptr) engine::Object::DestroyImmediate(mHost);
}

// ---- PostRaceHandOver ----

ClaimServices PostRaceHandOver::Claim(IResultBackEnd& backEnd) const {
    ClaimServices claim;
    claim.Player = Player;
    claim.Title = Title;
    claim.Menu = Menu;
    claim.BackEnd = &backEnd;
    claim.Heartbeat = Heartbeat;
    claim.TutorialSteps = TutorialSteps;
    claim.Owed = Owed;
    claim.DeviceId = DeviceId;
    // Copied to a local so that the lambda holds the resolver and not this hand-over, which the
    // menu makes as a local and drops while the claim lives on. The lambda asks the resolver anew
    // at each call, and answers false without one.
    DatabaseResolver* resolver = Resolver;
    claim.PendingPlayerDataWrite = [resolver] { return resolver != nullptr && resolver->PendingPlayerDataWrite(); };
    return claim;
}

PostRaceData PostRaceHandOver::Data() const {
    // Resources is not filled in here; the menu adds it afterwards, and sets Ghosts again for each
    // race it prepares.
    PostRaceData data;
    data.Title = Title;
    data.Player = Player;
    data.Menu = Menu;
    data.PlayerId = PlayerId;
    data.PlayerDisplayName = DisplayName;
    data.Ghosts = Ghosts;
    data.Localisation = Localisation;
    return data;
}

std::string RaceTimeText(std::int32_t milliseconds) {
    // Zero is a real time, "0.000 s". Callers with a signed difference must pass its size and
    // write the sign themselves, or a faster lap would read "none".
    if (milliseconds < 0) return "none";
    char text[32];
    // The milliseconds are padded to three digits and minutes are not split off: 83005 gives 83
    // and 5, shown as "83.005 s".
    std::snprintf(text, sizeof text, "%d.%03d s", milliseconds / 1000, milliseconds % 1000);
    return text;
}

// One file per player, with the id put in unchanged: "A1" gives "OwedResults-A1.json". The menu
// skips this for an empty id.
std::string OwedResultsFileName(const std::string& playerId) { return "OwedResults-" + playerId + ".json"; }

}  // namespace kiln

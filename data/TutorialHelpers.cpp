/*
 * Marks tutorial steps as done and spreads the news to events, the stored funnel position and the
 * write queue. The overload taking an application gathers the session's objects into a Targets and
 * forwards to the overload that does the work. That one updates the player data first, then the
 * summary, and queues the write last, after the data has changed.
 */
#include "data/TutorialHelpers.h"

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "core/session/PlayFabPlayerSession.h"
#include "data/DatabaseResolver.h"
#include "data/Globals.h"
#include "data/MenuState.h"

namespace kiln {

const std::array<std::string, 2> TutorialHelpers::sPlayerDataWriteKeys{
    std::string(Globals::PlayerDataKey_Tutorial), std::string(Globals::PlayerDataKey_GameSummary)};

std::int32_t TutorialHelpers::GetFunnelIndexForTutorial(Tutorials tutorial) {
    // With no stored summary the highest index also starts at -1, so Restart can be completed and
    // reported without moving the funnel.
    return tutorial == Tutorials::Restart ? -1 : static_cast<std::int32_t>(tutorial);
}

TutorialHelpers::Targets TutorialHelpers::TargetsOf(KilnApplication& application) {
    Targets targets;
    const std::shared_ptr<PlayFabPlayerSession>& session = application.PlayerSession();
    if (!session) return targets;
    targets.Player = session->GetDatabase<PlayerData>();
    targets.Menu = session->GetSerializable<MenuState>();
    // The callback holds the application by reference, so a Targets must not outlive it.
    targets.SendEvent = [&application](const std::string& eventName, const engine::Json& body) {
        application.SendEvent(eventName, body);
    };
    // The cast gives null when the registered object is of another type, and the write is then
    // skipped.
    targets.Resolver = dynamic_cast<DatabaseResolver*>(application.GetObject(std::string(DatabaseResolver::RegistryKey)));
    return targets;
}

void TutorialHelpers::CompleteTutorialStep(KilnApplication& application, Tutorials tutorial,
                                           const std::vector<Tutorials>& skippedTutorials) {
    const Targets targets = TargetsOf(application);
    if (targets.Player == nullptr) {
        Logger::LogWarning("Tutorial step completed without a signed-in player.");
        return;
    }
    CompleteTutorialStep(targets, tutorial, skippedTutorials);
}

void TutorialHelpers::CompleteTutorialStep(const Targets& targets, Tutorials tutorial,
                                           const std::vector<Tutorials>& skippedTutorials) {
    if (targets.Player == nullptr) return;
    PlayerData& player = *targets.Player;
    // Read once, before any step is completed. The fallback of -1 lets a step numbered 0 count as
    // progress.
    const std::int32_t highest =
        targets.Menu != nullptr && targets.Menu->GameSummary ? targets.Menu->GameSummary->Tutorials.HighestFunnelIndex
                                                             : -1;
    std::int32_t candidate = -1;
    auto complete = [&](Tutorials step, bool skipped) {
        // A step completed earlier sends no second event and cannot move the funnel.
        if (player.HasCompletedTutorial(step)) return;
        player.CompleteTutorial(step);
        if (targets.SendEvent) {
            engine::Json body = engine::Json::object();
            body["Id"] = std::string(PlayerData::TutorialName(step).value_or(""));
            body["Index"] = static_cast<std::int32_t>(step);
            if (skipped) body["Skipped"] = true;
            body["Version"] = Globals::FunnelVersion;
            targets.SendEvent(std::string(sEventNameString), body);
        }
        const std::int32_t funnel = GetFunnelIndexForTutorial(step);
        if (funnel > highest) candidate = funnel;
    };
    // Skipped steps go first, so their events precede that of the step actually finished.
    for (Tutorials skipped : skippedTutorials) complete(skipped, true);
    complete(tutorial, false);

    // With a stored 3, skipped step 4 and finished step 5, the candidate becomes 4 and then 5, and
    // 5 is stored. If no step was new it is still -1 and the summary is left alone.
    if (candidate > highest && targets.Menu != nullptr) {
        if (!targets.Menu->GameSummary) targets.Menu->GameSummary.emplace();
        targets.Menu->GameSummary->Tutorials.HighestFunnelIndex = candidate;
        targets.Menu->Serialize();
    }
    if (targets.Resolver != nullptr) {
        targets.Resolver->QueueSilentPlayerDataWrite(
            std::vector<std::string>(sPlayerDataWriteKeys.begin(), sPlayerDataWriteKeys.end()));
    }
}

}  // namespace kiln

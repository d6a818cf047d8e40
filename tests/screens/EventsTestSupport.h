#pragma once

// Widgets of the event screens built in code, over a running engine, with
// animation players whose clips are named after the states they play.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/records/Serializable.h"
#include "core/records/Serializer.h"
#include "tests/screens/CountingSerializer.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/animation/Sequence.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "ui/controllers/IUIScreenManager.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIView.h"
#include "ui/sequences/PlayablesController.h"

namespace kiln::test {

// The part of the screen manager a root screen asks for.
class NoScreenManager : public IUIScreenManager {
public:
    KilnApplication* Application() const override { return nullptr; }
    UIViewCache* GetUIViewCache() const override { return nullptr; }
    engine::Transform* RootViewTransform() const override { return nullptr; }
    void ShowOverlay(UIOverlayController& controller, const UIOverlayTransitionController*) override {
        shown.push_back(&controller);
    }
    void HideOverlay(UIOverlayController& controller, const UIOverlayTransitionController*) override {
        hidden.push_back(&controller);
    }
    std::vector<UIOverlayController*> shown;
    std::vector<UIOverlayController*> hidden;
};

// A focused parent for a screen under test, so that what the screen posts
// upwards reaches the handlers registered here (as on the menu root).
class EventHost : public UIViewControllerOf<UIView> {
public:
    // `child` keeps the view it is given.
    void Adopt(IUIScreenManager& screens, UIViewController& child, UIView* childView) {
        SetupInstance(screens, nullptr);
        BeforeTransitionIn();
        TransitionInComplete();
        child.OnAddedToHeirarchy(*this, nullptr);
        child.SetupInstance(screens, childView);
    }
};

class EventsWidgetTest : public ::testing::Test {
protected:
    // A player on `object` with one held clip per name.
    static PlayablesController* Player(engine::GameObject* object, const std::vector<std::string>& clips) {
        auto* controller = object->AddComponent<PlayablesController>();
        for (const std::string& name : clips) {
            auto sequence = std::make_shared<engine::SequenceAsset>();
            sequence->SetDuration(0.2);
            controller->_playables.push_back({name, engine::DirectorWrapMode::Hold, sequence});
        }
        controller->Load();
        return controller;
    }
    static std::shared_ptr<const engine::Sprite> Sprite(const std::string& name) {
        return std::make_shared<const engine::Sprite>(engine::Sprite{name});
    }
    static std::string SpriteName(const std::shared_ptr<const engine::Sprite>& sprite) {
        return sprite ? sprite->name : std::string("none");
    }
    void Frames(int count, float dt = 0.1f) {
        for (int i = 0; i < count; ++i) engine.RunFrame(dt, dt, 0);
    }

    engine::LogCapture capture;
    engine::Engine engine;
};

// A small title: a campaign region "usa" with its second tier "usa_t1" and track
// "usa_1", and an event region with tracks "d1" (a daily race) and "p1" (a
// Pro Cup event), both ended a day ago with their rewards now claimable.
// Reward tiers 10..100 by tens; rank rewards, last rank first, 5..25 by fives.
inline std::unique_ptr<TitleData> EventTitle(const std::string& proCupRankCurrency = "RM",
                                             const std::function<void(TitleData::Fields&)>& extra = nullptr) {
    TitleData::Fields fields;
    TitleData::RegionData usa;
    usa.RaceType = RaceType::Campaign;
    fields.RegionData.insert_or_assign("usa", usa);
    TitleData::RegionData events;
    events.RaceType = RaceType::Daily;
    fields.RegionData.insert_or_assign("events", events);
    TitleData::TierData tier;
    tier.RegionId = "usa";
    fields.TierData.insert_or_assign("usa_t0", tier);  // so that usa_t1 is the Medium tier
    fields.TierData.insert_or_assign("usa_t1", tier);
    TitleData::TierData eventTier;
    eventTier.RegionId = "events";
    fields.TierData.insert_or_assign("events_t1", eventTier);
    TitleData::TrackData campaign;
    campaign.RegionId = "usa";
    campaign.TierId = "usa_t1";
    campaign.QualifyingTime = 70000;
    fields.TrackData.insert_or_assign("usa_1", campaign);
    for (const char* id : {"d1", "p1"}) {
        TitleData::TrackData track;
        track.RegionId = "events";
        track.TierId = "events_t1";
        track.RaceType = RaceType::Daily;
        track.QualifyingTime = 70000;
        fields.TrackData.insert_or_assign(id, track);
    }
    engine::OrderedMap<std::string, TitleData::DailyRaceScheduleData> schedule;
    auto entry = [](const char* track, LimitedSeriesType category, const std::string& rankCurrency) {
        TitleData::DailyRaceScheduleData data;
        data.TrackId = track;
        data.TrackDataId = track;
        data.StatisticName = track;
        data.StartDateUTC = "2020-01-01T00:00:00Z";
        data.EndDateUTC = "2020-01-02T00:00:00Z";
        data.RewardClaimStartDateUTC = "2020-01-02T00:00:00Z";
        data.RewardExpireDateUTC = "2099-01-01T00:00:00Z";
        data.Category = category;
        data.CurrencyId = "EC";
        data.RewardTiers = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
        data.RankCurrencyId = rankCurrency;
        data.RankRewards = {5, 10, 15, 20, 25};
        return data;
    };
    schedule.insert_or_assign("event_daily", entry("d1", LimitedSeriesType::Daily, "EC"));
    schedule.insert_or_assign("event_cup", entry("p1", LimitedSeriesType::ProCup, proCupRankCurrency));
    fields.DailyRaceSchedule = std::move(schedule);
    if (extra) extra(fields);
    auto title = std::make_unique<TitleData>();
    title->SetBoundFields(std::move(fields));
    title->OnRefreshed();
    return title;
}

// Rated ghosts on a track: (owner, time, rating), ranks in the given order.
inline void SetGhosts(TitleData& title, const std::string& trackId,
                      const std::vector<std::tuple<std::string, std::int32_t, std::int32_t>>& ghosts) {
    std::vector<TitleData::GhostData> records;
    for (const auto& [owner, time, rating] : ghosts) {
        TitleData::GhostData ghost;
        ghost.Id = owner;
        ghost.Name = owner;
        ghost.Time = time;
        ghost.Rating = 100 - rating;
        ghost.Rank = static_cast<std::int32_t>(records.size());
        ghost.StatisticName = trackId;
        records.push_back(ghost);
    }
    title.FindTrack(trackId)->SetGhostData("", &records);
}

// The player's result on a track, as the resolver leaves it.
inline void SetResult(PlayerData& player, const std::string& trackId, std::int32_t time, std::int32_t rating) {
    PlayerData::TrackResultData record;
    record.Time = time;
    record.StatisticName = trackId;
    auto result = std::make_unique<PlayerData::TrackResult>();
    result->SetData(trackId, time, record);
    result->ResolveData(rating, 0, 0, "events_t1", 0, RaceType::Daily, trackId, 0);
    player.MutableTrackResults().insert_or_assign(trackId, std::move(result));
}

}  // namespace kiln::test

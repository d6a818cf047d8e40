// BM_TitleAndPlayerDataResolve: the shipped title seed (content/backend/
// TitleData.json: 19 tracks in 9 campaign tiers, challenges, strings) and a
// player with a record on every campaign track and a statistic on each, as
// after a login: one title refresh (OnRefreshed) and one player refresh
// (OnRefreshed), then the data resolver resolves both whole (tracks, tiers,
// regions, tallies, challenges, level, and the track texts from string ids,
// with no language loaded), as it does when made.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/DatabaseResolver.h"
#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace {

// Set by the build: __FILE__ is relative under a ccache base folder.
std::filesystem::path ContentRoot() { return KILN_CONTENT_DIR; }

template <typename T>
T Key(const engine::Json& seed, const char* key) {
    return engine::ClientJsonPlugin::DeserializeObject<T>(seed.at(key).get<std::string>());
}

kiln::TitleData::Fields SeedTitle() {
    std::ifstream in(ContentRoot() / "backend" / "TitleData.json", std::ios::binary);
    const engine::Json seed = engine::ParseJson(std::string(std::istreambuf_iterator<char>(in), {}));
    using kiln::TitleData;
    TitleData::Fields fields;
    fields.Parameters = Key<TitleData::TitleParameters>(seed, "Parameters");
    fields.StatisticsData = Key<engine::OrderedMap<std::string, TitleData::StatisticData>>(seed, "StatisticsData");
    fields.LocalisationStrings =
        Key<engine::OrderedMap<std::string, engine::OrderedMap<std::string, std::string>>>(seed, "LocalisationStrings");
    fields.ChallengeData = Key<engine::OrderedMap<std::string, TitleData::ChallengeData>>(seed, "ChallengeData");
    fields.ChallengeRewardData =
        Key<engine::OrderedMap<std::string, TitleData::ChallengeRewardData>>(seed, "ChallengeRewardData");
    fields.TrackData = Key<engine::OrderedMap<std::string, TitleData::TrackData>>(seed, "TrackData");
    fields.TierData = Key<engine::OrderedMap<std::string, TitleData::TierData>>(seed, "TierData");
    fields.RegionData = Key<engine::OrderedMap<std::string, TitleData::RegionData>>(seed, "RegionData");
    return fields;
}

void BM_TitleAndPlayerDataResolve(benchmark::State& state) {
    engine::Log::SetFilter(engine::LogType::Error);
    const kiln::TitleData::Fields title = SeedTitle();
    kiln::PlayerData::Fields player;
    player.TrackResults.emplace();
    for (const auto& [id, track] : title.TrackData) {
        if (track.RaceType != kiln::RaceType::Campaign) {
            continue;
        }
        kiln::PlayerData::TrackResultData record;
        record.Time = track.MedalTimes[1];
        record.Medal = kiln::Medal::Silver;
        record.StatisticName = id;
        record.XPEarnedFromRaceTime = 100;
        record.XPEarnedFromMedals = 100;
        player.TrackResults->insert_or_assign(id, record);
        player.Statistics.insert_or_assign(id, kiln::Globals::LeaderboardMaxValue - record.Time);
    }
    for (auto _ : state) {
        kiln::TitleData titleData;
        kiln::PlayerData playerData;
        kiln::MenuState menu;
        menu.OnDeserialized();
        titleData.SetBoundFields(title);
        titleData.OnRefreshed();
        playerData.SetBoundFields(player);
        playerData.OnRefreshed();
        kiln::DatabaseResolver::Sources sources;
        sources.Title = [&titleData] { return &titleData; };
        sources.Player = [&playerData] { return &playerData; };
        sources.Menu = &menu;
        sources.PlayerId = "bench";
        const auto resolver = kiln::DatabaseResolver::CreateInstance(std::move(sources));
        benchmark::DoNotOptimize(playerData.Points());
    }
}
BENCHMARK(BM_TitleAndPlayerDataResolve)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

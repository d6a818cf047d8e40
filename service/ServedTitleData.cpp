/*
 * Serves the stored title data with the daily race schedule worked out for the given time, either
 * as raw texts by key or as a refreshed TitleData. LoadServedTitle builds on ReadServedTitleData,
 * which reads the rows through the caller's transaction and has ServedSchedule merge the schedule
 * in memory. Nothing is written back, so each call computes the schedule anew from the stored
 * rotation and `now`.
 */
#include "service/ServedTitleData.h"

#include "data/DailyRaceRotation.h"
#include "engine/json/ClientJsonPlugin.h"

#include <algorithm>
#include <stdexcept>

namespace backend {

namespace {

template <typename T>
T ReadStoredRecord(std::string_view key, const std::string& text) {
    try {
        return engine::ClientJsonPlugin::DeserializeObject<T>(text);
    } catch (const std::exception& error) {
        throw std::runtime_error("The title data key " + std::string(key) + " does not read: " + error.what());
    }
}

std::string ServedSchedule(const std::optional<std::string>& stored, const std::string& rotationText,
                           const engine::DateTime& now) {
    using Schedule = engine::OrderedMap<std::string, kiln::TitleData::DailyRaceScheduleData>;
    Schedule schedule;
    if (stored.has_value()) {
        schedule = ReadStoredRecord<Schedule>(DailyRaceScheduleTitleKey, *stored);
    }
    const auto rotation = ReadStoredRecord<kiln::DailyRaceRotation>(DailyRaceRotationTitleKey, rotationText);
    // A rotation can deserialize and still be refused by ScheduleAround. Its std::invalid_argument
    // then becomes the same kind of error as a failed read, with the key in the text.
    try {
        for (auto& [id, entry] : rotation.ScheduleAround(now)) {
            schedule.insert_or_assign(id, std::move(entry));
        }
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error("The title data key " + std::string(DailyRaceRotationTitleKey) +
                                 " is not a rotation: " + error.what());
    }
    return engine::ClientJsonPlugin::SerializeObject(schedule);
}

}  // namespace

StringMap<std::string> ReadServedTitleData(ServiceStore::Transaction& tx, const std::optional<StringList>& keys,
                                           const engine::DateTime& now) {
    StringMap<std::string> data = ReadTitleData(tx, keys);
    const bool scheduleAsked =
        !keys.has_value() ||
        std::find(keys->begin(), keys->end(), std::string(DailyRaceScheduleTitleKey)) != keys->end();
    if (!scheduleAsked) {
        return data;
    }
    // The rotation is looked up on its own because the caller's list need not name it: asked for
    // DailyRaceSchedule alone, `data` holds at most that one key.
    const std::optional<std::string> rotation = FindTitleData(tx, DailyRaceRotationTitleKey);
    if (!rotation.has_value()) {
        return data;
    }
    const auto stored = data.find(std::string(DailyRaceScheduleTitleKey));
    std::optional<std::string> storedSchedule;
    if (stored != data.end()) {
        storedSchedule = stored->second;
    }
    data.insert_or_assign(std::string(DailyRaceScheduleTitleKey), ServedSchedule(storedSchedule, *rotation, now));
    return data;
}

std::unique_ptr<kiln::TitleData> LoadServedTitle(ServiceStore::Transaction& tx, const engine::DateTime& now) {
    using kiln::TitleData;
    const StringMap<std::string> data = ReadServedTitleData(tx, std::nullopt, now);
    auto read = [&data]<typename T>(std::string_view key, T& field) {
        const auto found = data.find(std::string(key));
        // A missing or empty text leaves the field at its default, so one absent record does not
        // fail the whole title.
        if (found != data.end() && !found->second.empty()) {
            field = ReadStoredRecord<T>(key, found->second);
        }
    };
    TitleData::Fields fields;
    read("Parameters", fields.Parameters);
    read(DailyRaceScheduleTitleKey, fields.DailyRaceSchedule);
    read("StatisticsData", fields.StatisticsData);
    read("ChallengeData", fields.ChallengeData);
    read("ChallengeRewardData", fields.ChallengeRewardData);
    read("TrackSkillGhosts", fields.TrackSkillGhosts);
    read("TrackData", fields.TrackData);
    read("TierData", fields.TierData);
    read("RegionData", fields.RegionData);
    read("DeviceTiering", fields.DeviceTiering);
    auto title = std::make_unique<TitleData>();
    // The fields have to be in place before OnRefreshed() runs on them.
    title->SetBoundFields(std::move(fields));
    title->OnRefreshed();
    return title;
}

}  // namespace backend

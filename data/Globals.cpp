/*
 * Turns currency, medal and vehicle class keys into string ids, holds the ghost service's base
 * address and converts leaderboard values to race times. The three id lookups work alike: search
 * the cache, and on a miss upper-case the key, put it into the format and store the text. The
 * caches and the address are function-local statics, created at first use and kept until the
 * program ends.
 */
#include "data/Globals.h"

#include "engine/text/CultureInfo.h"
#include "engine/text/Format.h"

#include <stdexcept>

namespace kiln {
namespace {

// Invariant upper case: ASCII letters only, so ids read the same on every
// device whatever its language.
std::string ToUpperInvariant(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        // Other bytes, including those of UTF-8 letters beyond ASCII, pass through unchanged.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

std::string FormatId(std::string_view format, std::string_view key) {
    return engine::Format(engine::CultureInfo::InvariantCulture(), format, ToUpperInvariant(key));
}

const char* MedalName(Medal medal) {
    switch (medal) {
        case Medal::None: return "None";
        case Medal::Bronze: return "Bronze";
        case Medal::Silver: return "Silver";
        case Medal::Gold: return "Gold";
    }
    // Reached for a value cast from outside the enumeration, such as 3; the exception leaves
    // before StringIdForMedal stores anything.
    throw std::invalid_argument("Globals: not a medal: " + std::to_string(static_cast<int>(medal)));
}

std::string& ConnectionStringValue() {
    static std::string value = "https://localhost/";
    return value;
}

}  // namespace

const std::string& Globals::ConnectionString() { return ConnectionStringValue(); }

void Globals::SetConnectionString(std::string baseAddress) {
    // The check comes before the assignment, so a rejected address leaves the previous one in
    // force.
    if (baseAddress.empty() || baseAddress.back() != '/') {
        throw std::invalid_argument("Globals::SetConnectionString: the base address must end with \"/\": " +
                                    baseAddress);
    }
    ConnectionStringValue() = std::move(baseAddress);
}

engine::OrderedMap<std::string, std::string>& Globals::CurrencyIdToStringId() {
    static engine::OrderedMap<std::string, std::string> cache;
    return cache;
}

std::map<Medal, std::string>& Globals::MedalToStringId() {
    static std::map<Medal, std::string> cache;
    return cache;
}

engine::OrderedMap<std::string, std::string>& Globals::VehicleClassIdToStringId() {
    static engine::OrderedMap<std::string, std::string> cache;
    return cache;
}

const std::string& Globals::StringIdForCurrencyId(const std::string& currencyId) {
    auto& cache = CurrencyIdToStringId();
    auto found = cache.find(currencyId);
    if (found != cache.end()) {
        return found->second;
    }
    // The cache key is the id as given, so "ec" and "EC" take two entries, both holding
    // "CURRENCY_EC_X".
    return cache.insert_or_assign(currencyId, FormatId(CurrencyStringFormat, currencyId)).first->second;
}

const std::string& Globals::StringIdForMedal(Medal medal) {
    auto& cache = MedalToStringId();
    auto found = cache.find(medal);
    if (found != cache.end()) {
        return found->second;
    }
    // The name is upper-cased on the way, so Medal::Gold becomes "MEDAL_GOLD".
    return cache.emplace(medal, FormatId(MedalStringFormat, MedalName(medal))).first->second;
}

const std::string& Globals::StringIdForVehicleClassId(const std::string& vehicleClassId) {
    auto& cache = VehicleClassIdToStringId();
    auto found = cache.find(vehicleClassId);
    if (found != cache.end()) {
        return found->second;
    }
    return cache.insert_or_assign(vehicleClassId, FormatId(VehicleClassStringFormat, vehicleClassId)).first->second;
}

std::int32_t Globals::LeaderboardTimeToRaceTime(std::int32_t leaderboardTime) {
    if (leaderboardTime <= 0) {
        return -1;
    }
    // The value is positive here, so the subtraction cannot overflow: 2147438647 gives 45000. The
    // largest value gives 0, which is not the -1 of a missing time.
    return LeaderboardMaxValue - leaderboardTime;
}

}  // namespace kiln

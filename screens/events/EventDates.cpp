/*
 * Formats an event's UTC time as a local date in one of three fixed layouts: US English, the
 * invariant culture (empty name) and the rest. Month names are English in all of them.
 */
#include "screens/events/EventDates.h"

#include <array>

#include "fmt/format.h"

namespace kiln {

namespace {

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};

}  // namespace

std::string FormatEventDate(engine::DateTime utc, const engine::CultureInfo& culture, bool longForm) {
    // Converted before the parts are read, since near midnight the local day can differ from the
    // UTC one.
    const engine::DateTime local = utc.ToLocalTime();
    const int year = local.Year();
    const int month = local.Month();
    const int day = local.Day();
    const char* monthName = kMonths[static_cast<std::size_t>(month - 1)];
    if (culture.Name == "en-US") {
        return longForm ? fmt::format("{} {}, {}", monthName, day, year) : fmt::format("{}/{}/{}", month, day, year);
    }
    // Day 5 of month 3 begins 3/5 in en-US, 03/05 here and 05/03 below.
    if (culture.Name.empty()) {
        return longForm ? fmt::format("{:02} {} {}", day, monthName, year)
                        : fmt::format("{:02}/{:02}/{:04}", month, day, year);
    }
    // Day-first cultures.
    return longForm ? fmt::format("{} {} {}", day, monthName, year) : fmt::format("{:02}/{:02}/{:04}", day, month, year);
}

}  // namespace kiln

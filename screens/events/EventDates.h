#pragma once

#include <string>

#include "engine/text/CultureInfo.h"
#include "engine/time/DateTime.h"

namespace kiln {

// An event date as players read it: in the device's local time, in the
// culture's short ("d") or long ("D") date form.
std::string FormatEventDate(engine::DateTime utc, const engine::CultureInfo& culture, bool longForm);

}  // namespace kiln

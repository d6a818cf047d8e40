#pragma once

#include "engine/fields/FieldTable.h"
#include "engine/json/Json.h"

#include <cstdint>
#include <string>

namespace kiln {

// The summary of one game session: which session it is, when it began and
// how far the player got through the tutorial funnel. The menu state holds
// the current one; the player data keeps a copy on the server.
class GameSummary : public engine::Reflected {
    KILN_REFLECT(GameSummary)

public:
    struct TutorialSummary : engine::Reflected {
        KILN_REFLECT(TutorialSummary)
        std::int32_t HighestFunnelIndex = -1;
        std::int32_t IntroRace_Duration = 0;  // seconds
        std::int32_t IntroRace_Restarts = 0;
        std::int32_t IntroRace_Collisions = 0;
        std::int32_t IntroRace_PowerslideCollisions = 0;
        std::int32_t IntroRace_DriftFrames = 0;
        std::int32_t IntroRace_TotalFrameDriftDeceleration = 0;

        TutorialSummary Clone() const { return *this; }
    };

    std::int32_t Index = 0;
    // The session's start in UTC, in the invariant round-trip form, so the
    // text reads the same whatever the device's culture.
    std::string StartTimeUTC;
    TutorialSummary Tutorials;

    // Index + 1, start time now.
    void BeginSession();
    // "Index", "StartTime", "EndTime" (now) and "Tutorials" (the JSON text of
    // the funnel figures): the body of the session-summary event.
    const engine::Json& GenerateMessageBody();
    void CopyTo(GameSummary& destination) const;

    // Now as the summaries write it.
    static std::string NowText();

private:
    engine::Json mMessageBody;
};

}  // namespace kiln

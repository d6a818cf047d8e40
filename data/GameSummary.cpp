/*
 * Stamps a session's start, builds the body of its event and copies its data. BeginSession comes
 * first, as GenerateMessageBody reads the index and start time it set and takes the end time at
 * the moment of the call.
 */
#include "data/GameSummary.h"

#include "engine/json/JsonObjectSerializer.h"
#include "engine/time/DateTime.h"

namespace kiln {

KILN_FIELD_TABLE(GameSummary::TutorialSummary, engine::Reflected, KILN_FIELD(HighestFunnelIndex),
                 KILN_FIELD(IntroRace_Duration), KILN_FIELD(IntroRace_Restarts), KILN_FIELD(IntroRace_Collisions),
                 KILN_FIELD(IntroRace_PowerslideCollisions), KILN_FIELD(IntroRace_DriftFrames),
                 KILN_FIELD(IntroRace_TotalFrameDriftDeceleration))

KILN_FIELD_TABLE(GameSummary, engine::Reflected, KILN_FIELD(Index), KILN_FIELD(StartTimeUTC), KILN_FIELD(Tutorials),
                 KILN_PRIVATE_FIELD(mMessageBody))

std::string GameSummary::NowText() { return engine::DateTime::UtcNow().ToRoundTripString(); }

void GameSummary::BeginSession() {
    // Tutorials is left as it is, so the funnel figures carry over into the new session.
    ++Index;
    StartTimeUTC = NowText();
}

const engine::Json& GameSummary::GenerateMessageBody() {
    // Callers get a reference to this member, so the next call replaces what an earlier caller
    // still refers to.
    mMessageBody = engine::Json::object();
    mMessageBody["Index"] = std::to_string(Index);
    mMessageBody["StartTime"] = StartTimeUTC;
    mMessageBody["EndTime"] = NowText();
    mMessageBody["Tutorials"] = engine::JsonObjectSerializer::Render(Tutorials);
    return mMessageBody;
}

// The message body is not copied; the destination keeps its own until it generates a new one.
void GameSummary::CopyTo(GameSummary& destination) const {
    destination.Index = Index;
    destination.StartTimeUTC = StartTimeUTC;
    destination.Tutorials = Tutorials.Clone();
}

}  // namespace kiln

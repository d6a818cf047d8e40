#pragma once

#include "core/records/Serializable.h"
#include "engine/containers/OrderedMap.h"
#include "engine/text/Regex.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiln {

// Rates a text a player typed (the display name) against a scored word list
// with letter substitutions. The patterns run on RE2, so the time is linear
// in the text whatever the word list holds.
class ProfanityData : public Serializable {
    KILN_REFLECT(ProfanityData)

public:
    enum class ProfanityMatch { None = 0, Weak = 1, Strong = 2 };

    std::int32_t WeakWordMaxThreshold = 1;    // scores below it belong to weak words
    std::int32_t StrongWordMinThreshold = 2;  // scores from it up belong to strong words
    bool LogMatches = false;
    engine::OrderedMap<std::string, std::int32_t> Profanity;  // word -> score
    engine::OrderedMap<std::string, std::string> Replacements;  // letter -> character class

    ProfanityData() = default;

    ProfanityMatch Test(std::string_view data) const;
    // The pattern of one word; std::invalid_argument when it does not compile.
    engine::Regex CreateProfanityRegex(const std::string& word) const;

protected:
    // Builds the patterns; a word whose pattern does not compile is logged and left out.
    void OnDeserialized() override;

private:
    std::vector<std::pair<engine::Regex, std::int32_t>> mProfanityRegexScoreMap;
};

KILN_ENUM(ProfanityData::ProfanityMatch, None, Weak, Strong)

}  // namespace kiln

/*
 * Checks a word filter that rates a text None, Weak or Strong. Loading turns each listed word into
 * a pattern, letter by letter, with optional replacements per letter; Test then goes through the
 * patterns in list order and the first match decides. The number beside a word sets the rating: 2
 * or more is Strong anywhere, 0 is Weak anywhere, and 1 is Strong only where the match stands as a
 * whole word. The fixture class fills the lists and triggers the loading step, which has to come
 * after them.
 */
#include "data/ProfanityData.h"
#include "engine/log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiln {
namespace {

using Match = ProfanityData::ProfanityMatch;

// A loaded record: the storage layer calls OnDeserialized after setting the fields.
class LoadedProfanity : public ProfanityData {
public:
    LoadedProfanity(engine::OrderedMap<std::string, std::int32_t> words,
                    engine::OrderedMap<std::string, std::string> replacements = {}) {
        Profanity = std::move(words);
        Replacements = std::move(replacements);
        OnDeserialized();
    }
};

struct Case {
    std::string text;
    Match expected;
};

void ExpectRatings(const ProfanityData& filter, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(filter.Test(c.text), c.expected) << c.text;
    }
}

// Punctuation, an underscore or the end of the text closes a word. "superCat" gives None because
// the pattern is case-sensitive. In "supercatDog" the capital D ends the word, but nothing marks
// its start, so it stays Weak.
TEST(ProfanityData, WholeWordScoring) {
    const LoadedProfanity filter({{"cat", 1}});
    ExpectRatings(filter, {{"cat", Match::Strong},
                           {"my cat!", Match::Strong},
                           {"concatenate", Match::Weak},
                           {"superCat", Match::None},
                           {"supercatDog", Match::Weak},
                           {"cat_9", Match::Strong},
                           {"", Match::None},
                           {"dog", Match::None}});
}

// The word is lower-cased before replacements are looked up, so "Cat" becomes [cC][a][t]. That
// matches "Cat" after a lower-case letter as a word start, but not the capitals A and T of "CAT".
TEST(ProfanityData, CaseChangeCountsAsWordStart) {
    const LoadedProfanity filter({{"Cat", 1}}, {{"c", "[cC]"}});
    ExpectRatings(filter, {{"SuperCat", Match::Strong}, {"supercat", Match::Weak}, {"CAT", Match::None}});
}

TEST(ProfanityData, ThresholdsDecideWithoutWordTest) {
    ExpectRatings(LoadedProfanity({{"cat", 2}}), {{"concatenate", Match::Strong}, {"dog", Match::None}});
    ExpectRatings(LoadedProfanity({{"cat", 0}}), {{"cat", Match::Weak}, {"concatenate", Match::Weak}});
}

TEST(ProfanityData, ReplacementsAndListOrder) {
    // "c@ts" matches through the replacement, but the s that follows keeps it from being a whole
    // word.
    ExpectRatings(LoadedProfanity({{"cat", 1}}, {{"a", "[a4@]"}}), {{"c4t", Match::Strong}, {"c@ts", Match::Weak}});
    // The first word that yields a result decides, even before a strong one.
    ExpectRatings(LoadedProfanity({{"cat", 1}, {"concat", 5}}), {{"concatenate", Match::Weak}});
    // A word that does not match is passed over, so the second one gets its turn.
    ExpectRatings(LoadedProfanity({{"zzz", 1}, {"concat", 5}}), {{"concatenate", Match::Strong}});
}

TEST(ProfanityData, PatternOfAWord) {
    const LoadedProfanity filter({}, {{"a", "[a4]"}});
    // A letter without a replacement is wrapped in brackets as a class of its own; a replacement
    // is inserted as it stands.
    EXPECT_EQ(filter.CreateProfanityRegex("CaT").Pattern(), "[c][a4][t]");
}

TEST(ProfanityData, BadWordIsLoggedAndLeftOut) {
    engine::LogCapture log;
    // "[\\]" leaves the class open; a word that is not UTF-8 has no pattern either.
    const LoadedProfanity filter({{"a\\", 2}, {"\xff", 2}, {"cat", 2}});
    EXPECT_EQ(log.Count(engine::LogType::Error), 2);
    ExpectRatings(filter, {{"cat", Match::Strong}, {"a\\", Match::None}});
}

TEST(ProfanityData, LogsMatchesWhenAsked) {
    LoadedProfanity filter({{"cat", 1}});
    filter.LogMatches = true;
    engine::LogCapture log;
    EXPECT_EQ(filter.Test("a cat"), Match::Strong);
    // The numbers are the start and the end of the match, the end being one past the last letter:
    // "cat" fills positions 2 to 4.
    EXPECT_TRUE(log.Contains(engine::LogType::Info,
                             "Profanity: Strong Match on regex: '[c][a][t]' for data: 'a cat.' (2,5)"));
}

TEST(ProfanityData, MalformedAndLongInput) {
    const LoadedProfanity filter({{"cat", 1}}, {{"a", "[a4]"}});
    // The literal is split because \x takes as many hex digits as follow, and the c and a of "cat"
    // would be read as part of the number. The stray bytes do not count as word boundaries, hence
    // Weak.
    EXPECT_EQ(filter.Test(std::string("\xff" "cat\xfe", 5)), Match::Weak);
    // Linear matching: a long text that almost matches everywhere finishes at once.
    std::string longText;
    // 600000 characters in which "ca" is followed by 4 and not by t, so each start fails only at
    // its last letter.
    for (int i = 0; i < 200000; ++i) {
        longText += "ca4";
    }
    EXPECT_EQ(filter.Test(longText), Match::None);
    EXPECT_EQ(filter.Test(longText + " cat"), Match::Strong);
}

}  // namespace
}  // namespace kiln

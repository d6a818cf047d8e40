/*
 * Pins down the behaviour of Regex: whole and partial matching, the byte offsets FindAll reports,
 * group references in ReplaceAll, refusal of bad patterns, and moves. The texts are UTF-8, so
 * offsets count bytes while the search steps over whole code points.
 */
#include "engine/text/Regex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace {

TEST(Regex, FullAndPartialMatchAreCaseSensitiveAndUnanchored) {
    const Regex word("[c][a4@][t]");
    EXPECT_EQ(word.Pattern(), "[c][a4@][t]");
    EXPECT_TRUE(word.FullMatch("c4t"));
    EXPECT_FALSE(word.FullMatch("concat"));
    EXPECT_TRUE(word.PartialMatch("concat"));
    EXPECT_FALSE(word.PartialMatch("CAT"));
    EXPECT_FALSE(word.PartialMatch(""));
    EXPECT_TRUE(Regex("^$").FullMatch(""));
}

TEST(Regex, FindAllGivesByteOffsetsAndStepsOverEmptyMatches) {
    // The literal is split because a hex escape swallows every hex digit that follows, and 333
    // would join \xA9.
    const std::vector<RegexMatch> found = Regex("[0-9]+").FindAll("a1 22 \xC3\xA9" "333");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].Index, 1u);
    EXPECT_EQ(found[0].Length, 1u);
    EXPECT_EQ(found[1].Value, "22");
    EXPECT_EQ(found[2].Index, 8u);  // after the two bytes of the accented letter
    EXPECT_EQ(found[2].Value, "333");

    // Empty matches are tried once per code point, including at the end.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const RegexMatch& m : Regex("a*").FindAll("baa\xC3\xA9")) {
        spans.emplace_back(m.Index, m.Length);
    }
    // The b gives the empty match at 0 and aa the span at 1; 3 is empty before the accented
    // letter, and the next try is at 5, not 4, which lies inside that letter.
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {{0, 0}, {1, 2}, {3, 0}, {5, 0}};
    EXPECT_EQ(spans, expected);
    EXPECT_TRUE(Regex("x").FindAll("").empty());
    // Only the start of the text is a start: a later search position does not anchor.
    EXPECT_EQ(Regex("^a").FindAll("aaa").size(), 1u);
}

TEST(Regex, ReplaceAllWithGroups) {
    const Regex pair("([a-z]+)=([0-9]+)");
    EXPECT_EQ(pair.ReplaceAll("x=1, y=22", "\\2:\\1"), "1:x, 22:y");
    EXPECT_EQ(pair.ReplaceAll("nothing here", "\\0!"), "nothing here");
    EXPECT_EQ(Regex("[aeiou]").ReplaceAll("profanity", "*"), "pr*f*n*ty");
    // The pattern has two groups, so \3 refers to nothing.
    EXPECT_THROW(pair.ReplaceAll("x=1", "\\3"), std::invalid_argument);
}

TEST(Regex, BadPatternsAreRefusedWithTheReason) {
    // The last two, a backreference and a lookahead, are valid in Perl-style engines but refused
    // here. The message must quote the pattern.
    for (const char* pattern : {"[a-", "(ab", "a{2,1}", "*a", "(a)\\1", "a(?=b)"}) {
        try {
            Regex bad(pattern);
            ADD_FAILURE() << "compiled " << pattern;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(pattern), std::string::npos) << e.what();
        }
    }
}

TEST(Regex, MovesKeepTheCompiledPattern) {
    Regex a("b+");
    Regex b(std::move(a));
    EXPECT_TRUE(b.PartialMatch("abba"));
    Regex c("z");
    // Assigns over a Regex that already holds a pattern; z must be gone afterwards.
    c = std::move(b);
    EXPECT_EQ(c.Pattern(), "b+");
    EXPECT_EQ(c.FindAll("abba").size(), 1u);
}

}  // namespace
}  // namespace engine

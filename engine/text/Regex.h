#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace engine {

// One match: its byte offset and byte length in the searched UTF-8 text, and the matched
// text (a view into it).
struct RegexMatch {
    std::size_t Index = 0;
    std::size_t Length = 0;
    std::string_view Value;
};

// A compiled regular expression for text that may come from outside (player names,
// downloaded word lists). Matching runs in time linear in the text whatever the pattern,
// because the engine has no backtracking; in exchange back-references and look-around
// are not available. Patterns and texts are UTF-8; matching is case-sensitive and
// unanchored unless the pattern says otherwise.
class Regex {
public:
    // A pattern that does not compile throws std::invalid_argument with the reason.
    explicit Regex(std::string_view pattern);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    const std::string& Pattern() const { return mPattern; }

    // The whole text matches.
    bool FullMatch(std::string_view text) const;
    // Some part of the text matches.
    bool PartialMatch(std::string_view text) const;
    // Successive non-overlapping matches, left to right. After an empty match the search
    // moves on by one code point, so that every position is tried once.
    std::vector<RegexMatch> FindAll(std::string_view text) const;
    // Every match replaced by rewrite, in which \0 is the whole match, \1 to \9 the groups
    // and \\ a backslash. A rewrite naming a group the pattern lacks throws
    // std::invalid_argument.
    std::string ReplaceAll(std::string_view text, std::string_view rewrite) const;

private:
    std::string mPattern;
    std::unique_ptr<re2::RE2> mRegex;
};

}  // namespace engine

/*
 * Turns a scored word list into regular expressions and rates text against them. OnDeserialized
 * compiles one pattern per word through CreateProfanityRegex, and Test walks the compiled list in
 * the same order, so the thresholds can change without a rebuild but Profanity and Replacements
 * cannot. The score picks how a match is judged: strong outright, weak outright, or by whether it
 * stands as a whole word.
 */
#include "data/ProfanityData.h"

#include "core/log/Logger.h"
#include "engine/text/Utf8.h"

#include <stdexcept>

namespace kiln {

KILN_FIELD_TABLE(ProfanityData, Serializable, KILN_FIELD(WeakWordMaxThreshold), KILN_FIELD(StrongWordMinThreshold),
                 KILN_FIELD(LogMatches), KILN_FIELD(Profanity), KILN_FIELD(Replacements))

namespace {

// Character tests on code points: ASCII by class; other code points count as
// letters (names in other scripts are letters far more often than not) and
// as neither case.
bool IsLetterOrDigit(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}
bool IsLower(char32_t c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char32_t c) { return c >= 'A' && c <= 'Z'; }

// Player text may be malformed UTF-8: a bad sequence reads as U+FFFD.
char32_t CodePointAt(std::string_view text, std::size_t offset) {
    const engine::Utf8CodePoint point = engine::DecodeUtf8(text, offset);
    return point.Length > 0 ? point.CodePoint : U'\uFFFD';
}

// The start of the code point that ends just before `offset`.
std::size_t PreviousCodePoint(std::string_view text, std::size_t offset) {
    // Continuation bytes have the form 10xxxxxx and are stepped over. `offset` must be at least 1,
    // or the subtraction wraps. For a two-byte letter ending at offset 2, byte 1 is a continuation
    // and the result is 0.
    std::size_t start = offset - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return start;
}

// A match stands as a whole word when each end is the text's end, a
// non-alphanumeric neighbour, or a lower-to-upper case change.
bool IsWholeWord(std::string_view text, const engine::RegexMatch& match) {
    const std::size_t start = match.Index;
    const std::size_t end = match.Index + match.Length;
    bool startOk = start == 0;
    if (!startOk) {
        const char32_t before = CodePointAt(text, PreviousCodePoint(text, start));
        // In "myWord" a match from offset 2 has "y" before "W", so its start stands; in "myword"
        // it does not.
        startOk = !IsLetterOrDigit(before) || (IsLower(before) && match.Length > 0 && IsUpper(CodePointAt(text, start)));
    }
    bool endOk = end == text.size();
    if (!endOk) {
        const char32_t after = CodePointAt(text, end);
        endOk = !IsLetterOrDigit(after) ||
                (match.Length > 0 && IsLower(CodePointAt(text, PreviousCodePoint(text, end))) && IsUpper(after));
    }
    return startOk && endOk;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty `from` is found at every position, so the loop would not end.
    if (from.empty()) {
        return;
    }
    // The search resumes behind the inserted text, so a replacement that contains `from` is not
    // expanded again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

engine::Regex ProfanityData::CreateProfanityRegex(const std::string& word) const {
    std::string pattern;
    for (std::size_t offset = 0; offset < word.size();) {
        const engine::Utf8CodePoint point = engine::DecodeUtf8(word, offset);
        if (point.Length == 0) {
            throw std::invalid_argument("the word is not UTF-8");
        }
        char32_t c = point.CodePoint;
        if (IsUpper(c)) {
            // Lowered before the replacements run, so a Replacements key must be in lower case to
            // meet a letter of the word.
            c = c - 'A' + 'a';
        }
        // Each letter gets its own brackets, which mark it for the substitution below. "Ab"
        // becomes "[a][b]"; if "a" maps to "[a4]", the result is "[a4][b]". The replacement takes
        // the place of the brackets too, so it must bring its own.
        pattern += '[';
        engine::AppendUtf8(pattern, c);
        pattern += ']';
        offset += point.Length;
    }
    for (const auto& [letter, replacement] : Replacements) {
        ReplaceAll(pattern, "[" + letter + "]", replacement);
    }
    return engine::Regex(pattern);
}

void ProfanityData::OnDeserialized() {
    // Cleared first, so loading again does not keep the former patterns.
    mProfanityRegexScoreMap.clear();
    for (const auto& [word, score] : Profanity) {
        try {
            mProfanityRegexScoreMap.emplace_back(CreateProfanityRegex(word), score);
        } catch (const std::invalid_argument& error) {
            Logger::LogError("Profanity: the pattern of a word does not compile and is left out: " +
                             std::string(error.what()));
        }
    }
}

ProfanityData::ProfanityMatch ProfanityData::Test(std::string_view data) const {
    if (data.empty()) {
        return ProfanityMatch::None;
    }
    const std::string text(data);
    // The first word with a match decides the result and later words are not tried, so the order
    // of the list matters.
    for (const auto& [regex, score] : mProfanityRegexScoreMap) {
        // With the default thresholds 1 and 2, a score of 2 is strong, 0 is weak, and 1 falls to
        // the last branch.
        if (score >= StrongWordMinThreshold) {
            if (regex.PartialMatch(data)) {
                if (LogMatches) {
                    Logger::Log("Profanity: Strong Match on regex: '" + regex.Pattern() + "' for data: '" + text + "'");
                }
                return ProfanityMatch::Strong;
            }
        } else if (score < WeakWordMaxThreshold) {
            if (regex.PartialMatch(data)) {
                if (LogMatches) {
                    Logger::Log("Profanity: Weak Match on regex: '" + regex.Pattern() + "' for data: '" + text + ".'");
                }
                return ProfanityMatch::Weak;
            }
        } else {
            bool anyMatch = false;
            // Goes through the matches until one is a whole word, since an embedded match may come
            // before it in the text.
            for (const engine::RegexMatch& match : regex.FindAll(data)) {
                anyMatch = true;
                const std::string where = " (" + std::to_string(match.Index) + "," +
                                          std::to_string(match.Index + match.Length) + ")";
                if (IsWholeWord(data, match)) {
                    if (LogMatches) {
                        Logger::Log("Profanity: Strong Match on regex: '" + regex.Pattern() + "' for data: '" + text +
                                    ".'" + where);
                    }
                    return ProfanityMatch::Strong;
                }
                if (LogMatches) {
                    Logger::Log("Profanity: Weak Match on regex: '" + regex.Pattern() + "' for data: '" + text +
                                ".'" + where);
                }
            }
            if (anyMatch) {
                return ProfanityMatch::Weak;
            }
        }
    }
    return ProfanityMatch::None;
}

}  // namespace kiln

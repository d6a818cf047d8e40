/*
 * Wraps an RE2 expression that is compiled once in the constructor and then used by const matching
 * methods. Texts are handed to RE2 as views, so matches point into the caller's text and must not
 * outlive it.
 */
#include "engine/text/Regex.h"

#include <re2/re2.h>

#include <stdexcept>

#include "engine/text/Utf8.h"

namespace engine {

namespace {

re2::StringPiece Piece(std::string_view text) { return re2::StringPiece(text.data(), text.size()); }

}  // namespace

Regex::Regex(std::string_view pattern) : mPattern(pattern) {
    RE2::Options options;
    options.set_log_errors(false);  // the error goes into the exception instead of stderr
    // Compilation failure is recorded in the object, not thrown, hence the ok() check that
    // follows.
    mRegex = std::make_unique<re2::RE2>(Piece(mPattern), options);
    if (!mRegex->ok()) {
        throw std::invalid_argument("Regex: bad pattern \"" + mPattern + "\": " + mRegex->error());
    }
}

// Defined here because the header only forward-declares RE2, and unique_ptr needs the complete
// type to delete it. A moved-from Regex holds no expression and must not be used for matching.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::FullMatch(std::string_view text) const { return RE2::FullMatch(Piece(text), *mRegex); }

bool Regex::PartialMatch(std::string_view text) const { return RE2::PartialMatch(Piece(text), *mRegex); }

std::vector<RegexMatch> Regex::FindAll(std::string_view text) const {
    std::vector<RegexMatch> matches;
    const re2::StringPiece whole = Piece(text);
    std::size_t position = 0;
    // The end position itself is included so that an empty match there is found: "a*" on "baa"
    // yields matches at 0 (empty), 1 (length 2) and 3 (empty).
    while (position <= text.size()) {
        re2::StringPiece found;
        if (!mRegex->Match(whole, position, text.size(), RE2::UNANCHORED, &found, 1)) {
            break;
        }
        const auto index = static_cast<std::size_t>(found.data() - text.data());
        matches.push_back({index, found.size(), text.substr(index, found.size())});
        position = index + found.size();
        if (found.empty()) {
            // Must come before the decoding, which throws for an offset at the end.
            if (position >= text.size()) {
                break;
            }
            // Step over one code point; a byte that starts no valid sequence counts as one.
            const int length = DecodeUtf8(text, position).Length;
            position += length > 0 ? static_cast<std::size_t>(length) : 1;
        }
    }
    return matches;
}

std::string Regex::ReplaceAll(std::string_view text, std::string_view rewrite) const {
    std::string error;
    // Checked up front, so a bad rewrite throws even when the pattern matches nothing in the text.
    if (!mRegex->CheckRewriteString(Piece(rewrite), &error)) {
        throw std::invalid_argument("Regex: bad rewrite \"" + std::string(rewrite) + "\" for pattern \"" + mPattern +
                                    "\": " + error);
    }
    std::string result(text);
    RE2::GlobalReplace(&result, *mRegex, Piece(rewrite));
    return result;
}

}  // namespace engine

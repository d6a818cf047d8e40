/*
 * Builds and splits "/"-separated paths as plain text, without touching the disk. JoinChecked
 * tests all of `relative` before it looks at `folder`, and each refusal goes through Refuse, which
 * throws; the two splitting functions check nothing.
 */
#include "engine/storage/Path.h"

#include <stdexcept>

namespace engine::Path {

namespace {

// Writes each NUL as the two characters \0, since a reader of what() would otherwise see the
// message end there.
[[noreturn]] void Refuse(std::string_view relative, const char* why) {
    std::string shown;
    for (char c : relative) {
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    }
    throw std::invalid_argument("path \"" + shown + "\" refused: " + why);
}

}  // namespace

std::string JoinChecked(std::string_view folder, std::string_view relative) {
    if (!relative.empty() && relative.front() == '/') {
        Refuse(relative, "absolute path");
    }
    if (relative.find('\0') != std::string_view::npos) {
        Refuse(relative, "contains a NUL character");
    }
    // Whole segments are compared, so "a/../b" is refused while "a..b" passes.
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        if (relative.substr(start, end - start) == "..") {
            Refuse(relative, "\"..\" segment leaves its folder");
        }
        start = end + 1;
    }

    if (relative.empty()) {
        return std::string(folder);
    }
    if (folder.empty()) {
        return std::string(relative);
    }
    std::string joined(folder);
    // A folder that ends in a slash keeps just that one: "/" and "a" give "/a".
    if (joined.back() != '/') {
        joined += '/';
    }
    joined += relative;
    return joined;
}

std::string DirectoryName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string FileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace engine::Path

#pragma once

#include <string>
#include <string_view>

namespace engine::Path {

// Joins a trusted folder and a relative path with "/". Throws
// std::invalid_argument when `relative` could leave `folder`: an absolute
// path, a ".." segment, or an embedded NUL (which would cut the path short
// at the operating system). Names built from data go through here.
std::string JoinChecked(std::string_view folder, std::string_view relative);

// The part before the last "/", or empty when there is none ("a/b/c" gives
// "a/b", "c" gives "").
std::string DirectoryName(std::string_view path);

// The part after the last "/" ("a/b/c.bytes" gives "c.bytes").
std::string FileName(std::string_view path);

}  // namespace engine::Path

#pragma once

#include <filesystem>

namespace engine {

// The running program's own file (from /proc/self/exe); throws
// std::runtime_error when the system does not say.
std::filesystem::path ExecutablePath();

// Where a program at `executable` finds its content, so that it runs from
// any working folder: `installRelative` taken from the program's folder when
// that is a folder (an install prefix: bin/ beside share/kiln/), else
// `buildTreeContent` (the checkout the build tree was made from) when that is
// a folder; empty when neither is.
std::filesystem::path LocateContent(const std::filesystem::path& executable,
                                    const std::filesystem::path& installRelative,
                                    const std::filesystem::path& buildTreeContent);

// LocateContent for the running program; throws std::runtime_error naming
// both folders when neither is there.
std::filesystem::path LocateOwnContent(const std::filesystem::path& installRelative,
                                       const std::filesystem::path& buildTreeContent);

}  // namespace engine

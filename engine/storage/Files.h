#pragma once

#include "engine/text/Utf8.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Whole-file access by full path. Failures of the operating system throw
// std::filesystem::filesystem_error naming the path and the reason.


enum class Bom { Without, With };

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file);

// The file's text with a leading UTF-8 signature, if any, removed.
std::string ReadFileText(const std::filesystem::path& file);

// Replaces `file` as a whole: the bytes go to a temporary file in the same
// folder, which is flushed to disk and renamed over the target, and then the
// folder itself is flushed. A crash at any moment leaves either the old file
// or the new one. The folder must exist. `mode` is the new file's permission
// bits before the umask.
void WriteFileAtomic(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                     mode_t mode = 0666);
void WriteFileTextAtomic(const std::filesystem::path& file, std::string_view text, Bom bom,
                         mode_t mode = 0666);

// Test seam: runs on the calling thread after the temporary file is complete
// on disk and before the rename. A throw from it aborts the write exactly as a
// failed rename would. An empty function removes it.
using AtomicWriteHook = std::function<void(const std::filesystem::path& temporary)>;
void SetAtomicWriteHookForThisThread(AtomicWriteHook hook);

}  // namespace engine

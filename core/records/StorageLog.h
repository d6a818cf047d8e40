#pragma once

#include <exception>
#include <stdexcept>
#include <string_view>

namespace kiln {

// The storage layer's one way into the log: Logger's calls under the names the
// storage code uses.
namespace StorageLog {
void Log(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);
void LogException(const std::exception& exception);
}  // namespace StorageLog

// A failure the storage layer reports itself (a refused write, a file of the
// wrong shape). Serializers and connections catch it with every other
// failure and log it as an exception.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kiln

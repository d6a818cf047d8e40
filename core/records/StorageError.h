#pragma once

#include <stdexcept>

namespace kiln {

// A failure the storage layer reports itself (a refused write, a file of the
// wrong shape). Serializers and connections catch it with every other
// failure and log it as an exception.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kiln

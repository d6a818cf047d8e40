#pragma once

#include <exception>

#include "core/log/Logger.h"

namespace kiln::detail {

// Framework hooks never let an exception out: it is logged and the caller
// goes on.
template <typename F>
void Guarded(F&& call) {
    try {
        call();
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
    }
}

}  // namespace kiln::detail

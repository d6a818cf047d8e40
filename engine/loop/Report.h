#pragma once

#include <exception>
#include <string_view>

namespace engine {

// Writes an exception caught at a hook, a routine or a frame hook to the
// engine log as one exception line: "<context>: <what()>".
void ReportException(std::string_view context, std::exception_ptr exception);

}  // namespace engine

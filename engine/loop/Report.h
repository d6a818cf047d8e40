#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// The one place the engine reports what went wrong inside a callback, a
// routine or a frame hook. Lines go to stderr unless a sink is set.
enum class ReportKind { Error, Exception };

using ReportSink = std::function<void(ReportKind kind, std::string_view text)>;

// Replaces the sink (an empty one restores stderr) and returns the previous.
ReportSink SetReportSink(ReportSink sink);

void ReportError(std::string_view text);
// `context` says where the exception was caught; the line carries its what().
void ReportException(std::string_view context, std::exception_ptr exception);

}  // namespace engine

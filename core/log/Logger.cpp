/*
 * Sends texts to the engine log as information, warning or error; the forms with a value list
 * build their text through FormatValues first, the plain ones don't look for placeholders.
 */
#include "core/log/Logger.h"

#include <span>

#include "engine/log/Log.h"
#include "engine/text/CultureInfo.h"

namespace kiln {
namespace {

// The span just borrows the list's array, which lives until the end of the caller's full
// expression, so the text must be finished before this returns.
std::string FormatValues(std::string_view format, std::initializer_list<engine::FormatArg> values) {
    return engine::FormatList(engine::CultureInfo::InvariantCulture(), format,
                              std::span<const engine::FormatArg>(values.begin(), values.size()));
}

}  // namespace

void Logger::Log(std::string_view text) { engine::Log::Info(text); }

void Logger::Log(std::string_view format, std::initializer_list<engine::FormatArg> values) {
    engine::Log::Info(FormatValues(format, values));
}

void Logger::LogWarning(std::string_view text) { engine::Log::Warning(text); }

void Logger::LogWarning(std::string_view format, std::initializer_list<engine::FormatArg> values) {
    engine::Log::Warning(FormatValues(format, values));
}

void Logger::LogError(std::string_view text) { engine::Log::Error(text); }

void Logger::LogError(std::string_view format, std::initializer_list<engine::FormatArg> values) {
    engine::Log::Error(FormatValues(format, values));
}

void Logger::LogException(const std::exception& exception) { engine::Log::Exception(exception); }

}  // namespace kiln

#pragma once

#include <exception>
#include <initializer_list>
#include <string_view>

#include "engine/text/Format.h"

namespace kiln {

// The game's one way into the log. Every text goes to the engine log
// unchanged: no prefix, no level filter and no sink of its own (the engine
// log's filter decides what is written). Callable from any thread.
//
// The format forms take numbered placeholders, "{0}", "{1}", ..., formatted
// with the invariant culture: Logger::LogError("No field {0} on {1}.", {field, name}).
// A malformed format, or a placeholder without a value, is a broken contract
// and throws std::invalid_argument.
class Logger {
public:
    Logger() = delete;

    static void Log(std::string_view text);
    static void Log(std::string_view format, std::initializer_list<engine::FormatArg> values);
    static void LogWarning(std::string_view text);
    static void LogWarning(std::string_view format, std::initializer_list<engine::FormatArg> values);
    static void LogError(std::string_view text);
    static void LogError(std::string_view format, std::initializer_list<engine::FormatArg> values);
    // An exception line: the exception's type name and message.
    static void LogException(const std::exception& exception);
};

}  // namespace kiln

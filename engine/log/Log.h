#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Kinds of log line, in rising severity; the filter compares by this order.
enum class LogType { Info, Warning, Error, Exception };

const char* LogTypeName(LogType type);

// Called for every line that passes the filter, on the thread that wrote it,
// possibly on several threads at once. The stack trace is empty except for
// exception lines that carry one.
using LogListener = std::function<void(std::string_view message, std::string_view stackTrace, LogType type)>;

// The engine log: one per process, usable from any thread. Lines below the
// filter level are dropped entirely (neither printed nor passed to listeners).
// Every line that passes goes to stderr (unless a LogCapture mutes it) and to
// each listener.
class Log {
public:
    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    static void Exception(std::string_view message, std::string_view stackTrace);
    // The message is the exception's dynamic type name, ": " and what().
    static void Exception(const std::exception& exception);
    static void Write(LogType type, std::string_view message, std::string_view stackTrace);

    // Info passes everything; Error passes error and exception lines.
    static void SetFilter(LogType lowestWritten);
    static LogType Filter();

    static int AddListener(LogListener listener);
    // Once this returns, the listener is not running on any other thread and
    // will not be called again. A listener may remove itself while it runs.
    // Gives false for an unknown id.
    static bool RemoveListener(int id);

private:
    friend class LogCapture;
    // Counted, so nested captures restore the sink only when the last ends.
    static void MuteStderr(bool mute);
};

}  // namespace engine

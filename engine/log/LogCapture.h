#pragma once

#include "engine/log/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace engine {

struct LogLine {
    LogType Type = LogType::Info;
    std::string Message;
    std::string StackTrace;
};

// Records every line written while it lives, from any thread, and keeps them
// off stderr meanwhile. Made for tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    int Count(LogType type) const;
    // True when a line of this kind has exactly this message.
    bool Contains(LogType type, const std::string& message) const;
    void Clear();

private:
    mutable std::mutex mMutex;
    std::vector<LogLine> mLines;
    int mListenerId = 0;
};

}  // namespace engine

/*
 * Collects log lines in a vector through a listener that lives as long as the object; each access
 * takes mMutex, because lines may arrive from other threads during a read.
 */
#include "engine/log/LogCapture.h"

#include <algorithm>

namespace engine {

LogCapture::LogCapture() {
    Log::MuteStderr(true);
    mListenerId = Log::AddListener([this](std::string_view message, std::string_view stackTrace, LogType type) {
        std::lock_guard lock(mMutex);
        mLines.push_back(LogLine{type, std::string(message), std::string(stackTrace)});
    });
}

LogCapture::~LogCapture() {
    // Comes first: it waits until no other thread is inside the listener, which uses this object's
    // mutex and vector.
    Log::RemoveListener(mListenerId);
    Log::MuteStderr(false);
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(mMutex);
    return mLines;
}

int LogCapture::Count(LogType type) const {
    std::lock_guard lock(mMutex);
    return static_cast<int>(std::count_if(mLines.begin(), mLines.end(), [type](const LogLine& line) { return line.Type == type; }));
}

bool LogCapture::Contains(LogType type, const std::string& message) const {
    std::lock_guard lock(mMutex);
    return std::any_of(mLines.begin(), mLines.end(),
                       [&](const LogLine& line) { return line.Type == type && line.Message == message; });
}

void LogCapture::Clear() {
    std::lock_guard lock(mMutex);
    mLines.clear();
}

}  // namespace engine

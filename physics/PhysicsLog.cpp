#include "physics/PhysicsLog.h"

#include <cstdio>
#include <utility>

namespace kiln {
namespace {

PhysicsLog::Sink& CurrentSink() {
    static PhysicsLog::Sink sink;
    return sink;
}

}  // namespace

void PhysicsLog::Write(Level level, std::string_view text) {
    if (const Sink& sink = CurrentSink()) {
        sink(level, text);
        return;
    }
    const char* prefix = level == Level::Error ? "error: " : level == Level::Warning ? "warning: " : "";
    std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
}

PhysicsLog::Sink PhysicsLog::SetSink(Sink sink) { return std::exchange(CurrentSink(), std::move(sink)); }

}  // namespace kiln

/*
 * Swaps the physics log's sink for one that appends to a list, and puts the earlier sink back when
 * destroyed.
 */
#pragma once

#include "physics/PhysicsLog.h"

#include <string>
#include <utility>
#include <vector>

namespace kiln {

// Records every physics log line while alive.
class PhysicsLogCapture {
public:
    struct Line {
        PhysicsLog::Level Level;
        std::string Text;
    };

    PhysicsLogCapture()
        : mPrevious(PhysicsLog::SetSink([this](PhysicsLog::Level level, std::string_view text) {
              Lines.push_back({level, std::string(text)});
          })) {}
    ~PhysicsLogCapture() { PhysicsLog::SetSink(std::move(mPrevious)); }
    // The sink holds this object's address, and a copy would also put the earlier sink back a
    // second time.
    PhysicsLogCapture(const PhysicsLogCapture&) = delete;
    PhysicsLogCapture& operator=(const PhysicsLogCapture&) = delete;

    std::vector<Line> Lines;

private:
    PhysicsLog::Sink mPrevious;
};

}  // namespace kiln

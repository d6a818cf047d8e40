#pragma once

#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

#include <vector>

namespace engine {

// Where debug lines go. Headless there is no screen: without a sink the
// drawing calls do nothing, and tests install a recording sink to read them.
class IDebugLineSink {
public:
    virtual ~IDebugLineSink() = default;
    virtual void DrawLine(Vector3 start, Vector3 end, Color color) = 0;
};

struct DebugLine {
    Vector3 Start;
    Vector3 End;
    Color LineColor;
};

// Keeps every line it is given, in order.
class RecordingDebugLineSink : public IDebugLineSink {
public:
    void DrawLine(Vector3 start, Vector3 end, Color color) override { Lines.push_back({start, end, color}); }
    std::vector<DebugLine> Lines;
};

// Immediate debug drawing: static calls, usable from anywhere, that hand
// each line at once to the one installed sink (nothing is kept between
// frames). Spheres are drawn as three circles of line segments so that one
// sink serves every shape.
class Debug {
public:
    static void DrawLine(Vector3 start, Vector3 end, Color color = Color::White());
    static void DrawRay(Vector3 start, Vector3 direction, Color color = Color::White());
    static void DrawWireSphere(Vector3 centre, float radius, Color color = Color::White());
    // Not owned; null (the default) drops the lines.
    static void SetLineSink(IDebugLineSink* sink);
    static IDebugLineSink* LineSink();
};

}  // namespace engine

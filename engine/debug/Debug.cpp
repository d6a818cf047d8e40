/*
 * Breaks rays and wire spheres into lines and passes them to the sink held in sLineSink. The
 * pointer is kept as given, so a sink must be replaced or set to null before it is destroyed.
 */
#include "engine/debug/Debug.h"

#include "engine/math/Mathf.h"

namespace engine {

namespace {
IDebugLineSink* sLineSink = nullptr;
constexpr int SphereSegments = 12;
}  // namespace

void Debug::DrawLine(Vector3 start, Vector3 end, Color color) {
    if (sLineSink != nullptr) {
        sLineSink->DrawLine(start, end, color);
    }
}

// The length of direction is the length of the ray, as it is not normalised.
void Debug::DrawRay(Vector3 start, Vector3 direction, Color color) { DrawLine(start, start + direction, color); }

void Debug::DrawWireSphere(Vector3 centre, float radius, Color color) {
    if (sLineSink == nullptr) {
        return;
    }
    // Each pair of axes spans the plane of one circle.
    const Vector3 axes[3][2] = {{Vector3::Right(), Vector3::Up()},
                                {Vector3::Up(), Vector3::Forward()},
                                {Vector3::Forward(), Vector3::Right()}};
    for (const auto& plane : axes) {
        for (int i = 0; i < SphereSegments; ++i) {
            // Each segment covers 30 degrees, and the last one ends at 12/12 of a turn, closing
            // the circle. A sphere comes to 36 lines.
            const float a0 = 2.0f * Mathf::PI * static_cast<float>(i) / static_cast<float>(SphereSegments);
            const float a1 = 2.0f * Mathf::PI * static_cast<float>(i + 1) / static_cast<float>(SphereSegments);
            const Vector3 p0 = centre + (plane[0] * Mathf::Cos(a0) + plane[1] * Mathf::Sin(a0)) * radius;
            const Vector3 p1 = centre + (plane[0] * Mathf::Cos(a1) + plane[1] * Mathf::Sin(a1)) * radius;
            sLineSink->DrawLine(p0, p1, color);
        }
    }
}

void Debug::SetLineSink(IDebugLineSink* sink) { sLineSink = sink; }

IDebugLineSink* Debug::LineSink() { return sLineSink; }

}  // namespace engine

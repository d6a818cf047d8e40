/*
 * Draws boxes and cylinders into an RGBA image on the CPU, with flat shading and a transparent
 * background. Each solid's triangles go from local to world space for lighting, then to camera
 * space and on to the sample grid, where a depth buffer keeps the nearest surface. The grid is
 * finer than the image by the supersampling factor, and a last pass averages each block of samples
 * into one pixel, with coverage as alpha.
 */
#include "engine/rendering/SoftwareRasterizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/math/Mathf.h"
#include "engine/rendering/Camera.h"
#include "engine/scene/Transform.h"

namespace engine {

namespace {

struct Triangle {
    Vector3 a, b, c;
};

// Splits along the a-c diagonal, so the corners must be given in order around the edge.
void AddQuad(std::vector<Triangle>& out, Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
    out.push_back({a, b, c});
    out.push_back({a, c, d});
}

// Edges of length 1 centred on the origin, so the solid's matrix alone sets size and place.
void UnitBox(std::vector<Triangle>& out) {
    const float h = 0.5f;
    const Vector3 p[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                          {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    AddQuad(out, p[0], p[1], p[2], p[3]);
    AddQuad(out, p[5], p[4], p[7], p[6]);
    AddQuad(out, p[4], p[0], p[3], p[7]);
    AddQuad(out, p[1], p[5], p[6], p[2]);
    AddQuad(out, p[3], p[2], p[6], p[7]);
    AddQuad(out, p[4], p[5], p[1], p[0]);
}

// Length 1 along x and diameter 1, centred on the origin. Each of the 24 segments adds two side
// triangles and one for each end cap, 96 in all.
void UnitCylinder(std::vector<Triangle>& out) {
    constexpr int kSegments = 24;
    for (int i = 0; i < kSegments; ++i) {
        const float a0 = 2.0f * Mathf::PI * static_cast<float>(i) / kSegments;
        const float a1 = 2.0f * Mathf::PI * static_cast<float>(i + 1) / kSegments;
        const Vector3 r0(0.0f, 0.5f * std::cos(a0), 0.5f * std::sin(a0));
        const Vector3 r1(0.0f, 0.5f * std::cos(a1), 0.5f * std::sin(a1));
        const Vector3 left(-0.5f, 0.0f, 0.0f);
        const Vector3 right(0.5f, 0.0f, 0.0f);
        AddQuad(out, left + r0, right + r0, right + r1, left + r1);
        out.push_back({left, left + r0, left + r1});
        out.push_back({right, right + r1, right + r0});
    }
}

// Clamps first, as a bright base colour can exceed 1, then rounds to nearest: 0.5 gives 128 and
// 1.2 gives 255.
std::uint8_t ToByte(float value) {
    return static_cast<std::uint8_t>(Mathf::Clamp01(value) * 255.0f + 0.5f);
}

}  // namespace

void SoftwareRasterizer::Render(const Camera& camera, std::span<const Solid> solids, RgbaImage& target,
                                int supersampling) {
    // Leaves the target's pixels as they were.
    if (target.Width <= 0 || target.Height <= 0) return;
    const int s = std::max(supersampling, 1);
    const int width = target.Width * s;
    const int height = target.Height * s;
    // Infinity lets the first surface at a sample pass the depth test. Memory and work grow with
    // the square of the factor: a 256 by 256 image at 2 needs 512 by 512 samples.
    std::vector<float> depth(static_cast<std::size_t>(width) * height, std::numeric_limits<float>::infinity());
    // Alpha 0 marks a sample no triangle has covered.
    std::vector<Color> colour(static_cast<std::size_t>(width) * height, Color(0.0f, 0.0f, 0.0f, 0.0f));

    const Transform* view = camera.transform();
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // The field of view is vertical: at 90 degrees focal is 1, and a point with y equal to z lands
    // on the top edge.
    const float focal = 1.0f / std::tan(camera.fieldOfView * 0.5f * Mathf::Deg2Rad);
    const Vector3 toLight = Vector3(0.35f, 0.85f, -0.4f).Normalized();

    std::vector<Triangle> box;
    UnitBox(box);
    std::vector<Triangle> cylinder;
    UnitCylinder(cylinder);

    for (const Solid& solid : solids) {
        const std::vector<Triangle>& mesh = solid.Shape == Solid::Shapes::Box ? box : cylinder;
        for (const Triangle& local : mesh) {
            const Vector3 world[3] = {solid.LocalToWorld.MultiplyPoint3x4(local.a),
                                      solid.LocalToWorld.MultiplyPoint3x4(local.b),
                                      solid.LocalToWorld.MultiplyPoint3x4(local.c)};
            // Taken from the world-space corners, so uneven scaling is already in it. One normal
            // serves the whole triangle, which leaves the cylinder faceted.
            Vector3 normal = Vector3::Cross(world[1] - world[0], world[2] - world[0]).Normalized();
            const Vector3 eye[3] = {view->InverseTransformPoint(world[0]), view->InverseTransformPoint(world[1]),
                                    view->InverseTransformPoint(world[2])};
            // One corner in front of the near plane drops the whole triangle. With a positive near
            // distance, this also keeps the divisions by z below away from zero.
            if (eye[0].z < camera.nearClipPlane || eye[1].z < camera.nearClipPlane || eye[2].z < camera.nearClipPlane) {
                continue;  // thumbnails frame the car whole; nothing needs clipping
            }
            // Both faces are lit alike, so winding does not matter.
            const Vector3 towardCamera = (view->position() - world[0]).Normalized();
            if (Vector3::Dot(normal, towardCamera) < 0.0f) normal = normal * -1.0f;
            // Faces turned from the light keep 0.38 of their colour and one facing it squarely
            // gets 1; a dot product of 0.5 gives 0.69.
            const float light = 0.38f + 0.62f * std::max(0.0f, Vector3::Dot(normal, toLight));
            // The base colour's own alpha is not used: solids are drawn opaque.
            const Color shaded(solid.BaseColor.r * light, solid.BaseColor.g * light, solid.BaseColor.b * light, 1.0f);

            float sx[3], sy[3];
            for (int k = 0; k < 3; ++k) {
                // Maps -1..1 to the grid's width, with x divided by aspect so that shapes are not
                // stretched. The y line is flipped because rows run from the top.
                sx[k] = (eye[k].x / eye[k].z * focal / aspect * 0.5f + 0.5f) * static_cast<float>(width);
                sy[k] = (0.5f - eye[k].y / eye[k].z * focal * 0.5f) * static_cast<float>(height);
            }
            // Twice the signed area on the grid. The sign depends on winding, but dividing the
            // weights by it makes them positive inside either way.
            const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
            // A triangle seen edge-on covers nothing and would divide by almost zero.
            if (std::fabs(area) < 1e-6f) continue;
            // Clamping to the grid keeps the buffer index in range; a triangle wholly off one side
            // gets a minimum above its maximum, so the loops do not run.
            const int minX = std::max(0, static_cast<int>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
            const int maxX = std::min(width - 1, static_cast<int>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
            const int minY = std::max(0, static_cast<int>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
            const int maxY = std::min(height - 1, static_cast<int>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
            for (int y = minY; y <= maxY; ++y) {
                for (int x = minX; x <= maxX; ++x) {
                    const float px = static_cast<float>(x) + 0.5f;
                    const float py = static_cast<float>(y) + 0.5f;
                    // Weight of corner 0, tested at the sample's centre: 1 at that corner and 0 on
                    // the opposite edge. Zero counts as inside, so triangles sharing an edge leave
                    // no gap.
                    const float w0 = ((sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py)) / area;
                    const float w1 = ((sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py)) / area;
                    const float w2 = 1.0f - w0 - w1;
                    if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
                    // Depth interpolated in 1/z, as perspective projection needs.
                    const float invZ = w0 / eye[0].z + w1 / eye[1].z + w2 / eye[2].z;
                    // Halfway on screen between depths 2 and 4 this gives 1 / 0.375, about 2.67,
                    // where plain averaging would give 3.
                    const float z = 1.0f / invZ;
                    const std::size_t at = static_cast<std::size_t>(y) * width + x;
                    // Strictly nearer, so at equal depth the surface drawn first stays.
                    if (z < depth[at]) {
                        depth[at] = z;
                        colour[at] = shaded;
                    }
                }
            }
        }
    }

    target.Pixels.assign(static_cast<std::size_t>(target.Width) * target.Height * 4, 0);
    const float samples = static_cast<float>(s * s);
    for (int y = 0; y < target.Height; ++y) {
        for (int x = 0; x < target.Width; ++x) {
            float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
            for (int dy = 0; dy < s; ++dy) {
                for (int dx = 0; dx < s; ++dx) {
                    // Weighting by alpha keeps empty samples from darkening the edges.
                    const Color& c = colour[static_cast<std::size_t>(y * s + dy) * width + (x * s + dx)];
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            const std::size_t at = (static_cast<std::size_t>(y) * target.Width + x) * 4;
            // Straight alpha: colour averaged over the covered samples.
            target.Pixels[at + 0] = a > 0.0f ? ToByte(r / a) : 0;
            target.Pixels[at + 1] = a > 0.0f ? ToByte(g / a) : 0;
            target.Pixels[at + 2] = a > 0.0f ? ToByte(b / a) : 0;
            // Alpha is the covered share: with a factor of 2, three of four samples give 0.75,
            // stored as 191.
            target.Pixels[at + 3] = ToByte(a / samples);
        }
    }
}

}  // namespace engine

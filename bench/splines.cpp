// The spline queries a race makes every fixed step per car: projecting the
// car onto the navigation spline, and the travels of a respawn. The track is
// a closed loop of 64 points, about the size of a built track.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/math/Mathf.h"
#include "engine/splines/BezierSpline.h"

namespace {

using engine::BezierSpline;
using engine::SplinePoint;
using engine::Vector3;

BezierSpline Loop(int count, float radius) {
    std::vector<SplinePoint> points;
    const float handle = radius * 4.0f / 3.0f * std::tan(engine::Mathf::PI / (2.0f * static_cast<float>(count)));
    for (int i = 0; i < count; ++i) {
        const float angle = 2.0f * engine::Mathf::PI * static_cast<float>(i) / static_cast<float>(count);
        const Vector3 position(radius * std::cos(angle), 0.0f, radius * std::sin(angle));
        const Vector3 along(-std::sin(angle), 0.0f, std::cos(angle));
        points.emplace_back(position, position - along * handle, position + along * handle);
    }
    return BezierSpline(points, true);
}

void BM_Project(benchmark::State& state) {
    const BezierSpline spline = Loop(64, 400.0f);
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.001f;
        const Vector3 car(403.0f * std::cos(angle), 1.0f, 403.0f * std::sin(angle));
        benchmark::DoNotOptimize(spline.Project(car));
    }
}
BENCHMARK(BM_Project);

void BM_Travel(benchmark::State& state) {
    const BezierSpline spline = Loop(64, 400.0f);
    double from = 0.0;
    for (auto _ : state) {
        from = spline.Travel(from, 25.0f);
        if (from >= 1.0) {
            from = 0.0;
        }
        benchmark::DoNotOptimize(from);
    }
}
BENCHMARK(BM_Travel);

void BM_Build(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Loop(64, 400.0f));
    }
}
BENCHMARK(BM_Build);

}  // namespace

BENCHMARK_MAIN();

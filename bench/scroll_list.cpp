// A recycling scroll list of 10,000 rows (200 units each in a 1000-unit
// viewport) scrolled end to end on the headless canvas, 150 units a frame,
// with the real engine frame loop; the time per frame and the pool size are
// the figures to watch (the pool stays at 7 row objects).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/loop/Engine.h"
#include "engine/log/LogCapture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "ui/widgets/RecyclingScrollRect.h"

namespace {

class Rows : public kiln::IRecyclingScrollRectDataProvider {
public:
    int CellCount() const override { return 10000; }
    void CellChanged(engine::RectTransform& cell, int index) override {
        cell.gameObject()->SetName(std::to_string(index));
    }
};

engine::GameObject* Element(const char* name, engine::GameObject* parent, engine::Vector2 size) {
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(name);
    if (parent != nullptr) {
        object->transform()->SetParent(parent->transform(), false);
    }
    static_cast<engine::RectTransform*>(object->transform())->SetSizeDelta(size);
    return object;
}

void BM_ScrollTenThousandRows(benchmark::State& state) {
    engine::LogCapture quiet;
    engine::Engine engine;
    engine::GameObject* root = Element("Canvas", nullptr, {1000.0f, 2000.0f});
    engine::GameObject* listObject = Element("List", root, {400.0f, 1000.0f});
    auto* list = listObject->AddComponent<kiln::RecyclingScrollRect>();
    list->horizontal = false;
    list->viewport = static_cast<engine::RectTransform*>(listObject->transform());
    auto* content = static_cast<engine::RectTransform*>(Element("Content", listObject, {400.0f, 0.0f})->transform());
    list->content = content;
    list->_cellTemplate = Element("Row", nullptr, {400.0f, 200.0f});
    list->Load();
    Rows rows;
    list->SetDataProvider(&rows);
    engine.RunFrame(0.016f, 0.016, 0);

    const float end = content->sizeDelta().y - 1000.0f;
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (float y = 0.0f; y <= end; y += 150.0f) {
            content->SetAnchoredPosition({0.0f, y});
            engine.RunFrame(0.016f, 0.016, 0);
            ++frames;
        }
    }
    state.counters["frames_per_pass"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["pool"] = static_cast<double>(list->Children().size());
    state.counters["time_per_frame"] = benchmark::Counter(static_cast<double>(frames),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScrollTenThousandRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

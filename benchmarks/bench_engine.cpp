// One device's frame with a large scene: RunFrame's cost, and how many heap
// allocations a frame makes (an idle frame must make none). Pictures and
// labels have no frame work; 200 components with an Update of their own show
// what visiting the frame's components costs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "benchmarks/allocation_counter.h"
#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "platform/engine/text.h"
#include "platform/tween/tweener.h"

namespace {

using vesk::engine::Element;
using vesk::engine::Platform;
using vesk::engine::PlatformSettings;

std::filesystem::path BenchFolder() {
  return std::filesystem::temp_directory_path() / "vesk-bench-engine";
}

std::unique_ptr<Platform> MakePlatform() {
  PlatformSettings settings;
  settings.deviceTag = "bench";
  settings.dataFolder = BenchFolder();
  settings.forceFileCredentials = true;
  settings.randomSeed = 1;
  return std::make_unique<Platform>(settings);
}

// 2,000 elements: 20 panels of 99 pictures and labels under the Canvas.
std::vector<Element*> BuildScene(Platform& platform) {
  std::vector<Element*> leaves;
  for (int g = 0; g < 20; ++g) {
    Element* panel = platform.Canvas()->CreateChild("Panel" + std::to_string(g));
    panel->SetLocalPosition({0, -900.0f + 90.0f * g, 0});
    panel->AddComponent<vesk::engine::Image>();
    for (int i = 0; i < 99; ++i) {
      Element* leaf = panel->CreateChild("Item" + std::to_string(i));
      leaf->SetLocalPosition({-500.0f + 10.0f * i, 0, 0});
      leaf->SetSize({40, 60});
      if (i % 3 == 0) {
        leaf->AddComponent<vesk::engine::Text>()->text = "label";
      } else {
        leaf->AddComponent<vesk::engine::Image>()->sprite = "Cards/Red_5";
      }
      leaves.push_back(leaf);
    }
  }
  return leaves;
}

void Animate(Platform& platform, const std::vector<Element*>& leaves, int count) {
  auto& tweener = vesk::tween::Tweener::Of(platform);
  for (int i = 0; i < count; ++i) {
    Element& leaf = *leaves[static_cast<std::size_t>(i) * leaves.size() / count];
    // Long enough never to finish while the benchmark runs.
    switch (i % 4) {
      case 0:
        tweener.MoveLocal(leaf, {300, 300, 0}, 1e6f).SetEase(vesk::tween::Ease::OutQuad);
        break;
      case 1:
        tweener.Move(leaf, {1, -2, 0}, 1e6f);
        break;
      case 2:
        tweener.RotateZ(leaf, 360, 1e6f);
        break;
      case 3:
        tweener.Scale(leaf, {1.25f, 1.25f, 1}, 1e6f).SetEase(vesk::tween::Ease::OutBounce);
        break;
    }
  }
}

// A component with frame work of its own, as the screens and the drag have.
class Counter : public vesk::engine::Component {
 public:
  void Update() override { benchmark::DoNotOptimize(++updates_); }

 private:
  long updates_ = 0;
};

void RunFrames(benchmark::State& state, int animations, int behaviours = 0) {
  auto platform = MakePlatform();
  const auto leaves = BuildScene(*platform);
  Animate(*platform, leaves, animations);
  for (int i = 0; i < behaviours; ++i) {
    leaves[static_cast<std::size_t>(i) * leaves.size() / behaviours]->AddComponent<Counter>();
  }
  for (int i = 0; i < 10; ++i) platform->RunFrame(1.0f / 60);  // warm the reused lists
  const long before = vesk::benchmarks::AllocationCount();
  long frames = 0;
  for (auto _ : state) {
    platform->RunFrame(1.0f / 60);
    ++frames;
  }
  state.counters["allocs/frame"] =
      static_cast<double>(vesk::benchmarks::AllocationCount() - before) / static_cast<double>(frames);
  state.counters["elements"] = 1 + 20 * 100;
}

void BM_IdleFrame2000Elements(benchmark::State& state) {
  RunFrames(state, 0);
}
void BM_Frame2000Elements200Animations(benchmark::State& state) {
  RunFrames(state, 200);
}
void BM_Frame2000Elements200Behaviours(benchmark::State& state) {
  RunFrames(state, 0, 200);
}

BENCHMARK(BM_IdleFrame2000Elements)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame2000Elements200Animations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame2000Elements200Behaviours)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

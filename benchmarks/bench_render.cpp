// One phone pane (360 x 640, software renderer) holding 300 images and 50
// texts: building the draw list from the scene and drawing it, per frame,
// with pictures and glyphs already cached as they are after the first frame.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/engine/image.h"
#include "platform/engine/mask.h"
#include "platform/engine/platform.h"
#include "platform/engine/text.h"
#include "render/render_resources.h"
#include "render/sdl_backend.h"
#include "tests/support/temp_folder.h"

namespace {

using vesk::engine::Element;

// Times how long one pane takes to draw while nothing in it changes. BuildScene fills the
// platform's canvas once, naming its card sprites through CardPath, and BM_PaneFrame runs a single
// platform frame before any drawing. Each timed iteration then turns the scene into a draw list
// and submits it to a software renderer that paints into a surface in memory. Platform updates are
// therefore not part of the measured time.
std::string CardPath(int i) {
  static const char* const kColours[] = {"blue", "green", "red", "yellow"};
  static const char* const kValues[] = {"0", "1", "2", "3",     "4",       "5",   "6",
                                        "7", "8", "9", "draw2", "reverse", "skip"};
  // The colour changes with each i and the value with every fourth: 7 gives colour 3 and value 1,
  // so "yellow 1". The 4 x 13 names repeat from i = 52.
  return std::string("Cards/Vesk/nou cards_") + kColours[i % 4] + " " + kValues[(i / 4) % 13];
}

Element* AddImage(Element* parent, const std::string& sprite, vesk::engine::Vec3 at,
                  vesk::engine::Vec2 size, float turn = 0) {
  Element* e = parent->CreateChild("Image");
  e->SetLocalPosition(at);
  e->SetLocalEulerAngles({0, 0, turn});
  e->SetSize(size);
  e->AddComponent<vesk::engine::Image>()->sprite = sprite;
  return e;
}

// A busy room screen: background, five tiles with icons, a masked hand of
// cards, a tilted discard pile and rows of small cards and panels.
void BuildScene(vesk::engine::Platform& platform) {
  Element* canvas = platform.Canvas();
  int images = 0;
  AddImage(canvas, "", {0, 0, 0}, {1080, 1920})->GetComponent<vesk::engine::Image>()->color = {
      0.12f, 0.14f, 0.2f, 1};
  ++images;
  for (int t = 0; t < 5; ++t) {
    Element* tile = AddImage(canvas, "", {-400.0f + 200 * t, 780, 0}, {190, 260});
    AddImage(tile, "UI/Circle", {0, -90, 0}, {60, 60});
    AddImage(tile, "Cards/Vesk/nou cards_back", {60, 80, 0}, {50, 75});
    images += 3;
  }
  Element* hand = canvas->CreateChild("Hand");
  hand->SetLocalPosition({0, -760, 0});
  hand->SetSize({1000, 330});
  hand->AddComponent<vesk::engine::Mask>();
  // Centres run from -480 to 945, a wider span than the hand's 1000 units, so the mask has cards
  // to cut.
  for (int c = 0; c < 20; ++c) AddImage(hand, CardPath(c), {-480.0f + 75 * c, 0, 0}, {180, 270});
  images += 20;
  // All forty share one position and differ in tilt, which stays within -15 to 15: c = 5 gives 35
  // % 31 = 4, so -11.
  for (int c = 0; c < 40; ++c)
    AddImage(canvas, CardPath(c + 7), {0, 100, 0}, {200, 300}, -15.0f + (c * 7) % 31);
  images += 40;
  // 76 images exist by now, so this adds 224. They stand in blocks of 4 rows by 13 columns: i = 60
  // is column 8, row 0 of block 1, at x = 160, y = -100.
  for (int i = 0; images < 300; ++i, ++images) {
    const float x = -480.0f + 80 * (i % 13),
                y = 500.0f - 110 * static_cast<float>(i / 13 % 4) - 600 * (i / 52);
    AddImage(canvas, i % 3 == 0 ? "UI/Button" : CardPath(i), {x, y, 0}, {70, 105});
  }
  // Five columns by ten rows; every tenth label carries a colour tag, so rich text is drawn too.
  for (int t = 0; t < 50; ++t) {
    Element* label = canvas->CreateChild("Label");
    label->SetLocalPosition({-400.0f + 200 * (t % 5), 600.0f - 120 * static_cast<float>(t / 5), 0});
    label->SetSize({200, 60});
    auto* text = label->AddComponent<vesk::engine::Text>();
    text->text = t % 10 == 0 ? "<color=#ffcc00>1.</color> Player " + std::to_string(t)
                             : "Cards " + std::to_string(t);
    text->fontSize = 36;
    text->color = {1, 1, 1, 1};
  }
}

void BM_PaneFrame(benchmark::State& state) {
  vesk::testing::TempFolder data;
  vesk::engine::PlatformSettings settings;
  settings.deviceTag = "bench";
  settings.paneWidth = 360;
  settings.paneHeight = 640;
  settings.dataFolder = data.path();
  settings.forceFileCredentials = true;
  settings.randomSeed = 1;
  vesk::engine::Platform platform(settings);
  BuildScene(platform);
  platform.RunFrame(1.0f / 60);

  vesk::render::RenderResources resources(platform.AssetsFolder());
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 360, 640, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  {
    // The inner scope ends the backend before the renderer it was given is destroyed below.
    vesk::render::SdlBackend backend(renderer, resources.pictures(), resources.glyphs());
    vesk::render::DrawList list;
    const auto frame = [&] {
      resources.walker().Build(platform, list);
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      backend.Submit(list, {0, 0, 360, 640});
      backend.EndFrame();
      // SDL may queue draw commands; flushing makes their painting fall inside the timed frame.
      SDL_RenderFlush(renderer);
    };
    frame();  // pictures painted, glyphs rasterised, textures made
    for (auto _ : state) frame();
    state.counters["quads"] = static_cast<double>(list.quads.size());
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_PaneFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/platform.h"
#include "render/draw_list.h"
#include "render/overlay.h"
#include "render/render_resources.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace vesk::render {

class MixerDevice;
class SdlBackend;

struct HostSettings {
  std::string title = "Vesk";
  // One pane at scale 1; panes keep this shape as the window is resized.
  int paneWidth = 360;
  int paneHeight = 640;
  // Sound effects through the sound card (else the devices keep their
  // recording outputs).
  bool sound = true;
  // Empty: the fonts/ folder of the first device's assets.
  std::filesystem::path fontsFolder;
};

// The desktop: one window with one phone-shaped pane per device, side by
// side. The mouse goes to the pane under it (a press keeps its pane until
// released), keys and typed text to the pane clicked last; closing the window
// is every device's quit event, minimising their pause event. What a device
// shares shows in a small overlay of its pane and goes on the clipboard; a
// rate prompt shows an overlay until clicked.
class Host {
 public:
  // Called once per frame after every device's frame; false ends the run.
  using FrameCallback = std::function<bool()>;

  explicit Host(HostSettings settings = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Opens the window for the devices (pictures and fonts come from the first
  // device's assets folder). False, with the reason in *error, without a
  // display.
  bool Open(std::vector<engine::Platform*> devices, std::string* error = nullptr);
  // One frame of dt seconds: window events, every device's RunFrame, the
  // callback, drawing. False once the window was closed (the quit events
  // have been raised then).
  bool Step(float dt, const FrameCallback& onFrame = {});
  // Opens, then runs frames at the devices' frame rate (60 unless a device
  // asks otherwise) on real time until the window closes or onFrame says
  // stop. Returns 0, or 1 when the window cannot open.
  int Run(std::vector<engine::Platform*> devices, FrameCallback onFrame = {});

  // Where a device's pane lies in the window, in window pixels.
  PixelRect PaneRect(std::size_t pane) const;
  // The window point over a device's screen point (pixels, origin bottom-left).
  engine::Vec2 WindowPoint(std::size_t pane, engine::Vec2 screen) const;
  // The window as last drawn, as a PNG.
  bool WriteScreenshot(const std::filesystem::path& file, std::string* error = nullptr);

  SDL_Window* window() const { return window_; }
  // The overlay a pane shows now, or null.
  const Overlay* OverlayOf(std::size_t pane) const;

 private:
  struct Pane {
    engine::Platform* device;
    PixelRect rect;
    std::vector<Overlay> overlays;  // the front one shows
    std::size_t sharedSeen = 0;
    int reviewsSeen = 0;
  };
  void Layout();
  void Close();
  void HandleEvent(const SDL_Event& event);
  void Pointer(int kind, int windowX, int windowY);
  int PaneAt(int windowX, int windowY) const;
  engine::Vec2 PanePoint(const Pane& pane, int windowX, int windowY) const;
  void CollectOverlays(Pane& pane, float dt);
  void Draw();

  HostSettings settings_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool videoStarted_ = false;
  std::unique_ptr<RenderResources> resources_;
  std::unique_ptr<SdlBackend> backend_;
  std::unique_ptr<MixerDevice> mixer_;
  std::vector<Pane> panes_;
  DrawList list_;
  int pressedPane_ = -1;
  int keyboardPane_ = 0;
  bool minimised_ = false;
  bool closed_ = false;
};

}  // namespace vesk::render

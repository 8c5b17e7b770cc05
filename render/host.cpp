/*
 * Runs one or more devices side by side in a single SDL window. Open builds the window, renderer,
 * shared resources and optional mixer, and Close takes them down so that users go before what they
 * refer to. Step drains window events into the devices, runs a frame of each device, calls the
 * callback, gathers overlays and draws; Run repeats Step against the clock. Points change on the
 * way in: window units become renderer pixels, then pane pixels with y pointing up. Layout's pane
 * rectangles are the basis for both input and drawing.
 */
#include "render/host.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "render/mixer_audio.h"
#include "render/sdl_backend.h"
#include "render/sdl_picture.h"

namespace vesk::render {
namespace {

constexpr int kGap = 12;
constexpr double kShareOverlaySeconds = 6;
constexpr int kDefaultFrameRate = 60;

enum PointerKind { kDown, kMove, kUp };

// False leaves *key untouched, so the caller must not read it then; ordinary characters arrive as
// text events instead.
bool KeyOf(SDL_Keycode code, engine::Key* key) {
  switch (code) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      *key = engine::Key::Enter;  // the keyboard's Done
      return true;
    case SDLK_TAB:
      *key = engine::Key::Tab;  // Next, or back with Shift
      return true;
    case SDLK_ESCAPE:
      *key = engine::Key::Escape;  // Cancel
      return true;
    case SDLK_BACKSPACE:
      *key = engine::Key::Backspace;
      return true;
    case SDLK_LEFT:
      *key = engine::Key::Left;
      return true;
    case SDLK_RIGHT:
      *key = engine::Key::Right;
      return true;
    case SDLK_UP:
      *key = engine::Key::Up;
      return true;
    case SDLK_DOWN:
      *key = engine::Key::Down;
      return true;
    case SDLK_a:
      *key = engine::Key::A;  // for Ctrl+A; the letter itself comes as text
      return true;
    default:
      return false;
  }
}

// Window coordinates may differ from the renderer's pixels on a scaled display.
double PixelsPerWindowUnit(SDL_Window* window, SDL_Renderer* renderer) {
  int windowWidth = 0, windowHeight = 0, pixelWidth = 0, pixelHeight = 0;
  SDL_GetWindowSize(window, &windowWidth, &windowHeight);
  SDL_GetRendererOutputSize(renderer, &pixelWidth, &pixelHeight);
  // A window 800 units wide with 1600 pixels gives 2.0. A width of 0 falls back to 1.0, which
  // keeps callers that divide by the ratio from dividing by zero.
  return windowWidth > 0 && pixelWidth > 0 ? static_cast<double>(pixelWidth) / windowWidth : 1.0;
}

}  // namespace

Host::Host(HostSettings settings) : settings_(std::move(settings)) {}

Host::~Host() {
  Close();
}

bool Host::Open(std::vector<engine::Platform*> devices, std::string* error) {
  // Close copes with a half-finished setup, so a failing step can leave through here and drop what
  // earlier steps acquired.
  const auto fail = [&](std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    Close();
    return false;
  };
  if (window_ != nullptr) return fail("the window is open already");
  std::erase(devices, nullptr);
  if (devices.empty()) return fail("no devices to show");
  // The software renderer draws straight into the window's own framebuffer;
  // without this SDL would load an OpenGL driver only to copy it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return fail(std::string("no display: ") + SDL_GetError());
  videoStarted_ = true;
  resources_ =
      std::make_unique<RenderResources>(devices.front()->AssetsFolder(), settings_.fontsFolder);

  // Panes at scale 1 side by side, shrunk to fit the screen when need be.
  const int count = static_cast<int>(devices.size());
  int width = count * settings_.paneWidth + (count + 1) * kGap;
  int height = settings_.paneHeight + 2 * kGap;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    // The factor stops at 1, so the window is not enlarged. Two default panes want 756 by 664; on
    // a usable 1280 by 720 the height decides: 0.9 * 720 / 664, about 0.98.
    const double fit = std::min({1.0, 0.95 * usable.w / width, 0.9 * usable.h / height});
    width = static_cast<int>(width * fit);
    height = static_cast<int>(height * fit);
  }
  window_ = SDL_CreateWindow(settings_.title.c_str(), SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_RESIZABLE);
  if (window_ == nullptr) return fail(std::string("cannot open a window: ") + SDL_GetError());
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) return fail(std::string("software renderer: ") + SDL_GetError());
  // A window draws frame after frame: large bakes wait until their quads stand still.
  backend_ =
      std::make_unique<SdlBackend>(renderer_, resources_->pictures(), resources_->glyphs(), true);

  if (settings_.sound) {
    mixer_ = std::make_unique<MixerDevice>(resources_->log());
    // Without a working sound card the mixer goes again, and the devices keep the outputs they
    // came with.
    if (!mixer_->IsOpen()) mixer_.reset();
  }
  for (engine::Platform* device : devices) {
    device->SetSpriteSizeProvider(&resources_->pictures());
    if (mixer_) device->SetAudioOutput(std::make_unique<MixerAudioOutput>(*mixer_));
    // The counters start at what the device has shared and requested so far, so just the later
    // shares and rate prompts bring up overlays.
    panes_.push_back(
        {device, {}, {}, device->Share().shared().size(), device->Review().requestCount()});
  }
  SDL_StartTextInput();
  closed_ = false;
  Layout();
  return true;
}

void Host::Close() {
  // The devices must still be alive here. They were given a pointer to the picture library, which
  // is taken back before resources_ goes.
  for (Pane& pane : panes_) {
    pane.device->SetSpriteSizeProvider(nullptr);
    // The devices go back to recording what they play before the mixer goes.
    if (mixer_) pane.device->SetAudioOutput(nullptr);
  }
  panes_.clear();
  mixer_.reset();
  // The backend was built on the renderer and on resources_, so it goes before both.
  backend_.reset();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  renderer_ = nullptr;
  window_ = nullptr;
  resources_.reset();
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoStarted_ = false;
}

void Host::Layout() {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const int count = static_cast<int>(panes_.size());
  // The tighter direction sets the scale and keeps the pane shape. In a 1524 by 664 window two
  // default panes could grow to 2.07 across but just 1.0 down, so the scale is 1.0 and x starts at
  // (1524 - 732) / 2 = 396. The 0.05 floor keeps default panes at 18 by 32 when the gaps alone
  // fill the window.
  const double scale = std::max(
      0.05,
      std::min(static_cast<double>(width - (count + 1) * kGap) / (count * settings_.paneWidth),
               static_cast<double>(height - 2 * kGap) / settings_.paneHeight));
  const int paneWidth = std::max(1, static_cast<int>(std::lround(settings_.paneWidth * scale)));
  const int paneHeight = std::max(1, static_cast<int>(std::lround(settings_.paneHeight * scale)));
  const int total = count * paneWidth + (count - 1) * kGap;
  int x = (width - total) / 2;
  const int y = (height - paneHeight) / 2;
  for (Pane& pane : panes_) {
    pane.rect = {x, y, paneWidth, paneHeight};
    // Screen points stay the pane's own pixels.
    pane.device->SetPaneSize(paneWidth, paneHeight);
    x += paneWidth + kGap;
  }
}

PixelRect Host::PaneRect(std::size_t pane) const {
  return pane < panes_.size() ? panes_[pane].rect : PixelRect{};
}

const Overlay* Host::OverlayOf(std::size_t pane) const {
  if (pane >= panes_.size() || panes_[pane].overlays.empty()) return nullptr;
  return &panes_[pane].overlays.front();
}

// Inverse of PanePoint. With a pane at y 12 and 640 high, screen y 0 is pixel row 652, which at a
// ratio of 2 is window y 326.
engine::Vec2 Host::WindowPoint(std::size_t pane, engine::Vec2 screen) const {
  const PixelRect rect = PaneRect(pane);
  const double ratio = PixelsPerWindowUnit(window_, renderer_);
  return {static_cast<float>((rect.x + screen.x) / ratio),
          static_cast<float>((rect.y + rect.h - screen.y) / ratio)};
}

// Window y runs down and device y runs up, hence the flip. At ratio 1 with the pane at (12, 12)
// and 640 high, window point (100, 52) becomes (88, 600). Outside the pane the result may be
// negative or exceed its size, as happens when a drag leaves it.
engine::Vec2 Host::PanePoint(const Pane& pane, int windowX, int windowY) const {
  const double ratio = PixelsPerWindowUnit(window_, renderer_);
  return {static_cast<float>(windowX * ratio - pane.rect.x),
          static_cast<float>(pane.rect.h - (windowY * ratio - pane.rect.y))};
}

int Host::PaneAt(int windowX, int windowY) const {
  const double ratio = PixelsPerWindowUnit(window_, renderer_);
  const float x = static_cast<float>(windowX * ratio), y = static_cast<float>(windowY * ratio);
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    if (panes_[i].rect.Contains(x, y)) return static_cast<int>(i);
  }
  return -1;
}

void Host::Pointer(int kind, int windowX, int windowY) {
  if (kind == kDown) {
    const int index = PaneAt(windowX, windowY);
    if (index < 0) return;
    Pane& pane = panes_[static_cast<std::size_t>(index)];
    // Set before the overlay test, so a click that closes an overlay also moves the keyboard to
    // this pane.
    keyboardPane_ = index;
    if (!pane.overlays.empty()) {
      // A click on the overlay closes it and reaches nothing below.
      const engine::Vec2 p = PanePoint(pane, windowX, windowY);
      if (OverlayRect(pane.rect.w, pane.rect.h).Contains(p.x, pane.rect.h - p.y)) {
        // pressedPane_ is not set on this path, so the release that follows finds no press to end.
        pane.overlays.erase(pane.overlays.begin());
        return;
      }
    }
    pressedPane_ = index;
    pane.device->Input().PointerDown(PanePoint(pane, windowX, windowY));
    return;
  }
  // A press keeps its pane until released, so a drag may leave the pane.
  const int index = pressedPane_ >= 0 ? pressedPane_ : PaneAt(windowX, windowY);
  if (index < 0) return;
  Pane& pane = panes_[static_cast<std::size_t>(index)];
  if (kind == kMove) {
    pane.device->Input().PointerMove(PanePoint(pane, windowX, windowY));
  } else if (pressedPane_ >= 0) {
    pane.device->Input().PointerUp(PanePoint(pane, windowX, windowY));
    pressedPane_ = -1;
  }
}

void Host::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Layout();
      if (event.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimised_) {
        minimised_ = true;
        for (Pane& pane : panes_) pane.device->RaisePause(true);
      }
      // The flag pairs the calls: SDL also sends RESTORED when a maximised window shrinks back,
      // and that must not unpause devices that were not paused.
      if (event.window.event == SDL_WINDOWEVENT_RESTORED && minimised_) {
        minimised_ = false;
        for (Pane& pane : panes_) pane.device->RaisePause(false);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_LEFT) Pointer(kDown, event.button.x, event.button.y);
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT) Pointer(kUp, event.button.x, event.button.y);
      break;
    case SDL_MOUSEMOTION:
      Pointer(kMove, event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEWHEEL: {
      // The wheel goes to the pane under the mouse.
      const int x = event.wheel.mouseX, y = event.wheel.mouseY;
      const int index = PaneAt(x, y);
      if (index < 0) break;
      // Flipped (natural) scrolling reports reversed signs, so both axes are turned back.
      const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      Pane& pane = panes_[static_cast<std::size_t>(index)];
      pane.device->Input().Wheel(PanePoint(pane, x, y),
                                 {flip * event.wheel.preciseX, flip * event.wheel.preciseY});
      break;
    }
    case SDL_KEYDOWN: {
      engine::Key key;
      // keyboardPane_ starts at 0, so before the first click keys go to the leftmost pane; the
      // bound covers an empty pane list.
      if (keyboardPane_ < static_cast<int>(panes_.size()) && KeyOf(event.key.keysym.sym, &key)) {
        const SDL_Keymod mod = static_cast<SDL_Keymod>(event.key.keysym.mod);
        const engine::KeyModifiers modifiers{.shift = (mod & KMOD_SHIFT) != 0,
                                             .ctrl = (mod & KMOD_CTRL) != 0};
        panes_[static_cast<std::size_t>(keyboardPane_)].device->Input().KeyPress(key, modifiers);
      }
      break;
    }
    case SDL_TEXTINPUT:
      if (keyboardPane_ < static_cast<int>(panes_.size())) {
        panes_[static_cast<std::size_t>(keyboardPane_)].device->Input().TextInput(event.text.text);
      }
      break;
    default:
      break;
  }
}

void Host::CollectOverlays(Pane& pane, float dt) {
  const auto& shared = pane.device->Share().shared();
  for (; pane.sharedSeen < shared.size(); ++pane.sharedSeen) {
    const auto& item = shared[pane.sharedSeen];
    SDL_SetClipboardText(item.text.c_str());
    pane.overlays.push_back({"Copied to the clipboard", item.text, kShareOverlaySeconds});
  }
  const int reviews = pane.device->Review().requestCount();
  // Counts are compared, so requests rising from 1 to 3 within a frame bring one overlay. Its -1
  // seconds exclude it from the countdown below, and overlays queued behind it wait for the click.
  if (reviews > pane.reviewsSeen) {
    pane.reviewsSeen = reviews;
    pane.overlays.push_back(
        {"Enjoying Vesk?", "On a phone you would rate the game now. Click here to close.", -1});
  }
  // Time runs for the front overlay alone; one waiting behind it keeps its full 6 seconds.
  if (!pane.overlays.empty() && pane.overlays.front().secondsLeft >= 0) {
    pane.overlays.front().secondsLeft -= dt;
    if (pane.overlays.front().secondsLeft < 0) pane.overlays.erase(pane.overlays.begin());
  }
}

void Host::Draw() {
  SDL_SetRenderDrawColor(renderer_, 22, 22, 28, 255);
  SDL_RenderClear(renderer_);
  for (Pane& pane : panes_) {
    // One list_ serves all panes in turn, so a pane must be submitted before the next Build reuses
    // it. The overlay comes after Build so that it lies on top.
    resources_->walker().Build(*pane.device, list_);
    if (!pane.overlays.empty()) DrawOverlay(*resources_, pane.overlays.front(), list_);
    backend_->Submit(list_, pane.rect);
  }
  backend_->EndFrame();
  SDL_RenderPresent(renderer_);
}

bool Host::Step(float dt, const FrameCallback& onFrame) {
  if (window_ == nullptr || closed_) return false;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(event);
  if (closed_) {
    for (Pane& pane : panes_) pane.device->RaiseQuit();
    return false;
  }
  for (Pane& pane : panes_) pane.device->RunFrame(dt);
  if (onFrame && !onFrame()) return false;
  bool keepAwake = false;
  for (Pane& pane : panes_) {
    CollectOverlays(pane, dt);
    keepAwake |= pane.device->Display().sleepTimeout == engine::SleepTimeout::Never;
  }
  // Equality means a mismatch: awake is wanted while the saver is enabled, or not wanted while it
  // is disabled. One device asking is enough.
  if (keepAwake == SDL_IsScreenSaverEnabled()) {
    keepAwake ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
  }
  if (!minimised_) Draw();
  return true;
}

int Host::Run(std::vector<engine::Platform*> devices, FrameCallback onFrame) {
  std::string error;
  if (!Open(std::move(devices), &error)) {
    SDL_Log("%s", error.c_str());
    return 1;
  }
  const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
  std::uint64_t last = SDL_GetPerformanceCounter();
  float dt = 1.0f / kDefaultFrameRate;
  while (Step(dt, onFrame)) {
    // The first pane's device sets the pace for all; a rate of 0 or less means 60.
    const int rate = panes_.front().device->Display().targetFrameRate;
    const double frame = 1.0 / (rate > 0 ? rate : kDefaultFrameRate);
    const double spent = (SDL_GetPerformanceCounter() - last) / ticksPerSecond;
    // At 60 frames a second a frame lasts 16.67 ms; after 5 ms of work the 11.67 ms left are cut
    // to an 11 ms delay. dt is then measured, not assumed, so the devices' time still follows the
    // clock.
    if (spent < frame) SDL_Delay(static_cast<Uint32>((frame - spent) * 1000));
    const std::uint64_t now = SDL_GetPerformanceCounter();
    // A long stall (a dragged window) counts as one slow frame, not a jump.
    dt = static_cast<float>(std::min((now - last) / ticksPerSecond, 0.1));
    last = now;
  }
  Close();
  return 0;
}

bool Host::WriteScreenshot(const std::filesystem::path& file, std::string* error) {
  if (renderer_ == nullptr) {
    if (error != nullptr) *error = "no window";
    return false;
  }
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  Picture picture(width, height);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, picture.rgba.data(),
                           width * 4) != 0) {
    if (error != nullptr) *error = std::string("cannot read the window: ") + SDL_GetError();
    return false;
  }
  // Every fourth byte is an alpha; set to 255, the PNG is opaque whatever the renderer left there.
  for (std::size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
  return SavePng(picture, file, error);
}

}  // namespace vesk::render

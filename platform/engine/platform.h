#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/audio_output.h"
#include "platform/engine/camera.h"
#include "platform/engine/clock.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/credential_store.h"
#include "platform/engine/device_services.h"
#include "platform/engine/display_settings.h"
#include "platform/engine/element.h"
#include "platform/engine/event.h"
#include "platform/engine/frame_timers.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread_queue.h"
#include "platform/engine/platform_settings.h"
#include "platform/engine/preferences.h"
#include "platform/engine/random.h"

namespace vesk::engine {

class Button;
class Collider2D;
class InputDispatcher;
class InputField;
class SpriteSizeProvider;
class TemplateLoader;

// Work that other platform pieces run each frame after the timers, in this
// order.
enum class FramePhase { Animation, Video };
using PhaseToken = std::uint64_t;

// What Instantiate gives: the new root, or an error naming the file and the
// element path (then nothing was built).
struct InstantiateResult {
  Element* element = nullptr;
  std::string error;
  explicit operator bool() const { return element != nullptr; }
};

// Everything the engine gives one app instance (one device). Nothing in it is
// shared with another Platform.
class Platform {
 public:
  // The Canvas: 1080 x 1920 UI units, scaled so that its height fills the
  // camera's view.
  static constexpr float kCanvasWidth = 1080;
  static constexpr float kCanvasHeight = 1920;

  explicit Platform(PlatformSettings settings = {});
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // One frame: (1) the clock advances by dt (negative dt counts as 0);
  // (2) queued input is dispatched; (3) every active, enabled component not
  // yet started is started, then every one is updated, in hierarchy order;
  // (4) the main-thread queue is drained; (5) frame timers, then the frame
  // phases (animation, video); then layouts are placed and destroyed elements
  // are freed.
  void RunFrame(float dt);

  // --- scene ---
  // A new root element at the end of the roots.
  Element* CreateRoot(std::string name);
  // The first root with this name, or null.
  Element* FindRoot(std::string_view name) const;
  // "Canvas/LoginPage/LoginStep": a root, then a path below it.
  Element* Find(std::string_view path) const;
  Element* Canvas() const { return canvas_; }
  std::size_t RootCount() const { return roots_.size(); }
  Element* GetRoot(std::size_t i) const;
  const std::vector<std::shared_ptr<Element>>& roots() const { return roots_; }

  // Builds the template at resourcePath ("Prefabs/LoginPage" is
  // <assets>/Prefabs/LoginPage.json) under parent (null: a new root).
  // worldPositionStays false uses the template's values as local values under
  // parent; true keeps them as world values.
  InstantiateResult Instantiate(std::string_view resourcePath, Element* parent,
                                bool worldPositionStays = false);
  ComponentRegistry& Components() { return registry_; }

  // The topmost active raycast target under a screen point (children above
  // parents, later siblings above earlier ones, masks clip), or null.
  Element* RaycastTopmost(Vec2 screen) const;
  // Every active, enabled Collider2D containing the world point.
  std::vector<Collider2D*> OverlapPoint(Vec2 worldPoint) const;
  // Screen point of an element's centre (for tests and bots).
  Vec2 ScreenPositionOf(const Element& element) const;

  // --- camera, time, randomness, log ---
  Camera& MainCamera() { return camera_; }
  const Camera& MainCamera() const { return camera_; }
  // Resizes the device's pane (the Canvas keeps its UI size).
  void SetPaneSize(int width, int height) { camera_.SetPaneSize(width, height); }
  const Clock& Time() const { return clock_; }
  FrameTimers& Timers() { return timers_; }
  // The device's deferred work: drained once per frame, after the components.
  MainThreadQueue& MainThread() { return mainThread_; }
  engine::Random& Random() { return random_; }
  engine::Log& Log() { return log_; }
  DisplaySettings& Display() { return display_; }

  // --- folders ---
  const std::filesystem::path& AssetsFolder() const { return assetsFolder_; }
  const std::filesystem::path& DataFolder() const { return dataFolder_; }
  const PlatformSettings& Settings() const { return settings_; }

  // --- application events the host raises ---
  Event<bool>& ApplicationPause() { return pauseEvent_; }
  Event<>& ApplicationQuit() { return quitEvent_; }
  void RaisePause(bool paused) { pauseEvent_.Invoke(paused); }
  void RaiseQuit() { quitEvent_.Invoke(); }

  // --- input ---
  InputQueue& Input() { return input_; }
  const PointerState& Pointer() const { return pointer_; }
  InputField* FocusedField() const;
  // The button with the keyboard focus (reached by Tab), or null.
  Button* FocusedButton() const;

  // --- stores and device stand-ins ---
  engine::Preferences& Preferences() { return *preferences_; }
  CredentialStore& Credentials() { return *credentials_; }
  ShareSheet& Share() { return share_; }
  ReviewPrompt& Review() { return review_; }
  engine::Permissions& Permissions() { return permissions_; }
  AudioOutput& Audio() { return *audio_; }
  // Null restores the recording output.
  void SetAudioOutput(std::unique_ptr<AudioOutput> output);
  // The renderer's picture sizes for Image::SetNativeSize; may be null.
  void SetSpriteSizeProvider(SpriteSizeProvider* provider) { spriteSizes_ = provider; }
  SpriteSizeProvider* SpriteSizes() const { return spriteSizes_; }

  // --- frame phases ---
  PhaseToken AddFramePhase(FramePhase phase, std::function<void()> work);
  // Safe from inside a phase; unknown tokens are ignored.
  void RemoveFramePhase(PhaseToken token);

  // A per-Platform service of type T, made as T(platform) on first use and
  // destroyed with the Platform (before its scene).
  template <class T>
  T& Extension() {
    auto& slot = extensions_[std::type_index(typeid(T))];
    if (!slot) slot = std::shared_ptr<void>(std::make_shared<T>(*this));
    return *static_cast<T*>(slot.get());
  }

  // --- for the engine's own pieces ---
  Element* CreateElement(std::string name, Element* parent);
  // A tree not yet in the scene (a template being built).
  std::shared_ptr<Element> CreateDetached(std::string name);
  void AttachRoot(std::shared_ptr<Element> root);
  void Bury(std::shared_ptr<Element> element);
  void Bury(std::unique_ptr<Component> component);
  InputDispatcher& Dispatcher() { return *dispatcher_; }
  // The scene's shape changed (an element added, removed, moved, reordered,
  // activated or deactivated; a component added, removed, enabled or
  // disabled): the next frame collects its components again.
  void SceneChanged() { ++sceneVersion_; }

 private:
  friend class Element;
  void UpdateComponents();
  void CollectFrameComponents();
  void CollectComponents(Element& element);
  void DrainMainThread();
  void RunPhases();
  void PlaceLayouts();
  void FreeBuried();

  PlatformSettings settings_;
  std::filesystem::path assetsFolder_;
  std::filesystem::path dataFolder_;
  engine::Log log_;
  Clock clock_;
  Camera camera_;
  MainThreadQueue mainThread_;
  FrameTimers timers_;
  engine::Random random_;
  DisplaySettings display_;
  ComponentRegistry registry_;
  InputQueue input_;
  PointerState pointer_;
  std::unique_ptr<engine::Preferences> preferences_;
  std::unique_ptr<CredentialStore> credentials_;
  ShareSheet share_;
  ReviewPrompt review_;
  engine::Permissions permissions_;
  std::unique_ptr<AudioOutput> audio_;
  SpriteSizeProvider* spriteSizes_ = nullptr;
  Event<bool> pauseEvent_;
  Event<> quitEvent_;

  struct Phase {
    PhaseToken token;
    FramePhase phase;
    std::function<void()> work;
    bool removed;
  };
  void InsertPhase(Phase phase);
  std::vector<Phase> phases_;
  std::vector<Phase> addedPhases_;
  PhaseToken lastPhaseToken_ = 0;
  int phaseDepth_ = 0;

  std::vector<std::shared_ptr<Element>> roots_;
  Element* canvas_ = nullptr;
  // The enabled components of active elements in hierarchy order (passive
  // ones left out), and the layouts among them, as the scene stood at sceneVersion_ ==
  // collectedVersion_: collected again only once it has changed, so a frame
  // of a scene that keeps its shape neither walks the tree nor allocates.
  std::vector<Component*> frameComponents_;
  std::vector<Component*> frameLayouts_;
  std::uint64_t sceneVersion_ = 1;
  std::uint64_t collectedVersion_ = 0;
  // Listed components not started yet.
  std::size_t unstarted_ = 0;
  std::vector<std::shared_ptr<Element>> buriedElements_;
  std::vector<std::unique_ptr<Component>> buriedComponents_;

  std::unique_ptr<TemplateLoader> templates_;
  std::unique_ptr<InputDispatcher> dispatcher_;
  // Last, so extensions go before the scene and the stores.
  std::map<std::type_index, std::shared_ptr<void>> extensions_;
};

}  // namespace vesk::engine

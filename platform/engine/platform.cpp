/*
 * Runs one device's scene frame by frame. RunFrame passes control from input to components, queued
 * actions, timers, phases and layouts, and ends by freeing what was buried. Scene changes raise
 * sceneVersion_, and the flat component lists are rebuilt from the element tree only when that
 * number has moved on. Removal takes two steps, with Bury holding objects until the end of the
 * frame, because the lists keep raw pointers. Frame phases follow the same idea: while they run,
 * additions and removals are only recorded.
 */
#include "platform/engine/platform.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <random>

#include "platform/engine/builtin_components.h"
#include "platform/engine/button.h"
#include "platform/engine/collider_2d.h"
#include "platform/engine/image.h"
#include "platform/engine/input_dispatcher.h"
#include "platform/engine/input_field.h"
#include "platform/engine/mask.h"
#include "platform/engine/template_loader.h"
#include "platform/engine/text.h"

#ifndef VESK_DEFAULT_RESOURCES
#define VESK_DEFAULT_RESOURCES "resources"
#endif

namespace vesk::engine {
namespace {

// The explicit setting wins, then the environment, then the built-in default; a variable that is
// set but empty counts as unset.
std::filesystem::path ChooseAssets(const PlatformSettings& settings) {
  if (!settings.assetsFolder.empty()) return settings.assetsFolder;
  if (const char* env = std::getenv("VESK_RESOURCES"); env != nullptr && *env != '\0') return env;
  return VESK_DEFAULT_RESOURCES;
}

// An explicit folder is used exactly as given, without the device tag. Otherwise the tag keeps
// devices apart: with HOME=/home/u, no XDG_DATA_HOME and the tag "phone-1", the result is
// /home/u/.local/share/vesk/phone-1.
std::filesystem::path ChooseData(const PlatformSettings& settings) {
  if (!settings.dataFolder.empty()) return settings.dataFolder;
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return base / "vesk" / settings.deviceTag;
}

std::uint32_t ChooseSeed(const PlatformSettings& settings) {
  // Tests whether a seed is present, not its value, so a seed of 0 is used as given.
  if (settings.randomSeed) return *settings.randomSeed;
  std::random_device entropy;
  return entropy();
}

}  // namespace

// Members are built in the order the class declares them, whatever the order here. settings_ must
// stay declared first: the parameter has been moved from, and the folders, log, camera, seed and
// permissions read the member.
Platform::Platform(PlatformSettings settings)
    : settings_(std::move(settings)),
      assetsFolder_(ChooseAssets(settings_)),
      dataFolder_(ChooseData(settings_)),
      log_(settings_.deviceTag),
      camera_(settings_.paneWidth, settings_.paneHeight),
      timers_(clock_, mainThread_),
      random_(ChooseSeed(settings_)),
      permissions_(settings_.refusePermissions),
      audio_(std::make_unique<RecordingAudioOutput>()),
      templates_(std::make_unique<TemplateLoader>(*this)),
      dispatcher_(std::make_unique<InputDispatcher>(*this)) {
  std::error_code error;
  std::filesystem::create_directories(dataFolder_, error);
  if (error) {
    log_.Error("Cannot create the data folder " + dataFolder_.string() + ": " + error.message());
  } else {
    // replace drops any group and other bits the folder had, leaving access to its owner alone.
    std::filesystem::permissions(dataFolder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
  }
  // Comes after the folder is created, since the preferences file lives in it.
  preferences_ = std::make_unique<engine::Preferences>(dataFolder_ / "preferences.json", log_);
  credentials_ = MakeCredentialStore(dataFolder_, settings_.forceFileCredentials, log_);
  RegisterBuiltinComponents(registry_);

  canvas_ = CreateRoot("Canvas");
  canvas_->SetSize({kCanvasWidth, kCanvasHeight});
  // The view is 2 * orthographicSize world units high. With a size of 5, one UI unit is 10 / 1920,
  // about 0.0052 world units.
  const float unit = 2 * camera_.orthographicSize / kCanvasHeight;
  canvas_->SetLocalScale({unit, unit, unit});
}

// Left to reverse declaration order, phases_ would outlive roots_. Clearing here also means the
// log, stores and dispatcher still exist while elements are destroyed.
Platform::~Platform() {
  // Services first (they may hold handles into the scene), then the scene.
  extensions_.clear();
  phases_.clear();
  roots_.clear();
  buriedElements_.clear();
  buriedComponents_.clear();
}

void Platform::RunFrame(float dt) {
  // The comparison is false for NaN too, so a NaN dt also counts as 0 and does not spoil the
  // running time.
  clock_.deltaTime = dt > 0 ? dt : 0;
  clock_.time += clock_.deltaTime;
  ++clock_.frameCount;

  dispatcher_->Dispatch(input_, pointer_);
  UpdateComponents();
  DrainMainThread();
  timers_.Run();
  RunPhases();
  PlaceLayouts();
  // Must stay last: the steps above may bury objects that frameComponents_ and frameLayouts_ still
  // point to.
  FreeBuried();
}

void Platform::CollectComponents(Element& element) {
  // An inactive element hides its whole subtree, so its descendants are not visited.
  if (!element.activeSelf()) return;
  for (const auto& component : element.components()) {
    if (component->IsRemoved() || !component->enabled()) continue;
    if (!component->passive_) {
      frameComponents_.push_back(component.get());
      unstarted_ += component->started_ ? 0 : 1;
    }
    // Outside the passive test on purpose of order: a passive component that places children gets
    // no Start or Update but is still laid out.
    if (component->placesChildren()) frameLayouts_.push_back(component.get());
  }
  for (const auto& child : element.children()) CollectComponents(*child);
}

void Platform::CollectFrameComponents() {
  frameComponents_.clear();
  frameLayouts_.clear();
  unstarted_ = 0;
  // Index loop: a root added by a component this frame joins next frame.
  for (std::size_t i = 0; i < roots_.size(); ++i) CollectComponents(*roots_[i]);
  collectedVersion_ = sceneVersion_;
}

void Platform::UpdateComponents() {
  if (collectedVersion_ != sceneVersion_) CollectFrameComponents();
  // Kept as a local so both loops compare with the version the list was built from. A component
  // added during them is not on the list and waits for a later frame's collection.
  const std::uint64_t collected = collectedVersion_;
  // While the scene keeps the shape it was collected in, every component on
  // the list is active and enabled; once a Start or Update changes it, each
  // is asked. Components and elements removed during these calls stay in
  // memory until the end of the frame, so the pointers below remain readable.
  const auto runs = [this, collected](const Component& component) {
    return sceneVersion_ == collected || component.IsActiveAndEnabled();
  };
  // Once every listed component has started, the starts are skipped.
  for (std::size_t i = 0; unstarted_ > 0 && i < frameComponents_.size(); ++i) {
    Component* component = frameComponents_[i];
    if (component->started_ || !runs(*component)) continue;
    // Set before the call, so a Start that throws is not run a second time.
    component->started_ = true;
    --unstarted_;
    component->Start();
  }
  for (std::size_t i = 0; i < frameComponents_.size(); ++i) {
    Component* component = frameComponents_[i];
    // All starts come before the first update. A component disabled at its turn in the start loop
    // and enabled again later in it is still unstarted here, so it is passed over until the next
    // frame.
    if (!component->started_ || !runs(*component)) continue;
    component->Update();
  }
}

void Platform::DrainMainThread() {
  try {
    // Caught around the drain alone, so a failing action does not cost the frame its timers,
    // phases and layouts.
    mainThread_.Drain();
  } catch (const std::exception& failure) {
    // The failing action is gone; the ones behind it run next frame.
    log_.Error(std::string("A main-thread action failed: ") + failure.what());
  }
}

void Platform::RunPhases() {
  // While this is above zero, AddFramePhase and RemoveFramePhase leave the entries of phases_ in
  // place, which keeps the loop's references valid.
  ++phaseDepth_;
  for (auto& phase : phases_) {
    // A phase removed by an earlier one in this same pass is skipped at once, though its entry is
    // erased only after the loop.
    if (!phase.removed) phase.work();
  }
  --phaseDepth_;
  std::erase_if(phases_, [](const Phase& phase) { return phase.removed; });
  // Phases added while the loop ran join now, in their place, from next frame.
  if (!addedPhases_.empty()) {
    for (auto& phase : addedPhases_) InsertPhase(std::move(phase));
    addedPhases_.clear();
  }
}

void Platform::InsertPhase(Phase phase) {
  // After every phase of the same kind or earlier; stable within a kind.
  auto at = std::find_if(phases_.begin(), phases_.end(),
                         [&phase](const Phase& other) { return other.phase > phase.phase; });
  // With Animation, Video, Video in the list, a new Animation goes to index 1 and a new Video to
  // the end. This relies on phases_ being sorted already.
  phases_.insert(at, std::move(phase));
}

void Platform::PlaceLayouts() {
  for (Component* layout : frameLayouts_) {
    // The list dates from this frame's update, and later steps may have disabled or removed a
    // layout, so each is asked again. Parents come before their descendants, as collected.
    if (layout->IsActiveAndEnabled()) layout->PlaceChildren();
  }
}

void Platform::FreeBuried() {
  if (buriedComponents_.empty() && buriedElements_.empty()) return;
  // The frame's lists may point into what is about to be freed; the burial
  // changed the scene, so the next frame collects them again anyway.
  frameComponents_.clear();
  frameLayouts_.clear();
  // sceneVersion_ starts at 1 and only counts up, so 0 cannot match it and forces a new
  // collection.
  collectedVersion_ = 0;
  buriedComponents_.clear();
  buriedElements_.clear();
}

Element* Platform::CreateRoot(std::string name) {
  return CreateElement(std::move(name), nullptr);
}

// The returned pointer does not own the element; the parent's children_ or roots_ does.
Element* Platform::CreateElement(std::string name, Element* parent) {
  std::shared_ptr<Element> element(new Element(*this, std::move(name)));
  Element* raw = element.get();
  if (parent != nullptr) {
    // Under a destroyed parent the child is born destroyed and goes with it.
    element->destroyed_ = parent->IsDestroyed();
    element->parent_ = parent;
    parent->children_.push_back(std::move(element));
  } else {
    roots_.push_back(std::move(element));
  }
  SceneChanged();
  return raw;
}

// Leaves sceneVersion_ alone, because the frame lists are collected from roots_ and cannot reach
// this tree yet. The caller holds the only reference.
std::shared_ptr<Element> Platform::CreateDetached(std::string name) {
  return std::shared_ptr<Element>(new Element(*this, std::move(name)));
}

// root must not be null; it is dereferenced at once.
void Platform::AttachRoot(std::shared_ptr<Element> root) {
  root->parent_ = nullptr;
  roots_.push_back(std::move(root));
  SceneChanged();
}

void Platform::Bury(std::shared_ptr<Element> element) {
  if (!element) return;
  buriedElements_.push_back(std::move(element));
  SceneChanged();
}

void Platform::Bury(std::unique_ptr<Component> component) {
  if (!component) return;
  buriedComponents_.push_back(std::move(component));
  SceneChanged();
}

Element* Platform::FindRoot(std::string_view name) const {
  for (const auto& root : roots_) {
    if (root->name() == name) return root.get();
  }
  return nullptr;
}

Element* Platform::Find(std::string_view path) const {
  const auto slash = path.find('/');
  // Without a slash, slash is npos and substr yields the whole path. If several roots share the
  // name, only the first is searched.
  Element* root = FindRoot(path.substr(0, slash));
  if (root == nullptr || slash == std::string_view::npos) return root;
  return root->Find(path.substr(slash + 1));
}

Element* Platform::GetRoot(std::size_t i) const {
  return i < roots_.size() ? roots_[i].get() : nullptr;
}

InstantiateResult Platform::Instantiate(std::string_view resourcePath, Element* parent,
                                        bool worldPositionStays) {
  return templates_->Instantiate(resourcePath, parent, worldPositionStays);
}

namespace {

// A picture or text that is not a target does not end the search, so an enabled Button beside it
// still makes the element one.
bool IsRaycastTarget(const Element& element) {
  for (const auto& component : element.components()) {
    if (component->IsRemoved() || !component->enabled()) continue;
    if (auto* image = dynamic_cast<const Image*>(component.get())) {
      if (image->raycastTarget) return true;
    } else if (auto* raw = dynamic_cast<const RawImage*>(component.get())) {
      if (raw->raycastTarget) return true;
    } else if (auto* text = dynamic_cast<const Text*>(component.get())) {
      if (text->raycastTarget) return true;
    } else if (dynamic_cast<const Button*>(component.get()) != nullptr) {
      return true;
    }
  }
  return false;
}

// Depth first in drawing order: the last hit found is the topmost. Each
// element's transform is its parent's carried down, and only elements that
// can be hit or clip are tested.
void Raycast(Element& element, const Affine& parentWorld, Vec3 point, Element*& hit) {
  if (!element.activeSelf()) return;
  const Affine world = parentWorld * element.LocalToParent();
  const bool target = IsRaycastTarget(element);
  const Mask* mask = element.GetComponent<Mask>();
  const bool clips = mask != nullptr && mask->enabled();
  if (target || clips) {
    // Testing in the element's own space lets one plain rectangle check serve rotated and scaled
    // elements.
    const Vec3 local = world.Inverse().Point(point);
    const bool inside = element.RectContains({local.x, local.y});
    if (inside && target) hit = &element;
    // Skips the masking element's whole subtree, while hit keeps what was found among elements
    // drawn earlier.
    if (!inside && clips) return;  // clipped away
  }
  for (const auto& child : element.children()) Raycast(*child, world, point, hit);
}

// Unlike Raycast, this ignores masks and gathers every match, so an element with two matching
// colliders adds both.
void Overlap(const Element& element, Vec2 world, std::vector<Collider2D*>& hits) {
  if (!element.activeSelf()) return;
  for (const auto& component : element.components()) {
    auto* collider = dynamic_cast<Collider2D*>(component.get());
    if (collider != nullptr && !collider->IsRemoved() && collider->enabled() &&
        collider->OverlapPoint(world)) {
      hits.push_back(collider);
    }
  }
  for (const auto& child : element.children()) Overlap(*child, world, hits);
}

}  // namespace

Element* Platform::RaycastTopmost(Vec2 screen) const {
  const Vec3 world = camera_.ScreenToWorldPoint({screen.x, screen.y, 0});
  Element* hit = nullptr;
  // The same hit is carried through all roots, so a later root covers an earlier one.
  for (const auto& root : roots_) Raycast(*root, Affine{}, world, hit);
  return hit;
}

std::vector<Collider2D*> Platform::OverlapPoint(Vec2 worldPoint) const {
  std::vector<Collider2D*> hits;
  for (const auto& root : roots_) Overlap(*root, worldPoint, hits);
  return hits;
}

Vec2 Platform::ScreenPositionOf(const Element& element) const {
  const Vec3 screen = camera_.WorldToScreenPoint(element.position());
  return {screen.x, screen.y};
}

InputField* Platform::FocusedField() const {
  return dispatcher_->Focused();
}

Button* Platform::FocusedButton() const {
  return dispatcher_->FocusedButton();
}

void Platform::SetAudioOutput(std::unique_ptr<AudioOutput> output) {
  // audio_ must not become null, since Audio dereferences it unchecked.
  audio_ = output ? std::move(output) : std::make_unique<RecordingAudioOutput>();
}

PhaseToken Platform::AddFramePhase(FramePhase phase, std::function<void()> work) {
  // Counting up before use makes the first token 1, so 0 is not handed out.
  const PhaseToken token = ++lastPhaseToken_;
  Phase entry{token, phase, std::move(work), false};
  // Never move entries under a running loop: one of them may be the caller.
  if (phaseDepth_ > 0) {
    addedPhases_.push_back(std::move(entry));
  } else {
    InsertPhase(std::move(entry));
  }
  return token;
}

void Platform::RemoveFramePhase(PhaseToken token) {
  for (auto& phase : phases_) {
    // Only marked here, because a phase may remove itself and erasing the entry would destroy the
    // function being run.
    if (phase.token == token) phase.removed = true;
  }
  std::erase_if(addedPhases_, [token](const Phase& phase) { return phase.token == token; });
  if (phaseDepth_ == 0) {
    std::erase_if(phases_, [](const Phase& phase) { return phase.removed; });
  }
}

}  // namespace vesk::engine

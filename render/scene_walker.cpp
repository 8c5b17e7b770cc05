/*
 * Walks an element tree and writes quads, clips and raw images to a draw list. An element's world
 * transform and the camera give a local-to-pixel frame; its image, raw image and text go through
 * that frame, then come the children, then the focus ring. Later quads lie on top, so the order of
 * pushes is the order of painting. Clips pass down as indices into the list, with -1 for none.
 * Label and viewport marks are gathered on the way down, so they work for elements reached after
 * the one that names them.
 */
#include "render/scene_walker.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/mask.h"
#include "platform/engine/scroll_view.h"
#include "platform/engine/text.h"
#include "render/quad_builders.h"

namespace vesk::render {
namespace {

// Painted pictures with a stretch border keep their corners this many UI
// units per picture pixel.
constexpr float kSliceUnitsPerPixel = 1.5f;
// The caret of a focused input field, in UI units.
constexpr float kCaretWidth = 4;
// Behind the selected text of a field.
constexpr Rgba kSelectionColour{64, 132, 255, 96};
// The keyboard focus ring: this far outside the button's rectangle, this
// thick (UI units), in a colour that stands out on light and blue buttons.
constexpr float kRingGap = 8;
constexpr float kRingWidth = 6;
constexpr Rgba kRingColour{255, 168, 0, 255};

Rgba ToRgba(engine::Color c) {
  const auto channel = [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  };
  return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

template <class T>
const T* Enabled(const engine::Element& element) {
  const T* component = element.GetComponent<T>();
  return component != nullptr && component->enabled() ? component : nullptr;
}

}  // namespace

// Maps the element's local (x, y) to pane pixels (y down): an affine map, as
// the camera is orthographic.
struct SceneWalker::ScreenFrame {
  Point origin;
  Point ax;  // pixels per local unit along x
  Point ay;  // pixels per local unit along y
  engine::Vec2 size;

  Point At(float x, float y) const {
    return {origin.x + ax.x * x + ay.x * y, origin.y + ax.y * x + ay.y * y};
  }
  // The corners of a local box, in the order a quad wants them.
  std::array<Point, 4> Box(float left, float top, float right, float bottom) const {
    // Local coordinates start at the centre with y up, so the top of a 200 by 80 element is 40 and
    // its bottom -40.
    return {At(left, top), At(right, top), At(right, bottom), At(left, bottom)};
  }
};

// The platform and list pointers are set just for the length of the walk; the helpers use them
// unchecked, so none may run outside a build.
void SceneWalker::Build(const engine::Platform& platform, DrawList& list) {
  const engine::Camera& camera = platform.MainCamera();
  list.Clear(camera.pixelWidth(), camera.pixelHeight());
  platform_ = &platform;
  focusedButton_ = platform.FocusedButton();
  list_ = &list;
  viewports_.clear();
  plainLabels_.clear();
  if (const engine::Element* canvas = platform.Canvas()) {
    const engine::Affine parentWorld =
        canvas->parent() != nullptr ? canvas->parent()->LocalToWorld() : engine::Affine{};
    Walk(*canvas, parentWorld, -1);
  }
  platform_ = nullptr;
  focusedButton_ = nullptr;
  list_ = nullptr;
}

void SceneWalker::Walk(const engine::Element& element, const engine::Affine& parentWorld,
                       int clip) {
  if (!element.activeSelf() || element.IsDestroyed()) return;
  const engine::Affine world = parentWorld * element.LocalToParent();

  const engine::Camera& camera = platform_->MainCamera();
  const float paneHeight = static_cast<float>(camera.pixelHeight());
  const auto screen = [&](engine::Vec3 local) {
    const engine::Vec3 s = camera.WorldToScreenPoint(world.Point(local));
    return Point{s.x, paneHeight - s.y};
  };
  ScreenFrame frame;
  frame.origin = screen({0, 0, 0});
  // In an affine map the images of the origin and of one unit step along x and y fix all the rest.
  const Point x1 = screen({1, 0, 0}), y1 = screen({0, 1, 0});
  frame.ax = {x1.x - frame.origin.x, x1.y - frame.origin.y};
  frame.ay = {y1.x - frame.origin.x, y1.y - frame.origin.y};
  frame.size = element.size();

  const engine::Mask* mask = Enabled<engine::Mask>(element);
  // A mask may hide its own image and still clip its children below.
  if (const auto* image = Enabled<engine::Image>(element);
      image && (!mask || mask->showMaskGraphic)) {
    DrawImage(element, *image, frame, clip);
  }
  if (const auto* raw = Enabled<engine::RawImage>(element)) DrawRaw(*raw, frame, clip);
  if (const auto* text = Enabled<engine::Text>(element)) DrawText(element, *text, frame, clip);

  // A field's label shows what was typed as it is, tags and all.
  if (const auto* field = Enabled<engine::InputField>(element)) {
    if (const engine::Element* label = field->textComponent.Get()) plainLabels_.push_back(label);
  }
  if (const auto* scroll = Enabled<engine::ScrollView>(element)) {
    if (const engine::Element* content = scroll->content.Get(); content && content->parent()) {
      viewports_.push_back(content->parent());
    }
  }
  // Looked up after the push above, so a scroll view that is itself its content's parent clips
  // too.
  const bool isViewport =
      std::find(viewports_.begin(), viewports_.end(), &element) != viewports_.end();
  const int outerClip = clip;
  // What the element drew itself keeps the clip it came with; the children get the narrower one.
  if (mask != nullptr || isViewport) clip = PushClip(frame, clip);

  for (const auto& child : element.children()) Walk(*child, world, clip);
  // Drawn after the children to lie over them, and with the outer clip, as the ring is outside the
  // rectangle and the element's own clip would cut it off.
  if (focusedButton_ != nullptr && &focusedButton_->element() == &element) {
    DrawFocusRing(frame, outerClip);
  }
}

void SceneWalker::AddSolid(const std::array<Point, 4>& corners, Rgba colour, int clip) {
  list_->quads.push_back({corners, 0, 0, 1, 1, colour, TextureKind::Solid, 0, clip});
}

// The side bars stop at the inner edge of the top and bottom bars, so no corner is painted twice.
// For a 200 by 80 button the ring's outer half sizes are 114 and 54, its inner ones 108 and 48.
void SceneWalker::DrawFocusRing(const ScreenFrame& frame, int clip) {
  const float outX = frame.size.x / 2 + kRingGap + kRingWidth;
  const float outY = frame.size.y / 2 + kRingGap + kRingWidth;
  const float inX = outX - kRingWidth, inY = outY - kRingWidth;
  AddSolid(frame.Box(-outX, outY, outX, inY), kRingColour, clip);    // top
  AddSolid(frame.Box(-outX, -inY, outX, -outY), kRingColour, clip);  // bottom
  AddSolid(frame.Box(-outX, inY, -inX, -inY), kRingColour, clip);    // left
  AddSolid(frame.Box(inX, inY, outX, -inY), kRingColour, clip);      // right
}

// Clips are upright boxes, so a turned element clips to the box around its four corners. The
// result is cut with the clip it sits in, so nested clips can only shrink, and one index is enough
// for a quad.
int SceneWalker::PushClip(const ScreenFrame& frame, int clip) {
  const float hw = frame.size.x / 2, hh = frame.size.y / 2;
  float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
  for (const Point& p : frame.Box(-hw, hh, hw, -hh)) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  const int x0 = static_cast<int>(std::lround(left)), y0 = static_cast<int>(std::lround(top));
  // The width comes from the rounded edges: 10.4 to 20.6 becomes 10 to 21, so 11.
  PixelRect rect{x0, y0, static_cast<int>(std::lround(right)) - x0,
                 static_cast<int>(std::lround(bottom)) - y0};
  if (clip >= 0) rect = Intersect(rect, list_->clips[clip]);
  list_->clips.push_back(rect);
  return static_cast<int>(list_->clips.size()) - 1;
}

void SceneWalker::DrawImage(const engine::Element& element, const engine::Image& image,
                            const ScreenFrame& frame, int clip) {
  const bool asButton = element.GetComponent<engine::Button>() != nullptr;
  const PictureId id = pictures_.Find(image.sprite, asButton);
  const Picture& picture = pictures_.Get(id);
  const float hw = frame.size.x / 2, hh = frame.size.y / 2;
  // The builder's coordinates start at the top left with y down; the lambda turns them into
  // centred ones with y up, so (0, 0) becomes (-hw, hh).
  AddPictureQuads(*list_, id, picture, frame.size.x, frame.size.y,
                  picture.slice * kSliceUnitsPerPixel, ToRgba(image.color), clip,
                  [&](float x, float y) { return frame.At(x - hw, hh - y); });
}

void SceneWalker::DrawRaw(const engine::RawImage& image, const ScreenFrame& frame, int clip) {
  if (!image.HasTexture()) return;
  // The list takes a pointer to the component's pixels and its address as key, so the component
  // must stay in place until the list is drawn. The revision tells the backend when to upload
  // again.
  list_->rawImages.push_back({image.pixels().data(), image.textureWidth(), image.textureHeight(),
                              reinterpret_cast<std::uintptr_t>(&image), image.revision()});
  const float hw = frame.size.x / 2, hh = frame.size.y / 2;
  list_->quads.push_back({frame.Box(-hw, hh, hw, -hh), 0, 0, 1, 1, ToRgba(image.color),
                          TextureKind::Raw, static_cast<std::uint32_t>(list_->rawImages.size() - 1),
                          clip});
}

void SceneWalker::DrawText(const engine::Element& element, const engine::Text& text,
                           const ScreenFrame& frame, int clip) {
  // Glyphs are laid out upright at the pixel size the element's height has
  // on screen, then carried through the element's frame.
  const float pixelsPerUnit = std::hypot(frame.ay.x, frame.ay.y);
  const float pixels = text.fontSize * pixelsPerUnit;
  // The negated test also turns away NaN, and passing it means pixelsPerUnit isn't zero for the
  // division below.
  if (!(pixels >= 2) || !std::isfinite(pixels)) return;  // too small to read, or broken
  const int pixelSize = static_cast<int>(std::lround(std::min(pixels, 400.0f)));

  // The label of the focused input field shows a caret.
  const engine::InputField* field = platform_->FocusedField();
  const bool editing = field != nullptr && field->textComponent.Get() == &element;

  TextStyle style;
  style.pixelSize = pixelSize;
  style.colour = ToRgba(text.color);
  style.alignment = text.alignment;
  style.richText =
      std::find(plainLabels_.begin(), plainLabels_.end(), &element) == plainLabels_.end();
  const float hw = frame.size.x / 2, hh = frame.size.y / 2;
  placed_.clear();
  CaretPlace caret;
  LayoutText(glyphs_, text.text, style, frame.size.x * pixelsPerUnit, frame.size.y * pixelsPerUnit,
             placed_, editing ? field->caret() : 0, editing ? &caret : nullptr);
  const float unitsPerPixel = 1 / pixelsPerUnit;
  const auto at = [&](float x, float y) { return frame.At(x - hw, hh - y); };
  if (editing && field->HasSelection()) {
    // The selection's other end, laid out once more; a field is one line.
    CaretPlace anchor;
    anchorPlaced_.clear();
    LayoutText(glyphs_, text.text, style, frame.size.x * pixelsPerUnit,
               frame.size.y * pixelsPerUnit, anchorPlaced_, field->selectionAnchor(), &anchor);
    const float x0 = std::min(anchor.x, caret.x) * unitsPerPixel;
    const float x1 = std::max(anchor.x, caret.x) * unitsPerPixel;
    const float y0 = caret.top * unitsPerPixel, y1 = y0 + caret.height * unitsPerPixel;
    AddSolid({at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1)}, kSelectionColour, clip);
  }
  // Goes between the two solids: the selection lies behind the glyphs and the caret in front.
  AddGlyphQuads(*list_, glyphs_, placed_, unitsPerPixel, clip, at);
  // The caret blinks, shown for the first 0.6 of each whole unit of time: at 12.3 yes, at 12.7 no.
  if (editing && std::fmod(platform_->Time().time, 1.0) < 0.6) {
    const float x0 = caret.x * unitsPerPixel, y0 = caret.top * unitsPerPixel;
    const float x1 = x0 + kCaretWidth, y1 = y0 + caret.height * unitsPerPixel;
    AddSolid({at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1)}, style.colour, clip);
  }
}

}  // namespace vesk::render

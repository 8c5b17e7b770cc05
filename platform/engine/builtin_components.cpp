/*
 * Builds the engine's widgets from template fields and registers one maker function per widget
 * name. A maker creates its component, copies typed fields from ComponentProps into it and returns
 * it for the registry to hand on. Bad values do not stop a maker: they are recorded as errors in
 * the props, and the fallback is used. References to other elements are noted here and filled in
 * later, once the tree exists.
 */
#include "platform/engine/builtin_components.h"

#include "platform/engine/button.h"
#include "platform/engine/collider_2d.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/horizontal_layout.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/mask.h"
#include "platform/engine/scroll_view.h"
#include "platform/engine/text.h"
#include "platform/engine/toggle.h"

namespace vesk::engine {
namespace {

std::unique_ptr<Component> MakeImage(ComponentProps& props) {
  auto image = std::make_unique<Image>();
  image->sprite = props.String("sprite", "");
  // The component's current value is passed as the fallback, so a missing field keeps the default
  // declared in the widget's class.
  image->color = props.Colour("color", image->color);
  image->raycastTarget = props.Bool("raycastTarget", image->raycastTarget);
  // Without the field the image's own nativeSize stays untouched. Has alone does not count as
  // reading the field; the Vector2 call does that.
  if (props.Has("nativeSize")) image->nativeSize = props.Vector2("nativeSize", {});
  return image;
}

std::unique_ptr<Component> MakeRawImage(ComponentProps& props) {
  auto image = std::make_unique<RawImage>();
  image->color = props.Colour("color", image->color);
  image->raycastTarget = props.Bool("raycastTarget", image->raycastTarget);
  return image;
}

std::unique_ptr<Component> MakeText(ComponentProps& props) {
  auto text = std::make_unique<Text>();
  text->text = props.String("text", "");
  text->fontSize = props.Float("fontSize", text->fontSize);
  text->color = props.Colour("color", text->color);
  text->raycastTarget = props.Bool("raycastTarget", text->raycastTarget);
  // A value of the wrong type, such as 5, records its error in String and comes back as "center",
  // so the chain below adds no second error. A text such as "middle" passes String and is caught
  // by the last branch.
  const std::string alignment = props.String("alignment", "center");
  if (alignment == "left") {
    text->alignment = TextAlignment::Left;
  } else if (alignment == "right") {
    text->alignment = TextAlignment::Right;
  } else if (alignment == "center") {
    text->alignment = TextAlignment::Center;
  } else {
    // The text is still returned with its default alignment; the recorded error is what marks the
    // template as bad.
    props.Fail("field 'alignment' must be \"left\", \"center\" or \"right\"");
  }
  return text;
}

std::unique_ptr<Component> MakeButton(ComponentProps& props) {
  auto button = std::make_unique<Button>();
  button->interactable = props.Bool("interactable", true);
  button->isCancel = props.Bool("cancel", false);
  return button;
}

std::unique_ptr<Component> MakeToggle(ComponentProps& props) {
  auto toggle = std::make_unique<Toggle>();
  toggle->interactable = props.Bool("interactable", true);
  toggle->SetIsOnWithoutNotify(props.Bool("isOn", false));
  // This stores the address of a member of the heap object, which stays valid when the unique_ptr
  // is returned and moved. The component must outlive the resolving of references.
  props.Reference("graphic", &toggle->graphic);
  return toggle;
}

std::unique_ptr<Component> MakeInputField(ComponentProps& props) {
  auto field = std::make_unique<InputField>();
  field->SetTextWithoutNotify(props.String("text", ""));
  field->interactable = props.Bool("interactable", true);
  field->isPassword = props.Bool("password", false);
  field->characterLimit = props.Int("characterLimit", 0);
  const std::string content = props.String("contentType", "standard");
  // "standard" needs no branch because it leaves contentType at the class default; a text other
  // than these two is an error.
  if (content == "digits") {
    field->contentType = ContentType::DigitsOnly;
  } else if (content != "standard") {
    props.Fail("field 'contentType' must be \"standard\" or \"digits\"");
  }
  // Both references are optional: without the field, nothing is queued and the member keeps its
  // initial state.
  props.Reference("textComponent", &field->textComponent);
  props.Reference("placeholder", &field->placeholder);
  return field;
}

std::unique_ptr<Component> MakeScrollView(ComponentProps& props) {
  auto view = std::make_unique<ScrollView>();
  view->horizontal = props.Bool("horizontal", true);
  view->vertical = props.Bool("vertical", true);
  props.Reference("content", &view->content);
  return view;
}

std::unique_ptr<Component> MakeMask(ComponentProps& props) {
  auto mask = std::make_unique<Mask>();
  mask->showMaskGraphic = props.Bool("showMaskGraphic", true);
  return mask;
}

std::unique_ptr<Component> MakeHorizontalLayout(ComponentProps& props) {
  auto layout = std::make_unique<HorizontalLayout>();
  // Spacing and padding that a template leaves out count as 0, so an empty set of fields gives a
  // layout without gaps.
  layout->spacing = props.Float("spacing", 0);
  layout->paddingLeft = props.Float("paddingLeft", 0);
  layout->paddingRight = props.Float("paddingRight", 0);
  layout->paddingTop = props.Float("paddingTop", 0);
  layout->paddingBottom = props.Float("paddingBottom", 0);
  layout->fitWidth = props.Bool("fitWidth", false);
  return layout;
}

std::unique_ptr<Component> MakeCollider2D(ComponentProps& props) {
  auto collider = std::make_unique<Collider2D>();
  collider->sortingOrder = props.Int("sortingOrder", 0);
  return collider;
}

}  // namespace

void RegisterBuiltinComponents(ComponentRegistry& registry) {
  using Factory = ComponentRegistry::Factory;
  // Factory selects the overload that tracks which fields were read, so a misspelt field can be
  // reported. The JSON overload marks them all as read. A new widget needs its maker above and a
  // line here; reusing a name would replace the earlier maker.
  registry.Register("Image", Factory(MakeImage));
  registry.Register("RawImage", Factory(MakeRawImage));
  registry.Register("Text", Factory(MakeText));
  registry.Register("Button", Factory(MakeButton));
  registry.Register("Toggle", Factory(MakeToggle));
  registry.Register("InputField", Factory(MakeInputField));
  registry.Register("ScrollView", Factory(MakeScrollView));
  registry.Register("Mask", Factory(MakeMask));
  registry.Register("HorizontalLayout", Factory(MakeHorizontalLayout));
  registry.Register("Collider2D", Factory(MakeCollider2D));
}

}  // namespace vesk::engine

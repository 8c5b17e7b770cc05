/*
 * Builds a screen from its template and checks that the template has what the screen needs. A view
 * calls BuildScreen, looks up its parts, then passes the root to AcceptParts, using the parts only
 * if that returns true. Failed lookups return null and add to missing_ without stopping, so one
 * log line can name them all.
 */
#include "screens/screen_parts.h"

#include "platform/engine/button.h"
#include "platform/engine/input_field.h"
#include "platform/engine/platform.h"
#include "platform/engine/text.h"

namespace vesk {

engine::Element* ScreenParts::Element(std::string_view path) {
  engine::Element* found = root_.Find(path);
  if (found == nullptr) missing_.emplace_back(path);
  return found;
}

template <class T>
T* ScreenParts::ComponentOf(std::string_view path, const char* kind) {
  engine::Element* element = Element(path);
  // Element has already noted the path, so a missing part is listed once. A part that exists
  // without its component is listed with the kind, as in "Page/Ok (Button)".
  if (element == nullptr) return nullptr;
  T* component = element->GetComponent<T>();
  if (component == nullptr) missing_.push_back(std::string(path) + " (" + kind + ")");
  return component;
}

engine::Button* ScreenParts::Button(std::string_view path) {
  return ComponentOf<engine::Button>(path, "Button");
}

engine::InputField* ScreenParts::Field(std::string_view path) {
  return ComponentOf<engine::InputField>(path, "InputField");
}

engine::Text* ScreenParts::Text(std::string_view path) {
  return ComponentOf<engine::Text>(path, "Text");
}

std::string ScreenParts::MissingList() const {
  std::string list;
  for (const std::string& part : missing_) {
    if (!list.empty()) list += ", ";
    list += part;
  }
  return list;
}

engine::Element* BuildScreen(engine::Platform& platform, std::string_view resourcePath,
                             engine::Element* parent) {
  if (parent == nullptr) {
    platform.Log().Error("Cannot show " + std::string(resourcePath) + ": there is no Canvas.");
    return nullptr;
  }
  engine::InstantiateResult built = platform.Instantiate(resourcePath, parent, false);
  if (!built) platform.Log().Error("Cannot show " + std::string(resourcePath) + ": " + built.error);
  return built.element;
}

bool AcceptParts(engine::Platform& platform, std::string_view screen, engine::Element& root,
                 const ScreenParts& parts) {
  if (parts.Complete()) return true;
  platform.Log().Error(std::string(screen) + ": the template lacks " + parts.MissingList());
  // The root is gone after a refusal, so the caller must drop its pointer and those to the parts.
  root.Destroy();
  return false;
}

}  // namespace vesk

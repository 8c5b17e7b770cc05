/*
 * Resolves a template's parts by path and gathers the failures, so a screen can make all its
 * lookups before it is judged once. Element and Get both report through Note into one list;
 * AcceptParts reads that list and destroys the instance when it is not empty.
 */
#include "app/element_lookup.h"

#include "platform/engine/button.h"
#include "platform/engine/input_field.h"
#include "platform/engine/platform.h"
#include "platform/engine/text.h"

namespace vesk {

void ElementLookup::Note(engine::Element* under, std::string_view path, std::string_view kind) {
  std::string text;
  // Prefixes the parent's name unless the parent is the root: "TitleText" looked up below
  // "MessageStep" is noted as "MessageStep/TitleText", with " (Text)" added when the element
  // exists but has no Text component.
  if (under != nullptr && under != &root_) text = under->name() + "/";
  text += path;
  if (!kind.empty()) text += " (" + std::string(kind) + ")";
  missing_.push_back(std::move(text));
}

engine::Element* ElementLookup::Element(engine::Element* under, std::string_view path) {
  // No note here, so a missing parent is listed once rather than again for each of its children.
  if (under == nullptr) return nullptr;
  engine::Element* found = under->Find(path);
  if (found == nullptr) Note(under, path, "");
  return found;
}

engine::Button* ElementLookup::Button(std::string_view path) {
  return Get<engine::Button>(&root_, path, "Button");
}

engine::InputField* ElementLookup::Field(std::string_view path) {
  return Get<engine::InputField>(&root_, path, "InputField");
}

engine::Text* ElementLookup::Text(std::string_view path) {
  return Get<engine::Text>(&root_, path, "Text");
}

std::string ElementLookup::MissingList() const {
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
                 const ElementLookup& parts) {
  if (parts.Complete()) return true;
  platform.Log().Error(std::string(screen) + ": the template lacks " + parts.MissingList());
  // After a false return the caller must not use pointers it looked up, since they belong to the
  // destroyed instance.
  root.Destroy();
  return false;
}

}  // namespace vesk

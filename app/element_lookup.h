#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/element.h"

namespace vesk {

namespace engine {
class Button;
class InputField;
class Platform;
class Text;
}  // namespace engine

// Finds the parts of a freshly built screen template by name path, below its
// root or below a part found before, noting every part that is missing or
// lacks its component, so that a broken template is refused as a whole with
// one clear log line (AcceptParts). Every screen looks its elements up this
// way, once per template instance.
class ElementLookup {
 public:
  explicit ElementLookup(engine::Element& root) : root_(root) {}

  engine::Element* Element(std::string_view path) { return Element(&root_, path); }
  // Below `under`; a missing `under` (noted already) finds nothing.
  engine::Element* Element(engine::Element* under, std::string_view path);

  // The component T on the element at path; kind names it in the notes.
  template <class T>
  T* Get(engine::Element* under, std::string_view path, std::string_view kind) {
    engine::Element* found = Element(under, path);
    T* component = found != nullptr ? found->GetComponent<T>() : nullptr;
    if (found != nullptr && component == nullptr) Note(under, path, kind);
    return component;
  }
  engine::Button* Button(std::string_view path);
  engine::InputField* Field(std::string_view path);
  engine::Text* Text(std::string_view path);

  // Notes what is wrong unless ok.
  void Require(bool ok, std::string what) {
    if (!ok) missing_.push_back(std::move(what));
  }

  bool Complete() const { return missing_.empty(); }
  // "MainPage/OptionsButton (Button), LoadingStep/Wheel"
  std::string MissingList() const;

 private:
  void Note(engine::Element* under, std::string_view path, std::string_view kind);

  engine::Element& root_;
  std::vector<std::string> missing_;
};

// Builds resourcePath under parent keeping the template's own local layout;
// null (with the reason in the log) when it cannot be built.
engine::Element* BuildScreen(engine::Platform& platform, std::string_view resourcePath,
                             engine::Element* parent);

// Gives up a screen whose template lacks parts: logs them and destroys the
// instance. Returns whether the parts were complete.
bool AcceptParts(engine::Platform& platform, std::string_view screen, engine::Element& root,
                 const ElementLookup& parts);

}  // namespace vesk

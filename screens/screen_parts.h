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

// Finds the parts of a freshly built screen template by name path below its
// root, noting every part that is missing or lacks its component, so that a
// broken template is refused as a whole with one clear log line.
class ScreenParts {
 public:
  explicit ScreenParts(engine::Element& root) : root_(root) {}

  engine::Element* Element(std::string_view path);
  engine::Button* Button(std::string_view path);
  engine::InputField* Field(std::string_view path);
  engine::Text* Text(std::string_view path);

  bool Complete() const { return missing_.empty(); }
  // "LoginStep/EmailField (InputField), Wheel"
  std::string MissingList() const;

 private:
  template <class T>
  T* ComponentOf(std::string_view path, const char* kind);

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
                 const ScreenParts& parts);

}  // namespace vesk

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/element.h"

namespace vesk {

// Looks a screen's elements up by name path and notes every path it could not
// find, so that a screen can refuse a template that lacks some of them.
class ElementLookup {
 public:
  engine::Element* Find(engine::Element* under, std::string_view path) {
    engine::Element* found = under != nullptr ? under->Find(path) : nullptr;
    if (found == nullptr) missing_.push_back(Describe(under, path, ""));
    return found;
  }

  // The component T on the element at path.
  template <class T>
  T* Get(engine::Element* under, std::string_view path, std::string_view kind) {
    engine::Element* found = under != nullptr ? under->Find(path) : nullptr;
    T* component = found != nullptr ? found->GetComponent<T>() : nullptr;
    if (component == nullptr) missing_.push_back(Describe(under, path, kind));
    return component;
  }

  // Notes what is wrong unless ok.
  void Require(bool ok, std::string what) {
    if (!ok) missing_.push_back(std::move(what));
  }

  bool Complete() const { return missing_.empty(); }
  // "MainPage/OptionsButton (Button), ..."
  std::string Missing() const {
    std::string text;
    for (const auto& entry : missing_) text += (text.empty() ? "" : ", ") + entry;
    return text;
  }

 private:
  static std::string Describe(engine::Element* under, std::string_view path,
                              std::string_view kind) {
    std::string text = under != nullptr ? under->name() + "/" : std::string("?/");
    text += path;
    if (!kind.empty()) text += " (" + std::string(kind) + ")";
    return text;
  }

  std::vector<std::string> missing_;
};

}  // namespace vesk

#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/element.h"

namespace vesk::engine {

class Platform;
struct InstantiateResult;

// Builds element trees from the JSON templates of the assets folder (format:
// docs/TEMPLATES.md). A parsed file is kept for later instances.
class TemplateLoader {
 public:
  explicit TemplateLoader(Platform& platform) : platform_(platform) {}

  InstantiateResult Instantiate(std::string_view resourcePath, Element* parent,
                                bool worldPositionStays);

 private:
  struct Build;
  std::shared_ptr<const nlohmann::json> Load(const std::string& resourcePath, std::string& error);

  Platform& platform_;
  std::map<std::string, std::shared_ptr<const nlohmann::json>, std::less<>> cache_;
};

}  // namespace vesk::engine

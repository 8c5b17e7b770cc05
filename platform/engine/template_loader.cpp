/*
 * Turns a JSON template into an element tree, all or nothing. Instantiate checks the path, gets
 * the parsed file from Load, builds the tree under a detached root through Build and attaches it
 * only when no error was found. Build walks elements, components and children recursively and
 * collects problems instead of stopping at the first, so one message can report several.
 * References between elements are noted during the walk and filled in by Resolve once the whole
 * tree exists.
 */
#include "platform/engine/template_loader.h"

#include "platform/engine/atomic_file.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/platform.h"

namespace vesk::engine {
namespace {

bool IsSafeResourcePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos) {
    return false;
  }
  // No part may climb out of the assets folder.
  std::size_t start = 0;
  // The <= lets a trailing slash yield one last empty part, which is refused: for "a/" start
  // reaches 2, the size of the path.
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  return true;
}

// Checked before values are read with get<float>, which throws on a value of another type.
bool IsNumbers(const nlohmann::json& j, std::size_t count) {
  if (!j.is_array() || j.size() != count) return false;
  for (const auto& item : j) {
    if (!item.is_number()) return false;
  }
  return true;
}

}  // namespace

// One instantiation: the tree so far and everything wrong with it.
struct TemplateLoader::Build {
  Platform& platform;
  std::vector<std::string> errors;
  struct Reference {
    std::string where;
    ComponentProps::PendingReference reference;
  };
  std::vector<Reference> references;
  // Props objects live until references are resolved (they own the paths).
  std::vector<std::unique_ptr<ComponentProps>> props;

  void Fail(const std::string& where, const std::string& message) {
    errors.push_back("element '" + where + "': " + message);
  }

  // Bad fields are reported and skipped, and the walk goes on. where is the path of names from the
  // root, used in messages.
  void Element(const nlohmann::json& json, engine::Element& element, const std::string& where) {
    if (!json.is_object()) {
      Fail(where, "must be an object");
      return;
    }
    // nlohmann::json iterates object keys in sorted order, so the order in the file does not
    // matter and children are built before components.
    for (const auto& [key, value] : json.items()) {
      if (key == "name") {
        // The name itself was already used to create the element; only its type is checked here.
        if (!value.is_string()) Fail(where, "field 'name' must be a text");
      } else if (key == "active") {
        if (value.is_boolean()) {
          element.SetActive(value.get<bool>());
        } else {
          Fail(where, "field 'active' must be true or false");
        }
      } else if (key == "position" || key == "rotation" || key == "scale") {
        if (!IsNumbers(value, 3)) {
          Fail(where, "field '" + key + "' must be [x, y, z]");
          continue;
        }
        const Vec3 v{value[0].get<float>(), value[1].get<float>(), value[2].get<float>()};
        if (key == "position") element.SetLocalPosition(v);
        if (key == "rotation") element.SetLocalEulerAngles(v);
        if (key == "scale") element.SetLocalScale(v);
      } else if (key == "size") {
        if (IsNumbers(value, 2)) {
          element.SetSize({value[0].get<float>(), value[1].get<float>()});
        } else {
          Fail(where, "field 'size' must be [width, height]");
        }
      } else if (key == "components") {
        Components(value, element, where);
      } else if (key == "children") {
        Children(value, element, where);
      } else {
        Fail(where, "unknown field '" + key + "'");
      }
    }
  }

  void Components(const nlohmann::json& list, engine::Element& element, const std::string& where) {
    if (!list.is_array()) {
      Fail(where, "field 'components' must be a list");
      return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      const nlohmann::json& json = list[i];
      const std::string label = "component " + std::to_string(i);
      // contains comes first because operator[] on a const json must not be asked for a missing
      // key.
      if (!json.is_object() || !json.contains("type") || !json["type"].is_string()) {
        Fail(where, label + " must be an object with a text field 'type'");
        continue;
      }
      const std::string type = json["type"].get<std::string>();
      if (!platform.Components().Has(type)) {
        Fail(where, "unknown component type '" + type + "'");
        continue;
      }
      // Held by pointer so that the object stays in place while props grows.
      auto& fields = props.emplace_back(std::make_unique<ComponentProps>(json));
      auto component = platform.Components().Create(type, *fields);
      for (const auto& message : fields->errors()) Fail(where, type + ": " + message);
      if (component != nullptr) {
        for (const auto& key : fields->UnreadKeys()) {
          Fail(where, type + ": unknown field '" + key + "'");
        }
      }
      if (json.contains("enabled") && !json["enabled"].is_boolean()) {
        Fail(where, type + ": field 'enabled' must be true or false");
      }
      // A component with errors is left out, but the loop goes on to find errors in the ones after
      // it.
      if (component == nullptr || !fields->errors().empty()) continue;
      if (json.contains("enabled") && json["enabled"].is_boolean()) {
        component->SetEnabled(json["enabled"].get<bool>());
      }
      // The noted targets are written in Resolve, so they must stay valid after the component
      // moves into the element.
      for (const auto& reference : fields->references()) references.push_back({where, reference});
      element.AddComponent(std::move(component));
    }
  }

  void Children(const nlohmann::json& list, engine::Element& element, const std::string& where) {
    if (!list.is_array()) {
      Fail(where, "field 'children' must be a list");
      return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      const nlohmann::json& json = list[i];
      if (!json.is_object() || !json.contains("name") || !json["name"].is_string()) {
        Fail(where, "child " + std::to_string(i) + " must be an object with a text field 'name'");
        continue;
      }
      const std::string name = json["name"].get<std::string>();
      // '/' joins names into paths, so a name that holds one would make a path ambiguous.
      if (name.empty() || name.find('/') != std::string::npos) {
        Fail(where, "child " + std::to_string(i) + " has a name that is empty or holds '/'");
        continue;
      }
      engine::Element* child = element.CreateChild(name);
      Element(json, *child, where + "/" + name);
    }
  }

  // Runs after the walk because a reference may name an element that comes later in the file. An
  // empty path names the root of the template.
  void Resolve(engine::Element& root) {
    for (const auto& [where, reference] : references) {
      engine::Element* target = reference.path.empty() ? &root : root.Find(reference.path);
      if (target == nullptr) {
        Fail(where, "field '" + reference.key + "' names no element: '" + reference.path + "'");
      } else {
        *reference.target = ElementRef(target);
      }
    }
  }
};

// Only a file that parses enters the cache, so a failed load is tried again next time; a cached
// one is not read again when the file changes.
std::shared_ptr<const nlohmann::json> TemplateLoader::Load(const std::string& resourcePath,
                                                           std::string& error) {
  if (auto it = cache_.find(resourcePath); it != cache_.end()) return it->second;
  const auto file = platform_.AssetsFolder() / (resourcePath + ".json");
  const auto content = ReadWholeFile(file);
  if (!content) {
    error = "Template " + file.string() + ": cannot be read";
    return nullptr;
  }
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(*content);
  } catch (const nlohmann::json::parse_error& failure) {
    error = "Template " + file.string() + ": bad JSON: " + failure.what();
    return nullptr;
  }
  auto shared = std::make_shared<const nlohmann::json>(std::move(json));
  cache_.emplace(resourcePath, shared);
  return shared;
}

InstantiateResult TemplateLoader::Instantiate(std::string_view resourcePath, Element* parent,
                                              bool worldPositionStays) {
  const std::string path(resourcePath);
  auto fail = [&](std::string error) {
    platform_.Log().Error(error);
    return InstantiateResult{nullptr, std::move(error)};
  };
  if (!IsSafeResourcePath(path)) return fail("Template '" + path + "': not a resource path");
  if (parent != nullptr && parent->IsDestroyed()) {
    return fail("Template '" + path + "': the parent element is destroyed");
  }
  std::string error;
  const auto json = Load(path, error);
  if (!json) return fail(error);

  // Without a slash rfind gives npos and npos + 1 wraps to 0, so the whole path is the name;
  // "ui/Shop" gives "Shop". A text name in the file takes precedence.
  std::string rootName = path.substr(path.rfind('/') + 1);
  if (json->is_object() && json->contains("name") && (*json)["name"].is_string()) {
    rootName = (*json)["name"].get<std::string>();
  }
  // Built detached and attached at the end, so a failure returns before AttachRoot or SetParent is
  // called.
  auto root = platform_.CreateDetached(rootName);
  Build build{platform_, {}, {}, {}};
  build.Element(*json, *root, rootName);
  // Skipped after errors, since a reference to an element that was left out would only add a
  // misleading message.
  if (build.errors.empty()) build.Resolve(*root);
  if (!build.errors.empty()) {
    std::string message =
        "Template " + (platform_.AssetsFolder() / (path + ".json")).string() + ":";
    for (const auto& line : build.errors) message += " " + line + ";";
    // Removes the semicolon after the last error.
    message.pop_back();
    return fail(message);
  }
  Element* raw = root.get();
  if (parent != nullptr) {
    raw->SetParent(parent, worldPositionStays);
  } else {
    platform_.AttachRoot(std::move(root));
  }
  return {raw, {}};
}

}  // namespace vesk::engine

/*
 * Reads a template component's JSON fields with type checks and creates components by type name.
 * The typed getters go through Field, which notes the key as read, checks the value and records an
 * error on a mismatch. ComponentRegistry looks up a factory and runs it on the props; afterwards
 * the errors, the queued references and the unread keys are there for the caller to inspect.
 */
#include "platform/engine/component_registry.h"

namespace vesk::engine {
namespace {

bool IsBool(const nlohmann::json& j) {
  return j.is_boolean();
}
bool IsInt(const nlohmann::json& j) {
  // Goes by how the number is written in the JSON: 3 passes, 3.0 does not.
  return j.is_number_integer();
}
bool IsNumber(const nlohmann::json& j) {
  return j.is_number();
}
bool IsString(const nlohmann::json& j) {
  return j.is_string();
}
// True for an array of min to max items, both included, that are all numbers; a colour may thus
// have 3 or 4.
bool IsNumbers(const nlohmann::json& j, std::size_t min, std::size_t max) {
  if (!j.is_array() || j.size() < min || j.size() > max) return false;
  for (const auto& item : j) {
    if (!item.is_number()) return false;
  }
  return true;
}
bool IsVector2(const nlohmann::json& j) {
  return IsNumbers(j, 2, 2);
}
bool IsVector3(const nlohmann::json& j) {
  return IsNumbers(j, 3, 3);
}
bool IsColour(const nlohmann::json& j) {
  return IsNumbers(j, 3, 4);
}
bool IsStrings(const nlohmann::json& j) {
  if (!j.is_array()) return false;
  for (const auto& item : j) {
    if (!item.is_string()) return false;
  }
  return true;
}

}  // namespace

bool ComponentProps::Has(const std::string& key) const {
  return json_.is_object() && json_.contains(key);
}

const nlohmann::json* ComponentProps::Field(const std::string& key,
                                            bool (*check)(const nlohmann::json&),
                                            const char* wanted) {
  // Noted before the presence and type checks, so a field of the wrong type gives one error and is
  // not listed as unread as well.
  read_.insert(key);
  if (!Has(key)) return nullptr;
  const nlohmann::json& value = json_.at(key);
  if (!check(value)) {
    errors_.push_back("field '" + key + "' must be " + wanted);
    return nullptr;
  }
  // Points into the JSON that the props refer to and do not own, so that JSON must outlive them.
  return &value;
}

bool ComponentProps::Bool(const std::string& key, bool fallback) {
  const auto* value = Field(key, IsBool, "true or false");
  return value != nullptr ? value->get<bool>() : fallback;
}

int ComponentProps::Int(const std::string& key, int fallback) {
  const auto* value = Field(key, IsInt, "an integer");
  return value != nullptr ? value->get<int>() : fallback;
}

float ComponentProps::Float(const std::string& key, float fallback) {
  const auto* value = Field(key, IsNumber, "a number");
  return value != nullptr ? value->get<float>() : fallback;
}

std::string ComponentProps::String(const std::string& key, const std::string& fallback) {
  const auto* value = Field(key, IsString, "a text");
  return value != nullptr ? value->get<std::string>() : fallback;
}

Vec2 ComponentProps::Vector2(const std::string& key, Vec2 fallback) {
  const auto* value = Field(key, IsVector2, "[x, y]");
  if (value == nullptr) return fallback;
  return {(*value)[0].get<float>(), (*value)[1].get<float>()};
}

Vec3 ComponentProps::Vector3(const std::string& key, Vec3 fallback) {
  const auto* value = Field(key, IsVector3, "[x, y, z]");
  if (value == nullptr) return fallback;
  return {(*value)[0].get<float>(), (*value)[1].get<float>(), (*value)[2].get<float>()};
}

Color ComponentProps::Colour(const std::string& key, Color fallback) {
  const auto* value = Field(key, IsColour, "[r, g, b] or [r, g, b, a]");
  if (value == nullptr) return fallback;
  // Three numbers mean an opaque colour: [1, 0, 0] gives alpha 1.
  return {(*value)[0].get<float>(), (*value)[1].get<float>(), (*value)[2].get<float>(),
          value->size() == 4 ? (*value)[3].get<float>() : 1.0f};
}

std::vector<std::string> ComponentProps::Strings(const std::string& key) {
  const auto* value = Field(key, IsStrings, "a list of texts");
  if (value == nullptr) return {};
  return value->get<std::vector<std::string>>();
}

void ComponentProps::Reference(const std::string& key, ElementRef* target) {
  const auto* value = Field(key, IsString, "a name path (text)");
  // Only queued, since the named element may not be built yet. The target must stay at this
  // address until the reference is resolved.
  if (value != nullptr) references_.push_back({key, value->get<std::string>(), target});
}

void ComponentProps::Fail(std::string message) {
  errors_.push_back(std::move(message));
}

std::vector<std::string> ComponentProps::UnreadKeys() const {
  std::vector<std::string> unread;
  if (allRead_ || !json_.is_object()) return unread;
  for (const auto& [key, value] : json_.items()) {
    // "type" and "enabled" are skipped because no factory is expected to read them. If a template
    // says "colr" and the factory asks for "color", "colr" is returned here.
    if (key == "type" || key == "enabled" || read_.count(key) != 0) continue;
    unread.push_back(key);
  }
  return unread;
}

void ComponentRegistry::Register(const std::string& name, Factory factory) {
  factories_[name] = std::move(factory);
}

void ComponentRegistry::Register(const std::string& name, JsonFactory factory) {
  // Wraps the raw factory in the common signature, so Create handles both kinds alike. What it
  // reads from the JSON cannot be tracked, hence all fields are marked as read first.
  factories_[name] = [factory = std::move(factory)](ComponentProps& props) {
    props.MarkAllRead();
    try {
      return factory(props.json());
    } catch (const nlohmann::json::exception& error) {
      props.Fail(error.what());
      return std::unique_ptr<Component>();
    }
  };
}

bool ComponentRegistry::Has(const std::string& name) const {
  return factories_.find(name) != factories_.end();
}

std::unique_ptr<Component> ComponentRegistry::Create(const std::string& name,
                                                     ComponentProps& props) const {
  const auto it = factories_.find(name);
  if (it == factories_.end()) {
    props.Fail("unknown component type '" + name + "'");
    return nullptr;
  }
  auto component = it->second(props);
  // A factory may return null without saying why; this adds a general error, so a null result
  // comes with at least one. A more exact error already recorded is kept alone.
  if (component == nullptr && props.errors().empty()) {
    props.Fail("component type '" + name + "' refused its fields");
  }
  return component;
}

}  // namespace vesk::engine

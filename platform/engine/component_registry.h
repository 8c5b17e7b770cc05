#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/component.h"
#include "platform/engine/element.h"
#include "platform/engine/math.h"

namespace vesk::engine {

// A template component's fields, read with type checks. A missing field
// gives the fallback; a field of the wrong type records an error (and gives
// the fallback) so that the template builds nothing.
class ComponentProps {
 public:
  explicit ComponentProps(const nlohmann::json& json) : json_(json) {}

  const nlohmann::json& json() const { return json_; }
  bool Has(const std::string& key) const;

  bool Bool(const std::string& key, bool fallback);
  int Int(const std::string& key, int fallback);
  float Float(const std::string& key, float fallback);
  std::string String(const std::string& key, const std::string& fallback);
  Vec2 Vector2(const std::string& key, Vec2 fallback);   // [x, y]
  Vec3 Vector3(const std::string& key, Vec3 fallback);   // [x, y, z]
  Color Colour(const std::string& key, Color fallback);  // [r, g, b] or [r, g, b, a]
  std::vector<std::string> Strings(const std::string& key);
  // A name path relative to the template root ("" is the root itself),
  // resolved into *target once the whole tree is built; a path that names no
  // element is an error.
  void Reference(const std::string& key, ElementRef* target);

  void Fail(std::string message);

  // --- for the template builder ---
  const std::vector<std::string>& errors() const { return errors_; }
  struct PendingReference {
    std::string key;
    std::string path;
    ElementRef* target;
  };
  const std::vector<PendingReference>& references() const { return references_; }
  // Fields present but never read (typos), "type" and "enabled" aside.
  std::vector<std::string> UnreadKeys() const;
  void MarkAllRead() { allRead_ = true; }

 private:
  const nlohmann::json* Field(const std::string& key, bool (*check)(const nlohmann::json&),
                              const char* wanted);
  const nlohmann::json& json_;
  std::set<std::string> read_;
  std::vector<std::string> errors_;
  std::vector<PendingReference> references_;
  bool allRead_ = false;
};

// Component types by name, per Platform, so templates create them. The
// built-in widgets are registered by the Platform.
class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>(ComponentProps& props)>;
  // A factory that reads the raw JSON; a json type error it throws becomes a
  // template error. Its unread fields are not checked.
  using JsonFactory = std::function<std::unique_ptr<Component>(const nlohmann::json& props)>;

  // A later registration under the same name replaces the earlier one.
  void Register(const std::string& name, Factory factory);
  void Register(const std::string& name, JsonFactory factory);
  bool Has(const std::string& name) const;
  // Null with errors recorded in props when the type is unknown or the
  // factory refused.
  std::unique_ptr<Component> Create(const std::string& name, ComponentProps& props) const;

 private:
  std::map<std::string, Factory, std::less<>> factories_;
};

}  // namespace vesk::engine

/*
 * Checks stored values against the fields a player entry, a score entry or a move must have.
 * ShapeProblem does the work from a list of fields, and the entry functions supply that list. The
 * text returned states the rule that was broken, as in a player entry holds "Name", and is empty
 * when the shape fits. The lookups answer a missing or unfit value with null or an empty result.
 */
#include "records/rules/record_shapes.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace vesk {

namespace {

bool HasType(const StoredJson& value, FieldType type) {
  switch (type) {
    case FieldType::TEXT:
      return value.is_string();
    case FieldType::INTEGER:
      return Int32Of(value).has_value();
    case FieldType::BOOLEAN:
      return value.is_boolean();
    case FieldType::OBJECT:
      return value.is_object();
  }
  return false;
}

const char* TypeName(FieldType type) {
  switch (type) {
    case FieldType::TEXT:
      return "a text";
    case FieldType::INTEGER:
      return "a 32-bit integer";
    case FieldType::BOOLEAN:
      return "true or false";
    case FieldType::OBJECT:
      return "an object";
  }
  return "";
}

}  // namespace

// Takes null, so lookups can be nested down a path without a test at each step.
const StoredJson* ChildOf(const StoredJson* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto found = object->find(key);
  return found != object->end() ? &*found : nullptr;
}

// The view points into the stored string, so it must not outlive or survive a change of that
// value. An absent key, a value of another type and an empty text all look the same to the caller.
std::string_view TextAt(const StoredJson* object, std::string_view key) {
  const StoredJson* child = ChildOf(object, key);
  return child != nullptr && child->is_string()
             ? std::string_view(child->get_ref<const std::string&>())
             : std::string_view();
}

std::optional<std::int32_t> Int32Of(const StoredJson& value) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  // Unsigned values are taken first because is_number_integer holds for them too, and one above
  // the int64 range would not survive the signed read below.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(kMax)) return static_cast<std::int32_t>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= kMin && number <= kMax) return static_cast<std::int32_t>(number);
  }
  return std::nullopt;
}

// Fields are tried in list order and the first that does not fit is reported. A null child counts
// as present and fails its type, even when the field is optional.
std::string ShapeProblem(const StoredJson& value, std::initializer_list<Field> fields,
                         std::string_view what) {
  if (!value.is_object()) return std::string(what) + " is an object";
  std::size_t present = 0;
  for (const Field& field : fields) {
    const StoredJson* child = ChildOf(&value, field.key);
    if (child == nullptr) {
      if (field.optional) continue;
      return std::string(what) + " holds \"" + std::string(field.key) + "\"";
    }
    if (!HasType(*child, field.type)) {
      return std::string(what) + "'s \"" + std::string(field.key) + "\" is " + TypeName(field.type);
    }
    ++present;
  }
  // A size above the count of listed fields found means a stray key, and only then are the keys
  // searched for its name: a move with its four required fields and one unknown key has 4 present
  // and size 5.
  if (present != value.size()) {
    for (const auto& [key, child] : value.items()) {
      const bool known = std::any_of(fields.begin(), fields.end(),
                                     [&key](const Field& field) { return field.key == key; });
      if (!known) return std::string(what) + " holds no \"" + key + "\"";
    }
  }
  return {};
}

std::string PlayerEntryProblem(const StoredJson& value) {
  return ShapeProblem(value,
                      {{"Name", FieldType::TEXT},
                       {"Id", FieldType::TEXT},
                       {"AgoraID", FieldType::TEXT},
                       {"Active", FieldType::BOOLEAN}},
                      "a player entry");
}

std::string ScoreEntryProblem(const StoredJson& value) {
  return ShapeProblem(value, {{"Score", FieldType::INTEGER}, {"Name", FieldType::TEXT}},
                      "a score entry");
}

std::optional<GameAction> MoveOf(const StoredJson& value, std::string& problem) {
  problem = ShapeProblem(value,
                         {{"Id", FieldType::INTEGER},
                          {"CardId", FieldType::INTEGER},
                          {"Action", FieldType::TEXT},
                          {"Infos", FieldType::TEXT},
                          {"InProgress", FieldType::BOOLEAN, true}},
                         "a move");
  if (!problem.empty()) return std::nullopt;
  // The shape check has proved these four fields present and of their types, so the dereferences
  // and the lookups on a const value hold.
  return GameAction(*Int32Of(value["Id"]), *Int32Of(value["CardId"]),
                    value["Action"].get<std::string>(), value["Infos"].get<std::string>());
}

std::optional<std::int32_t> MoveIndexOf(std::string_view key) {
  // "0" passes, but "012" is refused, as from_chars would read it as 12, the index that "12"
  // already names.
  if (key.empty() || (key.size() > 1 && key.front() == '0')) return std::nullopt;
  std::int32_t index = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
  // from_chars stops at the first character that is no digit, so "7x" would pass as 7 without the
  // test of end; "2147483648" sets error.
  if (error != std::errc() || end != key.data() + key.size() || index < 0) return std::nullopt;
  return index;
}

}  // namespace vesk

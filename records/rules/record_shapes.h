#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "game/game_action.h"
#include "services/backend/json_tree.h"

namespace vesk {

// The records of a room as the service stores them (arrays as objects keyed
// "0".."n-1", empty containers left out), read without trusting them.
using StoredJson = services::backend::Json;

// The child of an object under key; null for no child or no object.
const StoredJson* ChildOf(const StoredJson* object, std::string_view key);
// The text under key; empty when there is none or it is no text.
std::string_view TextAt(const StoredJson* object, std::string_view key);
// A JSON integer that fits 32 bits.
std::optional<std::int32_t> Int32Of(const StoredJson& value);

enum class FieldType { TEXT, INTEGER, BOOLEAN, OBJECT };
struct Field {
  std::string_view key;
  FieldType type;
  bool optional = false;
};

// Why value is not an object holding exactly these fields (integers of 32
// bits), or empty. `what` names the record in the text.
std::string ShapeProblem(const StoredJson& value, std::initializer_list<Field> fields,
                         std::string_view what);

// A player entry and a score entry, as the app writes them.
std::string PlayerEntryProblem(const StoredJson& value);
std::string ScoreEntryProblem(const StoredJson& value);

// The move stored under key "n" of a room's log, or why it is none: every
// reader of the room needs its four keys and their types.
std::optional<GameAction> MoveOf(const StoredJson& value, std::string& problem);

// The number a move's key stands for: decimal digits without a leading zero.
std::optional<std::int32_t> MoveIndexOf(std::string_view key);

}  // namespace vesk

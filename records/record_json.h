#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"
#include "records/snapshot_values.h"

namespace vesk {

// The JSON form of the records: an object whose keys are the field names in
// field order, every field present; maps become objects, lists arrays.
nlohmann::ordered_json ToJson(const PlayersData& player);
nlohmann::ordered_json ToJson(const PlayerScoreData& score);
nlohmann::ordered_json ToJson(const GameAction& action);
nlohmann::ordered_json ToJson(const RoomModel& room);
nlohmann::ordered_json ToJson(const userProfile& profile);

template <class V>
nlohmann::ordered_json ToJson(const OrderedMap<V>& map) {
  auto json = nlohmann::ordered_json::object();
  for (const auto& [key, value] : map) json[key] = ToJson(value);
  return json;
}

template <class V>
nlohmann::ordered_json ToJson(const std::vector<V>& list) {
  auto json = nlohmann::ordered_json::array();
  for (const auto& value : list) json.push_back(ToJson(value));
  return json;
}

// The text the backend writes with its set-raw-JSON operation.
template <class T>
std::string JsonText(const T& record) {
  return SafeDump(ToJson(record));
}

// Reads a profile record. A field that is absent or of the wrong type keeps
// its empty value, and each of the wrong type (or a record that is not an
// object at all) adds a line to problems: only its account writes the
// record, and a bad field must not lock that account out.
userProfile UserProfileFromJson(std::string_view text, std::vector<std::string>& problems);

}  // namespace vesk

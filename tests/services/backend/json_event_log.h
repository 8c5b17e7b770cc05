#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vesk::services::backend {

// A SAX handler that writes down every event it is handed, to compare what
// two parsers make of one text. It refuses the key refuseKey and any
// container opened deeper than maxDepth, as a real handler refuses a value.
struct JsonEventLog {
  using Json = nlohmann::ordered_json;

  std::vector<std::string> events;
  std::string refuseKey = "\x01";
  std::size_t maxDepth = 64;
  std::size_t depth = 0;

  bool Note(std::string event) {
    events.push_back(std::move(event));
    return true;
  }
  bool Open(std::string event) { return ++depth <= maxDepth && Note(std::move(event)); }
  bool Close(std::string event) {
    --depth;
    return Note(std::move(event));
  }
  bool null() { return Note("null"); }
  bool boolean(bool value) { return Note(value ? "true" : "false"); }
  bool number_integer(Json::number_integer_t value) { return Note("i" + std::to_string(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return Note("u" + std::to_string(value)); }
  bool number_float(Json::number_float_t value, const std::string& token) {
    return Note("f" + Json(value).dump() + " " + token);
  }
  bool string(std::string& value) { return Note("s" + value); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return Open("{"); }
  bool key(std::string& key) { return key != refuseKey && Note("k" + key); }
  bool end_object() { return Close("}"); }
  bool start_array(std::size_t) { return Open("["); }
  bool end_array() { return Close("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }
};

}  // namespace vesk::services::backend

// The text of a write, as any account may send it, through the service's
// stored-form parser and the plain reader in front of it.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_check.h"
#include "services/backend/json_text_size.h"
#include "services/backend/json_tree.h"
#include "services/backend/plain_json_reader.h"
#include "services/backend/stored_form.h"
#include "services/backend/tree_path.h"
#include "tests/services/backend/json_event_log.h"

namespace vesk::services::backend {
namespace {

using fuzz::Check;

// The depth a stored value may reach, its path counted.
constexpr std::size_t kMaxStoredDepth = 32;

// The stored form, not the size of one write, is what is tried here.
ValueLimits AnySize() {
  ValueLimits limits;
  limits.writeBytes = std::numeric_limits<std::size_t>::max();
  return limits;
}

// Where a write lands changes what depth is left and what failures name.
const TreePath kPaths[] = {{}, {"gameRooms", "12345678", "GameMoves"}};

// Where the plain reader is sure, nlohmann hands the same events and ends
// the same way.
void CheckPlainReader(std::string_view text) {
  JsonEventLog plain;
  const PlainJsonReader::Outcome outcome = PlainJsonReader::Read(text, plain);
  if (outcome == PlainJsonReader::Outcome::Unsure) return;
  JsonEventLog reference;
  const bool parsed = Json::sax_parse(text.begin(), text.end(), &reference);
  Check(parsed == (outcome == PlainJsonReader::Outcome::Read), "the plain reader's outcome");
  Check(plain.events == reference.events, "the plain reader's events");
}

// Whether some object of the text names one key twice.
bool RepeatsAKey(std::string_view text) {
  JsonEventLog log;
  log.maxDepth = std::numeric_limits<std::size_t>::max();
  Json::sax_parse(text.begin(), text.end(), &log);
  std::vector<std::set<std::string>> keys;  // of each open container; lists have none
  for (const std::string& event : log.events) {
    if (event == "{" || event == "[") {
      keys.emplace_back();
    } else if (event == "}" || event == "]") {
      keys.pop_back();
    } else if (event[0] == 'k' && !keys.back().insert(event.substr(1)).second) {
      return true;
    }
  }
  return false;
}

// No nulls, lists or empty containers, valid keys only, no deeper than allowed.
bool IsStoredShape(const Json& value, std::size_t depth) {
  if (value.is_null() || value.is_array() || value.is_binary()) return false;
  if (!value.is_object()) return true;
  if (value.empty() || depth >= kMaxStoredDepth) return false;
  for (const auto& [key, child] : value.items()) {
    if (!IsValidKey(key) || !IsStoredShape(child, depth + 1)) return false;
  }
  return true;
}

// Order aside: a list read back from keys given out of order is stored again in
// index order.
bool SameContent(const Json& a, const Json& b) { return nlohmann::json(a) == nlohmann::json(b); }

void CheckStoredForm(std::string_view text, const TreePath& path) {
  std::string error;
  const std::optional<StoredValue> parsed = ParseToStored(text, path, AnySize(), error);
  Check(parsed.has_value() || !error.empty(), "a refused write says why");
  const std::optional<Json> stored = parsed ? std::optional<Json>(parsed->value) : std::nullopt;
  if (parsed) Check(parsed->size == JsonTextSize(parsed->value), "the size counted is stored");

  // The text and the value it stands for store alike.
  const Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) {
    Check(!stored, "text nlohmann refuses is refused");
  } else {
    std::string valueError;
    const std::optional<StoredValue> fromStoredValue = ToStored(value, path, AnySize(), valueError);
    const std::optional<Json> fromValue =
        fromStoredValue ? std::optional<Json>(fromStoredValue->value) : std::nullopt;
    // The text is read as it streams by, so it is also refused for a bad key
    // or depth under a member that a later repeat of its key replaces.
    Check(fromValue.has_value() || !stored, "a value refused is refused as text");
    Check(stored.has_value() || !fromValue || RepeatsAKey(text),
          "a text is refused as its value is, unless it repeats a key");
    if (stored) Check(*stored == *fromValue, "text and value store alike");
  }
  if (!stored) return;
  if (stored->is_null()) return;
  Check(IsStoredShape(*stored, path.size()), "the stored shape");

  // What a reader gets back stores as it was.
  std::string againError;
  const std::optional<StoredValue> again = ToStored(ToClient(*stored), path, AnySize(), againError);
  Check(again && SameContent(again->value, *stored), "what is read back stores the same");

  // The root holds objects only; the rules let nobody write it.
  if (path.empty()) return;
  JsonTree tree;
  tree.Set(path, *stored);
  const Json* found = tree.Find(path);
  Check(found != nullptr && *found == *stored, "the tree holds what was set");
}

}  // namespace
}  // namespace vesk::services::backend

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vesk::services::backend::CheckPlainReader(text);
  for (const auto& path : vesk::services::backend::kPaths) {
    vesk::services::backend::CheckStoredForm(text, path);
  }
  return 0;
}

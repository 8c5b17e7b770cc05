// A room record as any member may have written it, read by a device's record
// builder: once as the text's own value, once as the service hands it back
// after storing it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_check.h"
#include "platform/backend/snapshot.h"
#include "platform/engine/log.h"
#include "records/record_json.h"
#include "records/room_from_snapshot.h"
#include "services/backend/stored_form.h"

namespace vesk {
namespace {

using fuzz::Check;
using nlohmann::ordered_json;

// The builder's warnings would drown the fuzzer's own lines.
struct QuietLog : engine::Log {
  QuietLog() : Log("fuzz") { SetSink([](const engine::LogLine&) {}); }
};

engine::Log& Quiet() {
  static QuietLog log;
  return log;
}

void CheckRoom(const backend_client::Snapshot& snapshot) {
  std::string error;
  const std::optional<RoomModel> room = RoomModelFromSnapshot(snapshot, Quiet(), error);
  if (!room) {
    Check(!error.empty(), "a refused room says why");
  } else {
    // The record a device writes back reads as the room it came from.
    std::string againError;
    const std::optional<RoomModel> again =
        RoomModelFromSnapshot(backend_client::Snapshot{true, ToJson(*room)}, Quiet(), againError);
    Check(again && *again == *room, "a room's own record reads back as the room");
  }

  if (!snapshot.value.is_object()) return;
  const auto players = snapshot.value.find("Players");
  if (players == snapshot.value.end()) return;
  std::string playersError;
  const auto read = PlayersFromSnapshot(backend_client::Snapshot{true, *players}, "12345678",
                                        Quiet(), playersError);
  Check(read || !playersError.empty(), "refused players say why");
  if (room && read) Check(*read == room->Players, "the players read alone as in the room");
}

}  // namespace
}  // namespace vesk

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ordered_json value = ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return 0;
  CheckRoom(backend_client::Snapshot{!value.is_null(), value});

  std::string error;
  const std::optional<services::backend::StoredValue> stored =
      services::backend::ParseToStored(text, {"gameRooms", "12345678"}, {}, error);
  if (stored) {
    const ordered_json readBack = services::backend::ToClient(stored->value);
    CheckRoom(backend_client::Snapshot{!readBack.is_null(), readBack});
  }
  return 0;
}

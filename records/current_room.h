#pragma once

#include <memory>
#include <mutex>

#include "records/records.h"

namespace vesk {

// A room record as it stood at one moment: whoever holds one keeps a whole,
// unchanged record, however the current room moves on.
using RoomSnapshot = std::shared_ptr<const RoomModel>;

// The device's current room. Worker threads may read it while the main
// thread replaces it, so the replacement is one guarded pointer swap, and
// the record itself is never changed: a change is a new snapshot.
class CurrentRoom {
 public:
  CurrentRoom() : room_(std::make_shared<const RoomModel>()) {}

  RoomSnapshot Get() const {
    std::lock_guard lock(mutex_);
    return room_;
  }

  // Readers never see null: no room is the placeholder room.
  void Set(RoomSnapshot room) {
    if (!room) room = std::make_shared<const RoomModel>();
    std::lock_guard lock(mutex_);
    room_.swap(room);
  }

  void Set(RoomModel room) { Set(std::make_shared<const RoomModel>(std::move(room))); }

 private:
  mutable std::mutex mutex_;
  RoomSnapshot room_;
};

}  // namespace vesk

#pragma once

#include <memory>
#include <mutex>

#include "backend/records.h"

namespace vesk {

// The device's current room. Worker threads replace it while the main thread
// reads it, so the replacement is one guarded pointer swap; whoever holds the
// old record keeps a whole, unchanged record.
class CurrentRoom {
 public:
  CurrentRoom() : room_(std::make_shared<RoomModel>()) {}

  std::shared_ptr<RoomModel> Get() const {
    std::lock_guard lock(mutex_);
    return room_;
  }

  // Readers never see null: no room is the placeholder room.
  void Set(std::shared_ptr<RoomModel> room) {
    if (!room) room = std::make_shared<RoomModel>();
    std::lock_guard lock(mutex_);
    room_.swap(room);
  }

  void Set(RoomModel room) { Set(std::make_shared<RoomModel>(std::move(room))); }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<RoomModel> room_;
};

}  // namespace vesk

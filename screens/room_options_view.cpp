#include "screens/room_options_view.h"

#include "app/project_client.h"
#include "platform/engine/platform.h"

namespace vesk {

void RoomOptionsView::Show() {
  shown_ = true;
  client_.Platform().Log().Info("RoomOptionsView: shown");
}

void RoomOptionsView::Hide() {
  if (!shown_) return;
  shown_ = false;
  client_.Platform().Log().Info("RoomOptionsView: hidden");
}

}  // namespace vesk

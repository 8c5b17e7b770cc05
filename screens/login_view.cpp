#include "screens/login_view.h"

#include "app/project_client.h"
#include "platform/engine/platform.h"

namespace vesk {

void LoginView::Show() {
  shown_ = true;
  client_.Platform().Log().Info("LoginView: shown");
}

void LoginView::Hide() {
  if (!shown_) return;
  shown_ = false;
  client_.Platform().Log().Info("LoginView: hidden");
}

}  // namespace vesk

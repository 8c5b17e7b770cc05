#pragma once

#include "app/interfaces.h"

namespace vesk {

class ProjectClient;

// The login and registration screen. Its template and flows come with the front screens; until then
// showing it only tells the log.
class LoginView final : public IView {
 public:
  explicit LoginView(ProjectClient& client) : client_(client) {}

  void Show() override;
  void Hide() override;
  void Update() override {}

  bool IsShown() const { return shown_; }

 private:
  ProjectClient& client_;
  bool shown_ = false;
};

}  // namespace vesk

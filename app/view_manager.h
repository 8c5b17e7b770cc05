#pragma once

#include <memory>
#include <vector>

#include "app/interfaces.h"

namespace vesk {

namespace engine {
class Element;
}
class ProjectClient;

// Creates the screens and forwards the frame to each of them.
class ViewManager final : public IManager {
 public:
  explicit ViewManager(ProjectClient& client) : client_(client) {}
  ~ViewManager() override;

  // Creates login, room selection, game room and start-question screens, in
  // that order, then finds the root UI object "Canvas".
  void Init() override;

  template <class T>
  T* GetView() const {
    for (const auto& view : viewsList) {
      if (auto* match = dynamic_cast<T*>(view.get())) return match;
    }
    return nullptr;
  }

  // Update() on every screen in list order, shown or not.
  void SendUpdateEventToViews();
  void HideAllViews();

  std::vector<std::unique_ptr<IView>> viewsList;
  engine::Element* MainCanvas = nullptr;

 private:
  ProjectClient& client_;
};

}  // namespace vesk

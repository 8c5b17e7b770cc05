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
  // The screens in the order they are created and updated.
  enum class Screen : std::size_t { LOGIN, ROOM_SELECTION, GAME_ROOM, START_GAME_QUESTION };

  explicit ViewManager(ProjectClient& client) : client_(client) {}
  ~ViewManager() override;

  // Creates login, room selection, game room and start-question screens, in
  // that order (the device's AppParts make them), then finds the root UI
  // object "Canvas".
  void Init() override;

  // A screen by its place; null before Init.
  IView* View(Screen screen) const;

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

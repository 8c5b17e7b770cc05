#include "screens/start_game_question_view.h"

#include "app/project_client.h"
#include "platform/engine/platform.h"

namespace vesk {

void StartGameQuestionView::Show() {
  shown_ = true;
  client_.Platform().Log().Info("StartGameQuestionView: shown");
}

void StartGameQuestionView::Hide() {
  if (!shown_) return;
  shown_ = false;
  client_.Platform().Log().Info("StartGameQuestionView: hidden");
}

}  // namespace vesk

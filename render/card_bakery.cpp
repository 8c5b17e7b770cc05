#include "render/card_bakery.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace vesk::render {
namespace {

// About a tenth of a busy core.
constexpr int kThreadNice = 10;

}  // namespace

PreparedLabelInks::PreparedLabelInks(FontLibrary& fonts) {
  FontLabelInks fromFonts(fonts);
  std::vector<CardLabel> labels = CardPainter::LabelsOfBack();
  for (const CardFace& face : AllCardFaces()) {
    for (CardLabel& label : CardPainter::LabelsOf(face)) labels.push_back(std::move(label));
  }
  for (const CardLabel& label : labels) inks_.try_emplace(label, fromFonts.Ink(label));
}

const LabelInk& PreparedLabelInks::Ink(const CardLabel& label) {
  const auto it = inks_.find(label);
  return it != inks_.end() ? it->second : none_;
}

CardBakery::CardBakery(FontLibrary& fonts) : inks_(fonts) {
  // The back first: every opponent's card and the deck show it.
  slots_.emplace_back(std::nullopt);
  for (CardFace& face : AllCardFaces()) slots_.emplace_back(std::move(face));
  thread_ = std::thread([this] { Run(); });
}

CardBakery::~CardBakery() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  thread_.join();
}

Picture CardBakery::Paint(const std::optional<CardFace>& face) {
  CardPainter painter(inks_);
  return face ? painter.PaintFace(*face) : painter.PaintBack();
}

void CardBakery::Run() {
  // The frames come first: on one core the thread paints mostly in the time
  // they leave (Linux keeps a nice value per thread).
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kThreadNice);
  for (Slot& slot : slots_) {
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
      // A frame may have painted it already.
      if (slot.state != State::Waiting) continue;
      slot.state = State::Painting;
    }
    Picture picture = Paint(slot.face);
    const std::lock_guard lock(mutex_);
    slot.picture = std::move(picture);
    slot.state = State::Ready;
    painted_.notify_all();
  }
}

Picture CardBakery::Take(const std::optional<CardFace>& face) {
  std::unique_lock lock(mutex_);
  const auto slot =
      std::find_if(slots_.begin(), slots_.end(), [&face](const Slot& s) { return s.face == face; });
  if (slot == slots_.end()) {
    lock.unlock();
    return Paint(face);
  }
  switch (slot->state) {
    case State::Waiting: {
      // Not reached yet: this thread paints it rather than wait for the others.
      slot->state = State::Painting;
      lock.unlock();
      Picture picture = Paint(slot->face);
      lock.lock();
      slot->state = State::Taken;
      return picture;
    }
    case State::Painting:
      painted_.wait(lock, [&slot] { return slot->state == State::Ready; });
      [[fallthrough]];
    case State::Ready:
      slot->state = State::Taken;
      return std::move(slot->picture);
    case State::Taken:
      break;
  }
  lock.unlock();
  return Paint(slot->face);
}

}  // namespace vesk::render

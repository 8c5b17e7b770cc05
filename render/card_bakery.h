#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "render/card_face.h"
#include "render/card_painter.h"
#include "render/font_library.h"
#include "render/picture.h"

namespace vesk::render {

// Every card's labels, their ink made from the fonts once, then only read:
// any thread may paint with it.
class PreparedLabelInks final : public LabelInks {
 public:
  explicit PreparedLabelInks(FontLibrary& fonts);
  // A label no card is written with has no ink.
  const LabelInk& Ink(const CardLabel& label) override;

 private:
  std::map<CardLabel, LabelInk> inks_;
  LabelInk none_;
};

// Paints every card picture (each face a path can name, and the back) on a
// thread of its own from the moment it is made, so that the frames that
// first show a card find it painted: painting one takes longer than a frame.
// A frame that needs a card sooner paints it itself, or waits for the one
// the thread is painting, never for the others.
class CardBakery {
 public:
  // Makes the labels' ink from the fonts on the calling thread (the fonts'
  // own); the thread never touches them.
  explicit CardBakery(FontLibrary& fonts);
  // Stops the thread once the card it is painting is done.
  ~CardBakery();
  CardBakery(const CardBakery&) = delete;
  CardBakery& operator=(const CardBakery&) = delete;

  // The picture of a face, or of the back for none. Handed over once; asked
  // again, it is painted again.
  Picture Take(const std::optional<CardFace>& face);

 private:
  enum class State { Waiting, Painting, Ready, Taken };
  struct Slot {
    explicit Slot(std::optional<CardFace> of) : face(std::move(of)) {}
    std::optional<CardFace> face;  // none: the back
    State state = State::Waiting;
    Picture picture;
  };
  void Run();
  Picture Paint(const std::optional<CardFace>& face);

  PreparedLabelInks inks_;
  std::mutex mutex_;
  std::condition_variable painted_;
  std::vector<Slot> slots_;
  bool stopping_ = false;
  // Last: started once everything above is made.
  std::thread thread_;
};

}  // namespace vesk::render

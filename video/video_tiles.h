#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/element.h"
#include "platform/engine/math.h"

namespace vesk {

namespace video_client {
class VideoEngine;
}

// The video tiles of the room screen: four remote tiles filled in the order
// participants were learnt, each occupied tile named by its participant's
// uid, and the local camera's picture. A remote tile has a raw image for the
// video (child 0), its cover (child 1, named with the uid it shows, or
// "Cover"), the turn highlight (child 2), its game data ("GameData": the
// card-pile icon and the count text), its effect element ("EffectAnimation")
// and its name tag ("NameTag", a panel with the player's name in its text).
// The local tile has a name tag of its own. Each tile's "VideoState" says
// why it shows no live picture.
class VideoTiles {
 public:
  static constexpr std::size_t kRemoteTiles = 4;

  // The tiles below the screen's "MainPage"; null: the screen is closed.
  void Attach(engine::Element* mainPage) { mainPage_ = mainPage; }
  bool Attached() const { return mainPage_ != nullptr; }

  // Looks the tiles up again for a game of numberOfPlayers seats: five seats
  // put the third and fourth participants the other way round, so that the
  // tiles follow the turn order round the table.
  void PopulateChatsVariables(std::int32_t numberOfPlayers);
  // The name a tile shows for a uid; empty: the tile shows no name.
  using NameOf = std::function<std::string(std::uint32_t uid)>;
  // Binds the participants of `listOfUsers` other than `userUid` to the
  // remote tiles in order, with their video from `engine` (none: covers
  // only) and their names; the free tiles show their cover and no name. The
  // local tile shows the name of `userUid`.
  void AdaptVideoStreamingToViews(const std::vector<std::uint32_t>& listOfUsers,
                                  std::uint32_t userUid, video_client::VideoEngine* engine,
                                  const NameOf& nameOf);
  // What the tiles say over their pictures, for every frame: each occupied
  // remote tile "no video" while `engine` cannot show the others' pictures
  // (why is in the log), its participant's name while that camera is off,
  // nothing otherwise; the local tile "camera off" while the local camera is.
  // A tile's "VideoState" panel and its text say it.
  void ShowVideoStates(const video_client::VideoEngine* engine, const NameOf& nameOf);
  // Forgets the elements of a closed screen.
  void Clear();

  // The tile showing this uid, or -1.
  int TileIndexOf(std::uint32_t uid) const;

  // The remote tiles in filling order, their game data and effect elements
  // (the local tile's effect last), the design local positions of the game
  // data elements, and the local picture.
  std::vector<engine::Element*> _chatViews;
  std::vector<engine::Element*> _chatViewsGameData;
  std::vector<engine::Element*> _chatAnimations;
  std::vector<engine::Vec3> cardsUIInitialPosition;
  engine::Element* _localVideoChat = nullptr;

 private:
  engine::Element* LocalTile() const;

  engine::Element* mainPage_ = nullptr;
};

}  // namespace vesk

/*
 * Checks how a card's picture path becomes a face and how the picture library turns paths into
 * pictures. CataloguePaths builds the expected pairs of path and face; the parser tests compare
 * ParseCardPath with them directly, and the library tests send the same paths through Find and
 * then Get. Pictures are judged by their pixels, either as whole buffers, at one sample point or
 * by the share that differs, so no stored reference images are needed. The fixture also collects
 * what the library logs, which lets tests count warnings.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/log.h"
#include "render/card_face.h"
#include "render/card_painter.h"
#include "render/font_library.h"
#include "render/picture_library.h"
#include "render/ui_painter.h"
#include "tests/render/render_test_support.h"

namespace vesk::render {
namespace {

// The catalogue's 116 picture paths with the face each names, built from the
// catalogue's rules: colour blocks of 0, two of 1..9, draw2, reverse and skip;
// four of each black card; the coloured faces red, yellow, green, blue.
std::vector<std::pair<std::string, CardFace>> CataloguePaths() {
  std::vector<std::pair<std::string, CardFace>> paths;
  const std::string prefix = "Cards/Vesk/nou cards_";
  for (const std::string colour : {"blue", "green", "red", "yellow"}) {
    for (int offset = 0; offset < 25; ++offset) {
      // Integer division pairs the offsets: 0 gives rank 0 once, 1 and 2 give 1, 17 and 18 give 9,
      // 19 and 20 give draw2, 21 and 22 reverse, 23 and 24 skip. That makes 25 paths a colour.
      const int rank = (offset + 1) / 2;
      const std::string value = rank <= 9    ? std::to_string(rank)
                                : rank == 10 ? "draw2"
                                : rank == 11 ? "reverse"
                                             : "skip";
      paths.push_back({prefix + colour + " " + value, {colour, value}});
    }
  }
  // The path of a black card does not contain the word black; the parser has to supply that colour
  // when nothing follows the wild's name.
  for (int i = 0; i < 4; ++i) paths.push_back({prefix + "wild draw4", {"black", "draw4"}});
  for (int i = 0; i < 4; ++i) paths.push_back({prefix + "wild color", {"black", "wild"}});
  for (const std::string colour : {"red", "yellow", "green", "blue"}) {
    // The colour follows the name with no space, as in "wild draw4red", unlike the plain cards,
    // whose colour comes first.
    paths.push_back({prefix + "wild draw4" + colour, {colour, "draw4"}});
  }
  for (const std::string colour : {"red", "yellow", "green", "blue"}) {
    paths.push_back({prefix + "wild color" + colour, {colour, "wild"}});
  }
  return paths;
}

TEST(CardFace, ReadsEveryCataloguePath) {
  const auto paths = CataloguePaths();
  // Four colours of 25, eight black cards and eight coloured faces make 116. A wrong count stops
  // the test before the loop could pass on a short list.
  ASSERT_EQ(paths.size(), 116u);
  for (const auto& [path, face] : paths) {
    EXPECT_EQ(ParseCardPath(path), face) << path;
  }
}

TEST(CardFace, RefusesPathsThatNameNoCard) {
  // Most of these are near misses: a missing value, an unknown colour, a rank above 9, a doubled
  // or trailing space, or a longer spelling of "wild color". The parser must match the whole path
  // exactly and not settle for a matching beginning.
  for (const char* path : {"", "UI/Panel", "Cards/Vesk/nou cards_", "Cards/Vesk/nou cards_blue",
                           "Cards/Vesk/nou cards_purple 7", "Cards/Vesk/nou cards_blue 10",
                           "Cards/Vesk/nou cards_blue  7", "Cards/Vesk/nou cards_blue 7 ",
                           "Cards/Vesk/nou cards_black wild", "Cards/Vesk/nou cards_wild",
                           "Cards/Vesk/nou cards_wild draw4pink",
                           "Cards/Vesk/nou cards_wild colour", "Cards/Other/nou cards_red 1"}) {
    EXPECT_EQ(ParseCardPath(path), std::nullopt) << path;
  }
}

// Each test gets a fresh library and an empty warning list. The library is built from the fonts
// and the log, so both must stay declared before it.
class PictureLibraryTest : public ::testing::Test {
 protected:
  PictureLibraryTest()
      : fonts_(testing::Resources() / "fonts"),
        log_("pictures"),
        library_(testing::Fixtures(), fonts_, log_) {
    // Set in the constructor's body, when warnings_ already exists. Lines logged while the library
    // itself was being built are not collected.
    log_.SetSink([this](const engine::LogLine& line) { warnings_.push_back(line.text); });
  }

  // Returns a reference into the library. Some tests hold two of these at once, so painting a
  // second picture must not move or drop the first.
  const Picture& Painted(const std::string& path) { return library_.Get(library_.Find(path)); }

  FontLibrary fonts_;
  engine::Log log_;
  PictureLibrary library_;
  std::vector<std::string> warnings_;
};

// The share of pixels that differ clearly between two pictures of one size.
double DifferingShare(const Picture& a, const Picture& b) {
  int differing = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const Rgba p = a.At(x, y), q = b.At(x, y);
      // The sum is compared before it is added, so each pixel counts as 0 or 1. Channel
      // differences of 20, 20 and 20 make 60 and do not count; 61 would. Alpha is ignored, and b
      // is read at a's coordinates, so it must not be smaller than a.
      differing += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60;
    }
  }
  return static_cast<double>(differing) / (a.width * a.height);
}

TEST_F(PictureLibraryTest, PaintsEveryCardOfTheCatalogueAndTellsThemApart) {
  std::set<std::string> paths;
  // Both sets drop repeats: the 116 entries hold 62 different paths. Equal set sizes then mean
  // that no two different paths gave identical pixels, and that a repeated path gave the same
  // picture again.
  std::set<std::vector<std::uint8_t>> pictures;
  for (const auto& [path, face] : CataloguePaths()) {
    const PictureId id = library_.Find(path);
    EXPECT_EQ(library_.Origin(id), PictureOrigin::Card) << path;
    EXPECT_EQ(library_.Get(id).width, kCardPictureWidth) << path;
    EXPECT_EQ(library_.Get(id).height, kCardPictureHeight) << path;
    paths.insert(path);
    pictures.insert(library_.Get(id).rgba);
  }
  EXPECT_EQ(pictures.size(), paths.size()) << "two different cards look the same";
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(PictureLibraryTest, CardBodiesShowTheirColour) {
  // A point of the body left of the middle diamond.
  const auto body = [&](const std::string& path) {
    return Painted(path).At(30, kCardPictureHeight * 3 / 4);
  };
  const auto dominant = [](Rgba c) {
    if (c.r < 70 && c.g < 70 && c.b < 70) return std::string("black");
    // Yellow must be tested before red: a strong orange such as 255, 160, 0 meets both conditions.
    if (c.r > 180 && c.g > 150 && c.b < 100) return std::string("yellow");
    if (c.r > c.g + 80 && c.r > c.b + 80) return std::string("red");
    if (c.g > c.r + 60 && c.g > c.b + 40) return std::string("green");
    if (c.b > c.r + 80 && c.b > c.g + 40) return std::string("blue");
    // No face has this colour name, so an ambiguous pixel fails the comparison.
    return std::string("unclear");
  };
  for (const auto& [path, face] : CataloguePaths()) {
    EXPECT_EQ(dominant(body(path)), face.color) << path;
  }
}

TEST_F(PictureLibraryTest, AColouredWildFaceDiffersFromItsBlackCard) {
  for (const std::string stem :
       {"Cards/Vesk/nou cards_wild draw4", "Cards/Vesk/nou cards_wild color"}) {
    for (const std::string colour : {"red", "yellow", "green", "blue"}) {
      EXPECT_GT(DifferingShare(Painted(stem), Painted(stem + colour)), 0.3) << stem << colour;
    }
  }
  // And the two black cards differ from each other.
  EXPECT_GT(DifferingShare(Painted("Cards/Vesk/nou cards_wild draw4"),
                           Painted("Cards/Vesk/nou cards_wild color")),
            0.02);
}

TEST_F(PictureLibraryTest, PicksAFileFirstThenAPainterAndFallsBackToAPanel) {
  struct Case {
    std::string path;
    PictureOrigin origin;
  };
  const std::vector<Case> cases = {
      {"Pictures/Square", PictureOrigin::File},
      {std::string(kCardBackPath), PictureOrigin::CardBack},
      {std::string(kButtonPath), PictureOrigin::Ui},
      {std::string(kTurnRingPath), PictureOrigin::Ui},
      {"", PictureOrigin::Ui},
      {"No/Such/Picture", PictureOrigin::Fallback},
      // A resource path never reads outside the assets folder.
      {"../fixtures/Pictures/Square", PictureOrigin::Fallback},
      {"/etc/passwd", PictureOrigin::Fallback},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(library_.Origin(library_.Find(c.path)), c.origin) << c.path;
  }
  EXPECT_EQ(Painted("Pictures/Square").width, 16);
  // Each missing picture is told once, however often it is drawn.
  library_.Find("No/Such/Picture");
  // The table above has already looked this path up once, so a warning for each lookup would give
  // at least 2. Matching on the path alone leaves the wording of the message free.
  EXPECT_EQ(std::count_if(warnings_.begin(), warnings_.end(),
                          [](const std::string& w) {
                            return w.find("No/Such/Picture") != std::string::npos;
                          }),
            1);
}

TEST_F(PictureLibraryTest, ASpritelessButtonLooksUnlikeAPanel) {
  // With an empty path the second argument alone decides which picture is found, so it has to be
  // part of how the library tells pictures apart.
  EXPECT_NE(library_.Find("", true), library_.Find("", false));
  EXPECT_NE(Painted(std::string(kButtonPath)).rgba, Painted(std::string(kPanelPath)).rgba);
}

TEST_F(PictureLibraryTest, TellsTheEngineSpriteSizesAndKeepsSmallerCopies) {
  EXPECT_EQ(library_.SpriteSize("Cards/Vesk/nou cards_red 3"),
            (engine::Vec2{kCardPictureWidth, kCardPictureHeight}));
  EXPECT_EQ(library_.SpriteSize(""), std::nullopt);
  const auto& levels = library_.Levels(library_.Find("Cards/Vesk/nou cards_red 3"));
  ASSERT_GE(levels.size(), 4u);
  for (std::size_t i = 1; i < levels.size(); ++i) {
    // Sides are halved with integer division, so an odd side rounds down: 75 becomes 37.
    EXPECT_EQ(levels[i].width, levels[i - 1].width / 2);
    EXPECT_EQ(levels[i].height, levels[i - 1].height / 2);
  }
}

}  // namespace
}  // namespace vesk::render

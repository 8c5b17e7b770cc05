/*
 * Checks how JSON values and JSON text become the form the backend stores, and how the tree holds
 * the result. ToStored and ParseToStored get the same input and must agree on the value and its
 * byte count; the result goes into a JsonTree through Set, and Find and ToClient bring it back as
 * a client sees it. The index test sends one script of writes through four trees that differ only
 * in when they index, with the one that never does as the reference. The last test covers
 * refusals: keys that break paths, nesting that is too deep and text that is cut off.
 */
#include "services/backend/stored_form.h"
#include "services/backend/json_tree.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vesk::services::backend {
namespace {

// Malformed text throws here, so a typo in a test's literal fails that test instead of being
// compared as null.
Json Parse(const char* text) {
  return Json::parse(text);
}

// Writes value at path of a fresh tree and reads back what a client sees
// there. A value and its JSON text must store alike.
Json WriteThenRead(const TreePath& path, const Json& value) {
  std::string error;
  const std::optional<StoredValue> stored = ToStored(value, path, {}, error);
  EXPECT_TRUE(stored) << error;
  const std::optional<StoredValue> parsed = ParseToStored(value.dump(), path, {}, error);
  EXPECT_TRUE(parsed) << error;
  EXPECT_EQ(stored->value, parsed->value) << "from the value and from its text";
  // The size counted while building is the stored form's compact text.
  EXPECT_EQ(stored->size, stored->value.is_null() ? 0 : stored->value.dump().size());
  EXPECT_EQ(parsed->size, stored->size);
  JsonTree tree;
  tree.Set(path, stored->value);
  const Json* found = tree.Find(path);
  // A value with nothing to keep is stored as null, which Set takes as a removal, so Find returns
  // nullptr and the caller gets a null Json.
  return found ? ToClient(*found) : Json();
}

TEST(StoredFormTest, ReadsBackWhatWasWrittenInItsStoredShape) {
  struct Case {
    const char* name;
    const char* written;
    const char* readBack;
  };
  // A list is held as an object keyed by index and reads back as a list when its n keys are
  // exactly 0 to n-1. Dropping the null from ["x",null,"z"] leaves keys 0 and 2, so it stays an
  // object; "01" does not count as 1.
  const Case cases[] = {
      {"lists come back as lists", R"({"GameMoves":[{"Id":0},{"Id":1}]})",
       R"({"GameMoves":[{"Id":0},{"Id":1}]})"},
      {"empty lists and objects are not kept",
       R"({"RoomName":"12345678","GameMoves":[],"Games":[],"Players":{"a":{"Id":"a"}}})",
       R"({"RoomName":"12345678","Players":{"a":{"Id":"a"}}})"},
      {"containers left empty are not kept either", R"({"a":{"b":{"c":[]}},"d":1})", R"({"d":1})"},
      {"nulls are dropped, so a list with a hole is an object", R"({"l":["x",null,"z"]})",
       R"({"l":{"0":"x","2":"z"}})"},
      {"keys 0..n-1 in any order read as a list", R"({"l":{"1":"b","0":"a"}})",
       R"({"l":["a","b"]})"},
      {"keys that only look like indexes stay an object", R"({"l":{"0":"a","01":"b"}})",
       R"({"l":{"0":"a","01":"b"}})"},
      {"insertion order is kept", R"({"z":1,"a":2,"m":3})", R"({"z":1,"a":2,"m":3})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriteThenRead({"room"}, Parse(c.written)), Parse(c.readBack));
  }
}

// Text may repeat a key, which no value can: the text must store as the value
// nlohmann reads from it, where the last value counts in the first one's place.
TEST(StoredFormTest, ARepeatedKeyStoresAsTheValueReadFromTheText) {
  struct Case {
    const char* text;
    const char* stored;  // "null": nothing to store
  };
  // In the first case 3 takes over the place of 1, so a stays ahead of b. A null holds its place
  // in the same way: in the fourth case a is first null, then 1, and still comes before b. In the
  // last one the empty list replaces [1] and is then dropped as empty, which leaves just b.
  const Case cases[] = {
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"a":1,"b":2,"a":null})", R"({"b":2})"},
      {R"({"a":{"x":1},"a":{}})", "null"},
      {R"({"a":null,"b":2,"a":1})", R"({"a":1,"b":2})"},
      {R"({"r":{"a":[1],"b":2,"a":[]}})", R"({"r":{"b":2}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<StoredValue> fromText =
        ParseToStored(c.text, {"usersdata", "u"}, {}, error);
    ASSERT_TRUE(fromText) << error;
    EXPECT_EQ(fromText->value, Parse(c.stored));
    EXPECT_EQ(fromText->size, fromText->value.is_null() ? 0 : fromText->value.dump().size())
        << "what a repeated key replaced is not counted";
    // Parse settles the repeats before ToStored sees the value, so this side of the comparison
    // never meets a repeated key.
    EXPECT_EQ(fromText->value, ToStored(Parse(c.text), {"usersdata", "u"}, {}, error)->value);
  }
}

TEST(StoredFormTest, AWriteReplacesItsSubtreeAndRemovalsPruneEmptyParents) {
  JsonTree tree;
  std::string error;
  // The text must be storable: the converted result is dereferenced without a check.
  auto set = [&](const TreePath& path, const char* text) {
    tree.Set(path, ToStored(Parse(text), path, {}, error)->value);
  };
  set({"gameRooms", "1"}, R"({"Players":{"a":{"Id":"a"},"b":{"Id":"b"}},"RoomState":"waiting"})");
  set({"gameRooms", "1", "Players"}, R"({"c":{"Id":"c"}})");
  // Set replaces and does not merge: a and b are gone, and c alone is left.
  EXPECT_EQ(ToClient(*tree.Find({"gameRooms", "1", "Players"})), Parse(R"({"c":{"Id":"c"}})"));

  // A null value removes. c was the last player, so Players goes with it, while RoomState keeps
  // the room itself alive.
  tree.Set({"gameRooms", "1", "Players", "c"}, Json());
  EXPECT_EQ(tree.Find({"gameRooms", "1", "Players"}), nullptr);
  EXPECT_NE(tree.Find({"gameRooms", "1"}), nullptr);

  tree.Set({"gameRooms", "1", "RoomState"}, Json());
  EXPECT_EQ(tree.Find({"gameRooms"}), nullptr) << "the emptied chain is gone up to the root";

  // Removing below a plain value, or where nothing is, changes nothing.
  set({"shareText"}, R"("hello")");
  tree.Set({"shareText", "x"}, Json());
  tree.Set({"nothing", "here"}, Json());
  EXPECT_EQ(*tree.Find({"shareText"}), "hello");
  EXPECT_EQ(tree.Find({"nothing"}), nullptr);
}

// Every key of the tree is found where it is, and keys that are not there
// are not found.
void ExpectFindsWhatItHolds(const JsonTree& tree, TreePath& path) {
  const Json* node = tree.Find(path);
  ASSERT_NE(node, nullptr) << JoinPath(path);
  if (!node->is_object()) return;
  path.push_back("absent");
  EXPECT_EQ(tree.Find(path), nullptr) << JoinPath(path);
  path.pop_back();
  for (auto member = node->begin(); member != node->end(); ++member) {
    path.push_back(member.key());
    // Compares addresses, not values. Many rooms are equal in content, so an index that led to the
    // wrong room would pass a comparison by value.
    EXPECT_EQ(tree.Find(path), &*member) << JoinPath(path);
    ExpectFindsWhatItHolds(tree, path);
    path.pop_back();
  }
}

// The marker cannot be mistaken for a stored value, because a string would be dumped with quotes
// around it.
std::string Found(const JsonTree& tree, const TreePath& path) {
  const Json* found = tree.Find(path);
  return found ? found->dump() : "(nothing)";
}

Json Room() {
  return Parse(R"({"RoomState":"waiting","Players":{"a":{"Id":"a"},"b":{"Id":"b"}}})");
}

Json List(int length) {
  Json list = Json::array();
  for (int i = 0; i < length; ++i) list.push_back(i);
  return list;
}

// Big objects get an index of their members; it changes how keys are
// found, never what is found or the order members are kept in. Trees that
// index objects from 2 or 5 members, or from the usual size, go through the
// same writes as a tree that never indexes and must hold the same.
TEST(JsonTreeTest, IndexedObjectsHoldAndFindWhatUnindexedOnesDo) {
  struct Step {
    const char* what;
    const char* path;  // "{i}" stands for each i from first to last by stride
    Json value;        // null removes
    // With the defaults the step runs once, for i = 0, which suits paths without "{i}".
    int first = 0;
    int last = 0;
    int stride = 1;
  };
  // The steps build on one another, so their order matters: a log must have grown before a later
  // step can shrink it. In room 7 the even keys 0 to 38 go first, then the odd ones from 39 down
  // to 9, which leaves 1, 3, 5 and 7.
  const Step steps[] = {
      {"rooms added past every threshold", "gameRooms/{i}", Room(), 0, 39},
      {"a log grows past them", "gameRooms/5/GameMoves/{i}", Parse(R"({"Id":1,"Action":"x"})"), 0,
       39},
      {"a log written whole", "gameRooms/6/GameMoves", List(40)},
      {"values replaced inside it", "gameRooms/6/GameMoves/{i}", "x", 0, 39, 13},
      {"values replaced in rooms", "gameRooms/{i}/RoomState", "playing", 0, 39, 3},
      // The values that replace them have keys the old ones held elsewhere.
      {"an indexed log replaced by a small one", "gameRooms/6/GameMoves",
       Parse(R"({"39":"last","0":"first"})")},
      {"a room holding an indexed log replaced whole", "gameRooms/5",
       Parse(R"({"GameMoves":{"39":1},"RoomState":"waiting"})")},
      {"another log grows", "gameRooms/7/GameMoves/{i}", 7, 0, 39},
      {"a plain value replaced by an object", "gameRooms/8/RoomState/x", 1},
      {"a removal below a plain value", "gameRooms/9/RoomState/x", Json()},
      {"a removal where nothing is", "gameRooms/99/Players/a", Json()},
      {"moves removed from the front", "gameRooms/7/GameMoves/{i}", Json(), 0, 38, 2},
      {"moves removed from the end, down below the thresholds", "gameRooms/7/GameMoves/{i}", Json(),
       39, 9, -2},
      {"players removed", "gameRooms/{i}/Players/a", Json(), 10, 39},
      {"the last players removed, emptying their maps", "gameRooms/{i}/Players/b", Json(), 10, 39},
      {"states removed, emptying the rooms, down below the thresholds", "gameRooms/{i}/RoomState",
       Json(), 10, 39},
      {"rooms added past the thresholds again", "gameRooms/{i}", Room(), 40, 79},
      {"rooms removed from the front, logs and all", "gameRooms/{i}", Json(), 0, 79},
      {"the whole tree written at once", "",
       Json{{"gameRooms", Json{{"r", Room()}}}, {"log", List(40)}, {"shareText", "hi"}}},
      {"a key past the threshold replaced", "log/35", "x"},
      {"a big object removed from its end", "log/{i}", Json(), 39, 0, -1},
  };

  // No object can have this many members, so this tree never builds an index and serves as the
  // reference.
  JsonTree never(std::numeric_limits<std::size_t>::max());
  std::vector<JsonTree> indexed;
  indexed.emplace_back(2);
  indexed.emplace_back(5);
  indexed.emplace_back();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The end test turns with the sign of the stride: 39 to 9 by -2 runs while i is at least 9.
    for (int i = step.first; step.stride > 0 ? i <= step.last : i >= step.last; i += step.stride) {
      std::string text = step.path;
      if (const std::size_t at = text.find("{i}"); at != std::string::npos) {
        text.replace(at, 3, std::to_string(i));
      }
      std::string error;
      const std::optional<TreePath> path = ParsePath(text, error);
      ASSERT_TRUE(path) << error;
      const std::optional<StoredValue> stored = ToStored(step.value, *path, {}, error);
      ASSERT_TRUE(stored) << error;
      // What Set returns is compared as well as what the tree holds afterwards. It is turned into
      // text at once, so nothing here depends on how long it stays valid.
      const std::string replaced = never.Set(*path, stored->value).dump();
      for (JsonTree& tree : indexed) {
        EXPECT_EQ(tree.Set(*path, stored->value).dump(), replaced) << text;
        EXPECT_EQ(Found(tree, *path), Found(never, *path)) << text;
      }
    }
    for (const JsonTree& tree : indexed) {
      // The dumps also show the order of members, which finding keys one by one would not.
      EXPECT_EQ(tree.Find({})->dump(), never.Find({})->dump());
      TreePath root;
      ExpectFindsWhatItHolds(tree, root);
      // A copy must find its own members: an index still pointing into the original would fail the
      // address comparison. The root path is empty again after the first walk, so it can be
      // reused.
      const JsonTree copy = tree;
      ExpectFindsWhatItHolds(copy, root);
    }
  }
  // The last step emptied the log from its end, so the log itself is pruned and the other two
  // top-level keys remain.
  EXPECT_EQ(never.Find({})->dump(),
            R"({"gameRooms":{"r":)" + Room().dump() + R"(},"shareText":"hi"})");
}

TEST(StoredFormTest, RefusesKeysThatBreakPathsAndTooDeepValues) {
  // One key for each way to break a path: the separator, reserved characters, a control character
  // and an empty name.
  for (const char* key : {"a/b", "a.b", "#", "$x", "[", "]", "tab\there", ""}) {
    SCOPED_TRACE(key);
    Json value = Json::object();
    value["ok"] = Json::object();
    // The bad key sits one level down, so the message has to name the object holding it,
    // usersdata/u/ok, and not just the path written to.
    value["ok"][key] = 1;
    for (bool fromText : {false, true}) {
      std::string error;
      EXPECT_FALSE(fromText ? ParseToStored(value.dump(), {"usersdata", "u"}, {}, error)
                            : ToStored(value, {"usersdata", "u"}, {}, error));
      EXPECT_NE(error.find("Invalid key"), std::string::npos) << error;
      EXPECT_NE(error.find("usersdata/u/ok"), std::string::npos) << error;
    }
  }

  for (const char* path : {"usersdata/a.b", "gameRooms/1$/Players", "usersdata/[x]"}) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_FALSE(ParsePath(path, error));
    EXPECT_NE(error.find("Invalid key"), std::string::npos) << error;
  }
  std::string unused;
  // Empty segments are skipped, so leading, trailing and doubled slashes do not count as empty
  // keys.
  EXPECT_EQ(ParsePath("/gameRooms//12345678/GameMoves/", unused),
            (TreePath{"gameRooms", "12345678", "GameMoves"}));

  Json deep = 1;
  // Json::array is needed to add a level each round; with plain braces around one Json, some
  // compilers copy it instead of wrapping it.
  for (int i = 0; i < 40; ++i) deep = Json::array({deep});
  std::string error;
  EXPECT_FALSE(ToStored(deep, {"usersdata", "u"}, {}, error));
  EXPECT_NE(error.find("nested deeper"), std::string::npos);
  EXPECT_FALSE(ParseToStored(deep.dump(), {"usersdata", "u"}, {}, error));
  // The text ends in the middle of an object, so it fails as JSON before any key or depth could be
  // at fault.
  EXPECT_FALSE(ParseToStored("{\"a\":", {"usersdata", "u"}, {}, error));
  EXPECT_NE(error.find("Invalid JSON text"), std::string::npos) << error;
}

}  // namespace
}  // namespace vesk::services::backend

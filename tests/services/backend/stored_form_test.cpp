#include "services/backend/stored_form.h"
#include "services/backend/json_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::services::backend {
namespace {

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
  return found ? ToClient(*found) : Json();
}

TEST(StoredFormTest, ReadsBackWhatWasWrittenInItsStoredShape) {
  struct Case {
    const char* name;
    const char* written;
    const char* readBack;
  };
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
    EXPECT_EQ(fromText->value, ToStored(Parse(c.text), {"usersdata", "u"}, {}, error)->value);
  }
}

TEST(StoredFormTest, AWriteReplacesItsSubtreeAndRemovalsPruneEmptyParents) {
  JsonTree tree;
  std::string error;
  auto set = [&](const TreePath& path, const char* text) {
    tree.Set(path, ToStored(Parse(text), path, {}, error)->value);
  };
  set({"gameRooms", "1"}, R"({"Players":{"a":{"Id":"a"},"b":{"Id":"b"}},"RoomState":"waiting"})");
  set({"gameRooms", "1", "Players"}, R"({"c":{"Id":"c"}})");
  EXPECT_EQ(ToClient(*tree.Find({"gameRooms", "1", "Players"})), Parse(R"({"c":{"Id":"c"}})"));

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

TEST(StoredFormTest, RefusesKeysThatBreakPathsAndTooDeepValues) {
  for (const char* key : {"a/b", "a.b", "#", "$x", "[", "]", "tab\there", ""}) {
    SCOPED_TRACE(key);
    Json value = Json::object();
    value["ok"] = Json::object();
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
  EXPECT_EQ(ParsePath("/gameRooms//12345678/GameMoves/", unused),
            (TreePath{"gameRooms", "12345678", "GameMoves"}));

  Json deep = 1;
  for (int i = 0; i < 40; ++i) deep = Json::array({deep});
  std::string error;
  EXPECT_FALSE(ToStored(deep, {"usersdata", "u"}, {}, error));
  EXPECT_NE(error.find("nested deeper"), std::string::npos);
  EXPECT_FALSE(ParseToStored(deep.dump(), {"usersdata", "u"}, {}, error));
  EXPECT_FALSE(ParseToStored("{\"a\":", {"usersdata", "u"}, {}, error));
  EXPECT_NE(error.find("Invalid JSON text"), std::string::npos) << error;
}

}  // namespace
}  // namespace vesk::services::backend

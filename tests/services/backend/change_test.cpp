/*
 * Checks how a Change hands out one stored value, either as JSON through Value() or as a
 * subscriber's own form through Derived. Derived takes two functions: one builds the form from the
 * value, the other points to the value inside the form, or gives null if the form keeps none. The
 * tests ask in both orders, because the value may move into the first form and must still read the
 * same afterwards.
 */
#include "services/backend/change.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace vesk::services::backend {
namespace {

using Json = nlohmann::ordered_json;

// A subscriber's form that keeps the value, as the client SDK's event does.
struct Kept {
  bool exists;
  Json value;
};

std::shared_ptr<const Kept> KeptOf(const Change& change) {
  return change.Derived<Kept>(
      [](Json value, bool exists) {
        return Kept{exists, std::move(value)};
      },
      [](const Kept& kept) { return &kept.value; });
}

TEST(ChangeTest, AnOwnedValueIsMovedIntoTheFirstFormAndStillReadsAsTheValue) {
  const Json room = {{"RoomName", "12345678"}, {"GameMoves", Json::array({{{"Id", 0}}})}};
  for (bool valueFirst : {false, true}) {
    SCOPED_TRACE(valueFirst ? "value asked first" : "form asked first");
    const std::shared_ptr<const Change> change = Change::Owning(room);
    if (valueFirst) {
      ASSERT_EQ(*change->Value(), room);
    }
    const std::shared_ptr<const Kept> kept = KeptOf(*change);
    EXPECT_TRUE(kept->exists);
    EXPECT_EQ(kept->value, room);
    ASSERT_TRUE(change->Value());
    EXPECT_EQ(*change->Value(), room);
    EXPECT_EQ(KeptOf(*change), kept) << "one form, shared";
    if (!valueFirst) {
      // Equal addresses prove that Value() reads the form's own member. This is checked only when
      // the form was asked for first, before the value had been handed out.
      EXPECT_EQ(change->Value().get(), &kept->value) << "held once, not copied";
    }
  }
}

TEST(ChangeTest, NothingStoredStaysNothingWhicheverIsAskedFirst) {
  for (bool valueFirst : {false, true}) {
    SCOPED_TRACE(valueFirst ? "value asked first" : "form asked first");
    const std::shared_ptr<const Change> change = Change::Owning(std::nullopt);
    if (valueFirst) {
      EXPECT_EQ(change->Value(), nullptr);
    }
    EXPECT_FALSE(KeptOf(*change)->exists);
    EXPECT_EQ(change->Value(), nullptr);
  }
  // A Change built directly from a null pointer has to report a missing value just as
  // Owning(std::nullopt) does.
  const Change ready(nullptr);
  EXPECT_FALSE(KeptOf(ready)->exists);
}

TEST(ChangeTest, AnotherFormTypeGetsItsOwnCopyAndOnlyOneSubscriberPrepares) {
  const std::shared_ptr<const Change> change = Change::Owning(Json{{"a", 1}});
  const std::shared_ptr<const Kept> kept = KeptOf(*change);
  // This form keeps no JSON, so its second function returns null. The value already sits in kept,
  // which must not be emptied to build the text.
  const auto text = change->Derived<std::string>([](Json value, bool) { return value.dump(); },
                                                 [](const std::string&) { return nullptr; });
  EXPECT_EQ(*text, R"({"a":1})");
  EXPECT_EQ(kept->value, (Json{{"a", 1}})) << "the first form keeps its value";

  EXPECT_TRUE(change->FirstToPrepare());
  EXPECT_FALSE(change->FirstToPrepare());
}

}  // namespace
}  // namespace vesk::services::backend

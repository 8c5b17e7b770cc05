#include "services/backend/record_sizes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "services/backend/json_text_size.h"
#include "services/backend/stored_form.h"

namespace vesk::services::backend {
namespace {

// The largest record of value (the root, or the object of a top-level key
// when top is given), each measured whole.
std::size_t LargestRecord(const Json* value, const std::string* top = nullptr) {
  std::size_t largest = 0;
  if (!value) return largest;
  if (top || !value->is_object()) {
    if (!value->is_object()) return JsonTextSize(*value);
    for (const auto& [key, record] : value->items()) {
      largest = std::max(largest, JsonTextSize(record));
    }
    return largest;
  }
  for (const auto& [key, child] : value->items()) {
    largest = std::max(largest, LargestRecord(&child, &key));
  }
  return largest;
}

// The largest of the records a write at path leaves in tree.
std::size_t LeftByWrite(const JsonTree& tree, const TreePath& path) {
  if (path.size() >= 2) {
    const Json* record = tree.Find({path[0], path[1]});
    return record ? JsonTextSize(*record) : 0;
  }
  return path.empty() ? LargestRecord(tree.Find({})) : LargestRecord(tree.Find(path), &path[0]);
}

struct Step {
  TreePath path;
  const char* value;  // JSON text; null removes
};

// Every shape a write can give a record.
const Step kSteps[] = {
    {{"r", "a"}, R"({"x":{"y":1},"z":"text"})"},   // a whole record
    {{"r", "a", "x", "y"}, "-12345"},              // a leaf replaced
    {{"r", "a", "x", "w"}, R"("a new member")"},   // a member added
    {{"r", "a", "p", "q", "s"}, "true"},           // objects made on the way
    {{"r", "a", "z", "deeper"}, "1"},              // a plain value gives way
    {{"r", "a", "z", "deeper", "x"}, "null"},      // nothing below a plain value
    {{"r", "a", "p", "q", "s"}, "null"},           // a removal that empties objects
    {{"r", "a", "x", "y"}, "null"},                // a removal that leaves siblings
    {{"r", "b", "k"}, R"({"l":[1,2,3],"m":{}})"},  // a record made below its path
    {{"r", "a"}, "null"},                          // a record removed whole
    {{"r", "a", "again"}, R"("back")"},            // and made again
    {{"r"}, R"({"a":{"n":1},"c":{"m":"x"}})"},     // a top-level key written whole
    {{"r", "c", "m"}, R"("a longer text than before")"},
    {{"r", "c", "m"}, "null"},  // the record left empty goes
    {{"r", "c", "m", "n"}, R"(["re","made"])"},
    {{"t"}, R"("a top-level plain value")"},
    {{}, R"({"r":{"a":{"n":2}},"t":"root"})"},  // the root
    {{"r", "a", "n"}, R"({"list":[1.5,false,"x"]})"},
    {{"r", "a", "n", "list", "1"}, R"({"grown":[true,true]})"},
};

// A step as the service meets it: its value in stored form, and what the
// records it leaves in tree weigh at most when it is applied.
struct Write {
  StoredValue stored;
  std::size_t leaves;
  // A removal below a record, which only takes away: it always fits.
  bool onlyTakes;
};

Write Measure(const JsonTree& tree, const Step& step) {
  std::string error;
  std::optional<StoredValue> stored = ToStored(Json::parse(step.value), step.path, {}, error);
  EXPECT_TRUE(stored) << error;
  if (!stored) return Write{};
  JsonTree after = tree;
  static_cast<void>(after.Set(step.path, stored->value));
  const bool onlyTakes = step.path.size() > 2 && stored->value.is_null();
  return Write{std::move(*stored), LeftByWrite(after, step.path), onlyTakes};
}

void Apply(JsonTree& tree, RecordSizes& sizes, const Step& step, Write write,
           std::variant<RecordSizes::Update, std::string> checked) {
  static_cast<void>(tree.Set(step.path, std::move(write.stored.value)));
  sizes.Apply(step.path, std::get<RecordSizes::Update>(std::move(checked)));
}

// At the edge of the limit the records are measured: a write fits a limit
// of exactly what it leaves, and not one byte less.
TEST(RecordSizesTest, AWriteFitsALimitOfWhatItLeavesAndNotOneByteLess) {
  JsonTree tree;
  RecordSizes sizes;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(JoinPath(step.path) + " = " + step.value);
    Write write = Measure(tree, step);
    const StoredValue& stored = write.stored;
    if (write.leaves > 0) {
      const auto tight = sizes.Check(tree, step.path, stored.value, stored.size, write.leaves - 1);
      EXPECT_EQ(std::holds_alternative<std::string>(tight), !write.onlyTakes);
    }
    auto fitting = sizes.Check(tree, step.path, stored.value, stored.size, write.leaves);
    ASSERT_TRUE(std::holds_alternative<RecordSizes::Update>(fitting))
        << std::get<std::string>(fitting);
    Apply(tree, sizes, step, std::move(write), std::move(fitting));
  }
}

// Between the edges the sizes kept are bounds: under any limit, a write is
// refused exactly when a record it leaves, measured whole, would not fit.
TEST(RecordSizesTest, RefusesExactlyTheWritesThatWouldTakeARecordPastItsLimit) {
  for (const std::size_t limit : {8, 16, 24, 32, 40, 48, 56, 64, 80, 100, 1000}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    JsonTree tree;
    RecordSizes sizes;
    for (const Step& step : kSteps) {
      SCOPED_TRACE(JoinPath(step.path) + " = " + step.value);
      Write write = Measure(tree, step);
      const bool fits = write.onlyTakes || write.leaves <= limit;
      auto checked = sizes.Check(tree, step.path, write.stored.value, write.stored.size, limit);
      ASSERT_EQ(std::holds_alternative<RecordSizes::Update>(checked), fits);
      if (!fits) {
        EXPECT_NE(std::get<std::string>(checked).find("bytes one record may hold"),
                  std::string::npos);
        continue;
      }
      Apply(tree, sizes, step, std::move(write), std::move(checked));
    }
  }
}

}  // namespace
}  // namespace vesk::services::backend

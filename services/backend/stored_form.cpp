#include "services/backend/stored_form.h"

#include <charconv>
#include <utility>
#include <vector>

#include "services/backend/json_text_size.h"
#include "services/backend/object_members.h"
#include "services/backend/plain_json_reader.h"
#include "services/backend/utf8_text.h"

namespace vesk::services::backend {

namespace {

// Builds the stored form from a stream of value events, whether they come
// from walking a value or from parsing text.
class StoredBuilder {
 public:
  StoredBuilder(const TreePath& base, const ValueLimits& limits) : base_(base), limits_(limits) {}

  bool Leaf(Json value) {
    const std::size_t size = ScalarTextSize(value);
    Insert(NextKey(), std::move(value), size);
    return true;
  }

  bool StartContainer(bool isArray) {
    std::string key = NextKey();
    if (base_.size() + depth_ >= limits_.depth) {
      error_ = "Invalid value at \"" + Where() + "\": nested deeper than " +
               std::to_string(limits_.depth) + " levels";
      return false;
    }
    // Frames are reused, so their member lists keep their room.
    if (depth_ == stack_.size()) stack_.emplace_back();
    Frame& frame = stack_[depth_++];
    frame.isArray = isArray;
    frame.nextIndex = 0;
    frame.key = std::move(key);
    frame.members.clear();
    frame.size = 0;
    return true;
  }

  bool Key(const std::string& key) {
    if (!IsValidKey(key)) {
      error_ = InvalidKeyMessage(key, Where());
      return false;
    }
    pendingKey_ = key;
    return true;
  }

  bool EndContainer() {
    Frame& frame = stack_[--depth_];
    Json value;
    for (auto& [key, member] : frame.members) {
      if (member.is_null()) continue;  // it only held its key's place
      if (value.is_null()) {
        value = Json::object();
        value.get_ref<Json::object_t&>().reserve(frame.members.size());
      }
      AppendMember(value.get_ref<Json::object_t&>(), std::move(key), std::move(member));
    }
    const std::size_t size = value.is_null() ? 0 : 1 + frame.size;
    if (depth_ == 0) {
      result_ = StoredValue{std::move(value), size};
    } else {
      Insert(std::move(frame.key), std::move(value), size);
    }
    return true;
  }

  // What only a value can hold wrong: JSON text that reached here has been
  // read by a parser that hands valid UTF-8 alone (the plain reader takes
  // ASCII, nlohmann checks every string).
  bool CheckText(const std::string& text) {
    const std::optional<std::size_t> bad = FirstInvalidUtf8(text);
    if (!bad) return true;
    TreePath where = base_;
    for (std::size_t i = 1; i < depth_; ++i) where.push_back(stack_[i].key);
    if (depth_ > 0) {
      const Frame& top = stack_[depth_ - 1];
      where.push_back(top.isArray ? std::to_string(top.nextIndex) : pendingKey_);
    }
    error_ = "Invalid text at \"" + JoinPath(where) + "\": not valid UTF-8 (byte " +
             std::to_string(*bad) + " of \"" + ShownText(text) + "\")";
    return false;
  }

  // Counts a value's JSON text against the write's limit.
  bool Spend(std::size_t bytes) {
    written_ += bytes;
    if (written_ <= limits_.writeBytes) return true;
    error_ = "Write refused at \"" + JoinPath(base_) + "\": larger than the " +
             std::to_string(limits_.writeBytes) + " bytes one write may hold";
    return false;
  }

  StoredValue TakeResult() { return std::move(result_); }
  void SetError(std::string error) { error_ = std::move(error); }
  const std::string& Error() const { return error_; }

 private:
  struct Frame {
    bool isArray;
    std::size_t nextIndex;
    std::string key;  // where it goes in its parent
    // Gathered as movable pairs; they become the object at its end.
    std::vector<std::pair<std::string, Json>> members;
    // What the members' JSON text takes (see JsonTextSize).
    std::size_t size;
  };

  // The key of the value now starting: its index in an array, else the key
  // just read. A dropped item still takes its index.
  std::string NextKey() {
    if (depth_ == 0) return {};
    Frame& top = stack_[depth_ - 1];
    return top.isArray ? std::to_string(top.nextIndex++) : pendingKey_;
  }

  // size: the value's JsonTextSize.
  void Insert(std::string key, Json value, std::size_t size) {
    if (depth_ == 0) {
      result_ = StoredValue{std::move(value), size};
      return;
    }
    Frame& top = stack_[depth_ - 1];
    if (!top.isArray) {
      // A repeated key: the last value counts, in the first one's place, as
      // when the text is read into a value first; a last value that stores
      // nothing (null) leaves nothing. Indexes never repeat.
      for (auto& [earlierKey, earlier] : top.members) {
        if (earlierKey == key) {
          if (!earlier.is_null()) top.size -= MemberTextSize(key) + JsonTextSize(earlier);
          if (!value.is_null()) top.size += MemberTextSize(key) + size;
          earlier = std::move(value);
          return;
        }
      }
    } else if (value.is_null()) {
      return;
    }
    // An object's member that stores nothing still holds its key's place.
    if (!value.is_null()) top.size += MemberTextSize(key) + size;
    top.members.emplace_back(std::move(key), std::move(value));
  }

  std::string Where() const {
    TreePath path = base_;
    for (std::size_t i = 1; i < depth_; ++i) path.push_back(stack_[i].key);
    return JoinPath(path);
  }

  const TreePath& base_;
  const ValueLimits& limits_;
  std::size_t written_ = 0;
  std::vector<Frame> stack_;  // the open containers are the first depth_
  std::size_t depth_ = 0;
  std::string pendingKey_;
  StoredValue result_;
  std::string error_;
};

// Sizes are counted as the compact text would have them, one separator
// for every value.
bool Walk(const Json& value, StoredBuilder& builder) {
  if (!value.is_object() && !value.is_array()) {
    if (!builder.Spend(ScalarTextSize(value) + 1)) return false;
    if (value.is_string() && !builder.CheckText(value.get_ref<const std::string&>())) return false;
    return builder.Leaf(value);
  }
  if (!builder.Spend(2) || !builder.StartContainer(value.is_array())) return false;
  if (value.is_array()) {
    for (const Json& item : value) {
      if (!Walk(item, builder)) return false;
    }
  } else {
    for (const auto& [key, child] : value.items()) {
      if (!builder.Spend(key.size() + 3) || !builder.Key(key) || !Walk(child, builder)) {
        return false;
      }
    }
  }
  return builder.EndContainer();
}

std::string PathTooDeep(const TreePath& path, std::size_t depth) {
  return "Invalid path \"" + JoinPath(path) + "\": deeper than " + std::to_string(depth) +
         " levels";
}

// Feeds the parser's events to a builder.
class StoredSax {
 public:
  explicit StoredSax(StoredBuilder& builder) : builder_(builder) {}

  bool null() { return builder_.Leaf(Json()); }
  bool boolean(bool value) { return builder_.Leaf(value); }
  bool number_integer(Json::number_integer_t value) { return builder_.Leaf(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return builder_.Leaf(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return builder_.Leaf(value); }
  bool string(std::string& value) { return builder_.Leaf(std::move(value)); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return builder_.StartContainer(false); }
  bool key(std::string& key) { return builder_.Key(key); }
  bool end_object() { return builder_.EndContainer(); }
  bool start_array(std::size_t) { return builder_.StartContainer(true); }
  bool end_array() { return builder_.EndContainer(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // The parser quotes what it read, which may be the text's bad bytes.
    builder_.SetError("Invalid JSON text: " + ShownText(error.what(), std::string_view::npos));
    return false;
  }

 private:
  StoredBuilder& builder_;
};

// The index a key names when it is written the way an array index is.
std::optional<std::size_t> IndexKey(const std::string& key) {
  if (key.empty() || (key.size() > 1 && key[0] == '0')) return std::nullopt;
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
  if (error != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return index;
}

// The children of stored in index order when its keys are exactly "0".."n-1".
std::optional<std::vector<const Json*>> AsList(const Json& stored) {
  // Most objects are records, told apart by their first key alone.
  const auto& members = stored.get_ref<const Json::object_t&>();
  if (!members.empty() && !IndexKey(members.begin()->first)) return std::nullopt;
  std::vector<const Json*> items(stored.size(), nullptr);
  for (const auto& [key, child] : members) {
    const std::optional<std::size_t> index = IndexKey(key);
    if (!index || *index >= items.size() || items[*index]) return std::nullopt;
    items[*index] = &child;
  }
  return items;
}

}  // namespace

std::optional<StoredValue> ToStored(const Json& value, const TreePath& path,
                                    const ValueLimits& limits, std::string& error) {
  if (path.size() > limits.depth) {
    error = PathTooDeep(path, limits.depth);
    return std::nullopt;
  }
  StoredBuilder builder(path, limits);
  if (!Walk(value, builder)) {
    error = builder.Error();
    return std::nullopt;
  }
  return builder.TakeResult();
}

std::optional<StoredValue> ParseToStored(std::string_view text, const TreePath& path,
                                         const ValueLimits& limits, std::string& error) {
  if (path.size() > limits.depth) {
    error = PathTooDeep(path, limits.depth);
    return std::nullopt;
  }
  if (text.size() > limits.writeBytes) {
    error = "Write refused at \"" + JoinPath(path) + "\": " + std::to_string(text.size()) +
            " bytes of JSON text, more than the " + std::to_string(limits.writeBytes) +
            " bytes one write may hold";
    return std::nullopt;
  }
  {
    StoredBuilder builder(path, limits);
    StoredSax sax(builder);
    switch (PlainJsonReader::Read(text, sax)) {
      case PlainJsonReader::Outcome::Read:
        return builder.TakeResult();
      case PlainJsonReader::Outcome::Refused:
        error = builder.Error();
        return std::nullopt;
      case PlainJsonReader::Outcome::Unsure:
        break;
    }
  }
  StoredBuilder builder(path, limits);
  StoredSax sax(builder);
  if (!Json::sax_parse(text.begin(), text.end(), &sax)) {
    error = builder.Error().empty() ? "Invalid JSON text" : builder.Error();
    return std::nullopt;
  }
  return builder.TakeResult();
}

Json ToClient(const Json& stored) {
  if (!stored.is_object()) return stored;
  if (std::optional<std::vector<const Json*>> items = AsList(stored)) {
    Json list = Json::array();
    auto& array = list.get_ref<Json::array_t&>();
    array.reserve(items->size());
    for (const Json* item : *items) array.push_back(ToClient(*item));
    return list;
  }
  Json object = Json::object();
  auto& children = object.get_ref<Json::object_t&>();
  children.reserve(stored.size());
  for (const auto& [key, child] : stored.get_ref<const Json::object_t&>()) {
    AppendMember(children, key, ToClient(child));
  }
  return object;
}

std::string DatabaseText(const Json& value, bool& replaced) {
  replaced = false;
  try {
    return value.dump();
  } catch (const Json::type_error&) {
    replaced = true;
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace vesk::services::backend

/*
 * Builds the names of the store's Redis keys and channels, and reads record keys and presence
 * channels back into what they were made from. Most names put their identifier in braces, which
 * Redis Cluster treats as a hash tag: names with the same tag fall in the same slot. A builder and
 * its reader repeat the same prefix, so they must change together.
 */
#include "services/redis_store/redis_keys.h"

namespace vesk::services::redis_store {

namespace {

// "gameRooms:{12345678}" for a second-level record, "{shareText}" for a
// top-level one.
std::string Tagged(const backend::TreePath& record) {
  // Only the first two keys count, so a deeper path such as a/b/c gets the same name as its
  // record, "a:{b}".
  if (record.size() >= 2) return record[0] + ":{" + record[1] + "}";
  return "{" + (record.empty() ? std::string() : record[0]) + "}";
}

}  // namespace

std::string RecordKey(const backend::TreePath& record) { return "vesk:record:" + Tagged(record); }

std::string ChangeChannel(const backend::TreePath& record) {
  return "vesk:change:" + Tagged(record);
}

std::optional<backend::TreePath> RecordOfKey(std::string_view key) {
  constexpr std::string_view kPrefix = "vesk:record:";
  if (!key.starts_with(kPrefix) || !key.ends_with("}")) return std::nullopt;
  key.remove_prefix(kPrefix.size());
  key.remove_suffix(1);
  backend::TreePath record;
  if (key.starts_with("{")) {
    record = {std::string(key.substr(1))};
  } else {
    // The closing brace is already gone here: "vesk:record:gameRooms:{12}" has become
    // "gameRooms:{12", which splits into gameRooms and 12.
    const std::size_t split = key.find(":{");
    if (split == std::string_view::npos) return std::nullopt;
    record = {std::string(key.substr(0, split)), std::string(key.substr(split + 2))};
  }
  // Keys holding braces of their own could be read more than one way.
  if (RecordKey(record) != std::string(kPrefix) + std::string(key) + "}") return std::nullopt;
  // IsValidKey accepts braces, so they are refused separately. It also turns away empty parts, as
  // in "vesk:record:{}", which passes the rebuild check above.
  for (const std::string& part : record) {
    if (!backend::IsValidKey(part) || part.find_first_of("{}") != std::string::npos) {
      return std::nullopt;
    }
  }
  return record;
}

std::string ConnectedKey(std::string_view node) {
  return "vesk:connected:" + std::string(node);
}

std::string ChannelMembersKey(std::string_view channel) {
  return "vesk:channel:{" + std::string(channel) + "}";
}

std::string CamerasOffKey(std::string_view channel) {
  return "vesk:cameras-off:{" + std::string(channel) + "}";
}

std::string PresenceChannel(std::string_view channel) {
  return "vesk:presence:{" + std::string(channel) + "}";
}

std::optional<std::string> ChannelOfPresence(std::string_view name) {
  constexpr std::string_view kPrefix = "vesk:presence:{";
  if (!name.starts_with(kPrefix) || !name.ends_with("}")) return std::nullopt;
  // The prefix ends in "{" and the name in "}", so the name is at least one character longer than
  // the prefix and the subtraction cannot wrap. Empty braces give an empty string, not nullopt.
  return std::string(name.substr(kPrefix.size(), name.size() - kPrefix.size() - 1));
}

std::string ParticipantKey(std::string_view account) {
  return "vesk:participant:{" + std::string(account) + "}";
}

// No braces are added around node, unlike the names built from a channel or account.
std::string NodeKey(std::string_view node) { return "vesk:node:" + std::string(node); }

// Shares its tag with RecordKey and ChangeChannel for the same record, which keeps the turn and
// record keys in one cluster slot.
std::string TurnKey(const backend::TreePath& record) { return "vesk:turn:" + Tagged(record); }

std::string AccountKey(std::string_view emailKey) {
  return "vesk:account:{" + std::string(emailKey) + "}";
}

std::string AccountOfUidKey(std::string_view uid) {
  return "vesk:account-of:{" + std::string(uid) + "}";
}

std::string TokenKey(backend::TokenKind kind, std::string_view tokenHash) {
  // Any kind other than PasswordReset is named "resume", so a new kind would share those keys
  // until it gets a name here.
  const char* kind_name = kind == backend::TokenKind::PasswordReset ? "reset" : "resume";
  return std::string("vesk:token:") + kind_name + ":{" + std::string(tokenHash) + "}";
}

}  // namespace vesk::services::redis_store

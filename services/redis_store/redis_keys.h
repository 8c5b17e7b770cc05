#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/backend/account_store.h"
#include "services/backend/tree_path.h"

namespace vesk::services::redis_store {

// The names of what the store keeps in Redis. Every key of a record carries
// the record's own key in braces, a hash tag, so that a Redis Cluster keeps a
// room (vesk:record:gameRooms:{12345678}) and its channel on one shard.
std::string RecordKey(const backend::TreePath& record);
std::string ChangeChannel(const backend::TreePath& record);
// Which node's write to the record goes first, for a short while.
std::string TurnKey(const backend::TreePath& record);
// The record a key of RecordKey names; none for any other key.
std::optional<backend::TreePath> RecordOfKey(std::string_view key);
inline constexpr std::string_view kRecordKeys = "vesk:record:*";
// Each node's connected accounts, and who keeps the house.
std::string ConnectedKey(std::string_view node);
inline constexpr std::string_view kConnectedKeys = "vesk:connected:*";
inline constexpr std::string_view kHousekeeperKey = "vesk:housekeeper";
std::string AccountKey(std::string_view emailKey);
std::string AccountOfUidKey(std::string_view uid);
std::string TokenKey(backend::TokenKind kind, std::string_view tokenHash);
inline constexpr std::string_view kEventsKey = "vesk:events";
// The video channels' membership across nodes (see redis_presence.h).
std::string ChannelMembersKey(std::string_view channel);
// The uids in a channel whose camera is off.
std::string CamerasOffKey(std::string_view channel);
std::string PresenceChannel(std::string_view channel);
// The video channel of a presence channel; none for another name.
std::optional<std::string> ChannelOfPresence(std::string_view name);
std::string ParticipantKey(std::string_view account);
std::string NodeKey(std::string_view node);

}  // namespace vesk::services::redis_store

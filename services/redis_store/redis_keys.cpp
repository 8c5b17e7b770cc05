#include "services/redis_store/redis_keys.h"

namespace vesk::services::redis_store {

namespace {

// "gameRooms:{12345678}" for a second-level record, "{shareText}" for a
// top-level one.
std::string Tagged(const backend::TreePath& record) {
  if (record.size() >= 2) return record[0] + ":{" + record[1] + "}";
  return "{" + (record.empty() ? std::string() : record[0]) + "}";
}

}  // namespace

std::string RecordKey(const backend::TreePath& record) { return "vesk:record:" + Tagged(record); }

std::string ChangeChannel(const backend::TreePath& record) {
  return "vesk:change:" + Tagged(record);
}

std::string AccountKey(std::string_view emailKey) {
  return "vesk:account:{" + std::string(emailKey) + "}";
}

std::string AccountOfUidKey(std::string_view uid) {
  return "vesk:account-of:{" + std::string(uid) + "}";
}

std::string TokenKey(backend::TokenKind kind, std::string_view tokenHash) {
  const char* kind_name = kind == backend::TokenKind::PasswordReset ? "reset" : "resume";
  return std::string("vesk:token:") + kind_name + ":{" + std::string(tokenHash) + "}";
}

}  // namespace vesk::services::redis_store

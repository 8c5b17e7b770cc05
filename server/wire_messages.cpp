/*
 * Turns answers, notifications and video events into the JSON text of one message each. Small
 * messages are built as a Json object and dumped by WireText, while those that carry a stored
 * value are joined from string pieces around its dumped text. In the joined ones, text that varies
 * still passes through WireText, which quotes and escapes it; only numbers, booleans and fixed
 * keys are appended bare.
 */
#include "server/wire_messages.h"

#include <type_traits>
#include <variant>

namespace vesk::server {

namespace {

std::string ValueText(const services::backend::JsonValue& value) {
  return value ? WireText(*value) : "null";
}

// Begins with a comma and ends with the closing brace because NotificationText writes the opening
// part. Nothing that differs between subscribers may go in here, since the change keeps the first
// result for all of them.
std::string NotificationTail(const services::backend::Change& change) {
  return ",\"path\":" + WireText(Json(change.WrittenPath())) +
         ",\"value\":" + ValueText(change.WrittenValue()) + "}";
}

}  // namespace

std::string WireText(const Json& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string WelcomeText(std::chrono::milliseconds heartbeat) {
  return WireText({{"welcome", "vesk"}, {"version", 1}, {"heartbeat", heartbeat.count()}});
}

std::string HelloRefusalText(std::string_view error) {
  return WireText({{"error", error}});
}

std::string OkText(std::uint64_t id, const Json& fields) {
  std::string text = "{\"id\":" + std::to_string(id) + ",\"ok\":true";
  if (!fields.empty()) {
    // With id 7 and fields {"uid":"a"}, the text so far is {"id":7,"ok":true and the comma and
    // "uid":"a"} follow, so the closing brace of fields also closes the message. Empty fields skip
    // this, or a stray comma would be left.
    const std::string members = WireText(fields);
    text += ',';
    text.append(members, 1, std::string::npos);  // without its opening brace
    return text;
  }
  return text + '}';
}

std::string FailureText(std::uint64_t id, std::string_view error) {
  return WireText({{"id", id}, {"ok", false}, {"error", error}});
}

std::string SessionText(std::uint64_t id, const services::backend::Account& account,
                        std::string_view token) {
  return OkText(id, {{"uid", account.uid},
                     {"email", account.email},
                     {"displayName", account.displayName},
                     {"token", token}});
}

std::string ReadText(std::uint64_t id, const services::backend::JsonValue& value) {
  return "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"exists\":" + (value ? "true" : "false") +
         ",\"value\":" + ValueText(value) + "}";
}

std::string SubscribedText(std::uint64_t id, std::uint64_t sub,
                           const services::backend::JsonValue& value) {
  return "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"sub\":" + std::to_string(sub) +
         ",\"value\":" + ValueText(value) + "}";
}

std::string NotificationText(std::uint64_t sub, std::uint64_t seq,
                             const services::backend::Change& change) {
  // A removal at path "a", as number 9 for subscription 3, gives
  // {"sub":3,"seq":9,"path":"a","value":null}.
  return "{\"sub\":" + std::to_string(sub) + ",\"seq\":" + std::to_string(seq) +
         change.WrittenText(&NotificationTail);
}

std::vector<std::string> VideoEventTexts(const std::vector<video_protocol::Event>& events) {
  std::vector<std::string> texts;
  for (const video_protocol::Event& event : events) {
    std::visit(
        [&texts](const auto& told) {
          using Told = std::decay_t<decltype(told)>;
          // An event type that matches no branch adds nothing, so there may be fewer texts than
          // events; their order is kept.
          if constexpr (std::is_same_v<Told, video_protocol::UserJoined>) {
            texts.push_back(WireText({{"video", "joined"}, {"uid", told.uid}}));
          } else if constexpr (std::is_same_v<Told, video_protocol::UserOffline>) {
            texts.push_back(WireText({{"video", "offline"},
                                      {"uid", told.uid},
                                      {"reason", static_cast<int>(told.reason)}}));
          } else if constexpr (std::is_same_v<Told, video_protocol::ConnectionLost>) {
            texts.push_back(WireText({{"video", "lost"}}));
          } else if constexpr (std::is_same_v<Told, video_protocol::CameraChanged>) {
            texts.push_back(WireText({{"video", "camera"}, {"uid", told.uid}, {"on", told.on}}));
          }
        },
        event);
  }
  return texts;
}

}  // namespace vesk::server

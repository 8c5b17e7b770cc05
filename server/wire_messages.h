#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/video_channel.h"
#include "services/backend/change.h"
#include "services/backend/service.h"

namespace vesk::server {

using Json = nlohmann::ordered_json;

// The texts the server sends (docs/PROTOCOL.md). None throws: text that is
// not valid UTF-8 (a refused key quoted in a failure, say) goes out with
// replacement characters. Values are spliced in as text, never copied into
// a message first.

std::string WireText(const Json& message);

std::string WelcomeText(std::chrono::milliseconds heartbeat);
// The answer to a bad hello, which names no request.
std::string HelloRefusalText(std::string_view error);

// {"id": id, "ok": true} with the members of fields (an object) beside.
std::string OkText(std::uint64_t id, const Json& fields = Json::object());
std::string FailureText(std::uint64_t id, std::string_view error);
// The answer to a sign-in of any kind: the account and the resume token.
std::string SessionText(std::uint64_t id, const services::backend::Account& account,
                        std::string_view token);
// A read's answer; value null: nothing is there.
std::string ReadText(std::uint64_t id, const services::backend::JsonValue& value);
// A subscription's answer with the subtree at its path (stored form).
std::string SubscribedText(std::uint64_t id, std::uint64_t sub,
                           const services::backend::JsonValue& value);

// A subscription's notification of what a write did (its WrittenPath() and
// WrittenValue()); the part after seq is made once for every subscriber of
// the change.
std::string NotificationText(std::uint64_t sub, std::uint64_t seq,
                             const services::backend::Change& change);

// What the video channel tells a connection, as it is pushed, leaving out
// what is no message of its own (the join itself is the videoJoin answer).
std::vector<std::string> VideoEventTexts(const std::vector<video_protocol::Event>& events);

}  // namespace vesk::server

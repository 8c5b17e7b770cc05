#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "server/close_verdict.h"
#include "server/protocol_limits.h"

namespace vesk::server {

using Json = nlohmann::ordered_json;

inline constexpr int kProtocolVersion = 1;

// One message as a JSON object, or why it ends the connection: text nested
// deeper than the limit, text that is not JSON, JSON that is not an object.
std::variant<Json, CloseVerdict> ReadMessage(std::string_view text, const ProtocolLimits& limits);

// Why a first message is not the hello of this protocol's version: the
// error text the client is sent before the close; none for a good hello.
std::optional<std::string> HelloProblem(const Json& message);

// A request as the server carries it out.
struct Request {
  std::uint64_t id = 0;
  std::string op;
  Json message;  // the whole request, its fields among them
  std::chrono::steady_clock::time_point arrived;
};

// The request a message holds, or why it ends the connection: an id that is
// not a positive integer. A missing or unknown op is the request's own
// failure, answered by its id.
std::variant<Request, CloseVerdict> ReadRequest(Json message,
                                                std::chrono::steady_clock::time_point arrived);

}  // namespace vesk::server

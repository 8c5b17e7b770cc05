/*
 * Turns the text of a client's message into a checked request in steps: ReadMessage yields a JSON
 * object, HelloProblem judges the first one, and ReadRequest draws the id and op from a request.
 * Input that breaks the protocol comes back as a verdict or an error text, not as an exception.
 */
#include "server/request_reader.h"

#include <utility>

#include "server/json_depth.h"

namespace vesk::server {

std::variant<Json, CloseVerdict> ReadMessage(std::string_view text, const ProtocolLimits& limits) {
  if (NestedDeeperThan(text, limits.jsonDepth)) {
    return CloseVerdict{kClosePolicy,
                        "a message nested deeper than " + std::to_string(limits.jsonDepth)};
  }
  // Without exceptions, a failed parse returns a discarded value, which the next line tests.
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded()) return CloseVerdict{kClosePolicy, "a message that is not JSON"};
  if (!message.is_object())
    return CloseVerdict{kClosePolicy, "a message that is not a JSON object"};
  return message;
}

std::optional<std::string> HelloProblem(const Json& message) {
  const std::string speaks =
      "This server speaks protocol version " + std::to_string(kProtocolVersion);
  const auto hello = message.find("hello");
  const auto version = message.find("version");
  if (hello == message.end() || *hello != "vesk" || version == message.end()) {
    return speaks + "; the client sent no hello.";
  }
  if (*version == kProtocolVersion) return std::nullopt;
  return speaks + "; the client spoke " +
         version->dump(-1, ' ', false, Json::error_handler_t::replace) + ".";
}

std::variant<Request, CloseVerdict> ReadRequest(Json message,
                                                std::chrono::steady_clock::time_point arrived) {
  const auto id = message.find("id");
  // The parser stores only integers without a minus sign as unsigned, so 7 passes while 0, -7, 7.0
  // and "7" are refused.
  if (id == message.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() == 0) {
    return CloseVerdict{kClosePolicy, "a request without a positive integer id"};
  }
  Request request;
  request.id = id->get<std::uint64_t>();
  const auto op = message.find("op");
  if (op != message.end() && op->is_string()) request.op = op->get<std::string>();
  // Moved last, since id and op are iterators into message.
  request.message = std::move(message);
  request.arrived = arrived;
  return request;
}

}  // namespace vesk::server

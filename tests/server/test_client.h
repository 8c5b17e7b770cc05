#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vesk::testing {

struct ClientOptions {
  // wss://, trusting this PEM certificate.
  std::string trustedCertificate;
  // SO_RCVBUF of the socket, for a client that reads slowly; 0: the
  // system's.
  int receiveBuffer = 0;
};

// A device's side of the protocol, for the tests: a WebSocket client on
// loopback that sends what a test says and waits, at most a bound, for
// what comes back. Beast stays in its source.
class TestClient {
 public:
  using Json = nlohmann::ordered_json;
  static constexpr std::chrono::milliseconds kWait{5000};

  using Options = ClientOptions;

  // Connected and upgraded; none when the server cannot be reached.
  static std::unique_ptr<TestClient> Connect(std::uint16_t port, const Options& options = {});
  virtual ~TestClient() = default;

  virtual void SendText(const std::string& text) = 0;
  virtual void SendBinary(const std::string& bytes) = 0;
  void Send(const Json& message) { SendText(message.dump()); }

  // The next message as text; none when none comes in time or the
  // connection has closed.
  virtual std::optional<std::string> NextText(std::chrono::milliseconds timeout = kWait) = 0;
  std::optional<Json> Next(std::chrono::milliseconds timeout = kWait);

  // The hello; the welcome, or an empty object when none came.
  Json Hello();
  // Sends request with the next id (unless it has one) and gives the id.
  std::uint64_t Request(Json request);
  // The answer to id; what is pushed before it is kept for NextPush.
  Json AnswerTo(std::uint64_t id, std::chrono::milliseconds timeout = kWait);
  Json Ask(Json request) { return AnswerTo(Request(std::move(request))); }
  // The next pushed message (one that answers no request).
  std::optional<Json> NextPush(std::chrono::milliseconds timeout = kWait);

  // Reads until the server closes: its close code and reason, or code 0
  // when the connection broke or did not close in time.
  struct Closed {
    int code = 0;
    std::string reason;
  };
  virtual Closed WaitForClose(std::chrono::milliseconds timeout = kWait) = 0;
  // A normal close (1000), the client's goodbye.
  virtual void Goodbye() = 0;
  // Cuts the socket without a close, as a broken network would.
  virtual void Cut() = 0;

  std::uint64_t nextId = 1;

 protected:
  std::deque<Json> pushed_;
};

// A plain HTTP GET on loopback: the status (0: no answer) and the body.
struct HttpResult {
  int status = 0;
  std::string body;
};
HttpResult HttpGet(std::uint16_t port, const std::string& target,
                   const std::string& trustedCertificate = "");

}  // namespace vesk::testing

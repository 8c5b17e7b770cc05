/*
 * Carries a test's account, write and read calls over real connections to a server it starts
 * itself, and turns the JSON answers into tasks. Creating an account opens a connection and keeps
 * it under the session's token; later calls find it by that token, so a session has to come from
 * the same door. An answer without a true "ok" becomes a failed task with the server's error text.
 */
#include "tests/server/server_door.h"

#include <chrono>
#include <map>
#include <string>
#include <utility>

#include "server/server.h"
#include "tests/server/test_client.h"

namespace vesk::testing {
namespace {

using services::backend::JsonValue;
using services::backend::Session;

class ServerDoor final : public ServiceDoor {
 public:
  explicit ServerDoor(services::backend::ServiceSettings backend) {
    server::ServerSettings settings;
    settings.port = 0;
    settings.networkThreads = 2;
    // Copied before backend is moved from on the next line.
    settings.log = backend.log;
    settings.backend = std::move(backend);
    // As vesk-server runs: each answer waits for its commit, not for more.
    settings.backend.persistDelay = std::chrono::milliseconds(0);
    server_ = std::make_unique<server::Server>(std::move(settings));
    std::string error;
    // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(server_->Start(error)) << error;
  }
  // The clients go before the server they are connected to is stopped.
  ~ServerDoor() override {
    clients_.clear();
    server_->Stop();
  }

  // Reaches the service directly, without the network.
  services::backend::Service& Backend() override { return server_->Backend(); }

  Task<Session> CreateAccount(const std::string& email, const std::string& password) override {
    std::unique_ptr<TestClient> client = TestClient::Connect(server_->Port());
    if (!client || client->Hello().value("welcome", "") != "vesk") {
      return Task<Session>::FromFailure(Failure{"the server does not welcome a connection"});
    }
    const Json answer =
        client->Ask({{"op", "createAccount"}, {"email", email}, {"password", password}});
    if (!answer.value("ok", false)) return Task<Session>::FromFailure(Failure{Error(answer)});
    // The connection holds the session; the token is the account's name here.
    Session session{{answer.value("uid", ""), answer.value("email", ""),
                     answer.value("displayName", "")},
                    answer.value("uid", "")};
    // Uses the token before the session is moved into the result below.
    clients_[session.token] = std::move(client);
    return Task<Session>::FromValue(std::move(session));
  }

  Task<void> Write(const Session& who, const std::string& path, const Json& value) override {
    const Json answer = ClientOf(who).Ask({{"op", "write"}, {"path", path}, {"value", value}});
    if (!answer.value("ok", false)) return Task<void>::FromFailure(Failure{Error(answer)});
    return Task<void>::Done();
  }

  // A place that holds nothing is a success with a null pointer, apart from a refusal, which
  // fails.
  Task<JsonValue> Read(const Session& who, const std::string& path) override {
    const Json answer = ClientOf(who).Ask({{"op", "read"}, {"path", path}});
    if (!answer.value("ok", false)) return Task<JsonValue>::FromFailure(Failure{Error(answer)});
    if (!answer.value("exists", false)) return Task<JsonValue>::FromValue(JsonValue());
    return Task<JsonValue>::FromValue(std::make_shared<const Json>(answer["value"]));
  }

 private:
  // The server's text is passed on unchanged. An answer without one is shown whole, as in: no
  // answer: {"ok":false}.
  static std::string Error(const Json& answer) {
    return answer.contains("error") ? answer.value("error", "") : "no answer: " + answer.dump();
  }
  // Throws for a token this door never gave out, where operator[] would add an empty client.
  TestClient& ClientOf(const Session& who) { return *clients_.at(who.token); }

  std::unique_ptr<server::Server> server_;
  std::map<std::string, std::unique_ptr<TestClient>> clients_;
};

}  // namespace

std::unique_ptr<ServiceDoor> MakeServerDoor(services::backend::ServiceSettings settings) {
  return std::make_unique<ServerDoor>(std::move(settings));
}

}  // namespace vesk::testing

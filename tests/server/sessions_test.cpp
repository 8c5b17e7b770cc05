// Sessions across connections: nothing but the account operations before a
// sign-in, resumption by token (rotated, 24 hours, taken from the connection
// that held it), the answers of re-sent requests, and held-back guessing.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "server/attempt_throttle.h"
#include "server/conversation.h"
#include "tests/server/server_fixture.h"

namespace vesk::testing {
namespace {

// Runs the server on a clock that the tests move by hand, so that a token can age by hours without
// any waiting.
class SessionsTest : public ServerFixture {
 protected:
  SessionsTest() {
    server::ServerSettings settings = Settings();
    settings.backend.now = [this] { return now_.load(); };
    StartServer(std::move(settings));
  }

  // The token is passed as Json rather than as a string so that a test can also send one that is
  // not text.
  Json Resume(TestClient& client, const Json& token) {
    return client.Ask({{"op", "resume"}, {"token", token}});
  }

  // Atomic because the server may read the clock while a test moves it. Its initializer runs
  // before the constructor's body, so the time is set when the server starts.
  std::atomic<std::chrono::system_clock::time_point> now_{std::chrono::system_clock::now()};
};

TEST_F(SessionsTest, OnlyAccountOperationsComeBeforeASignInAndAfterItsEnd) {
  std::unique_ptr<TestClient> client = Welcomed();
  const Json signedInOnly[] = {
      {{"op", "read"}, {"path", "a"}},
      {{"op", "write"}, {"path", "a"}, {"value", 1}},
      {{"op", "writeJson"}, {"path", "a"}, {"json", "1"}},
      {{"op", "subscribe"}, {"path", "a"}},
      {{"op", "unsubscribe"}, {"sub", 1}},
      {{"op", "logEvent"}, {"name", "x"}},
      {{"op", "videoJoin"}, {"channel", "c"}, {"uid", 0}},
      {{"op", "videoLeave"}},
      {{"op", "endSession"}},
  };
  // Each request must get exactly this error, so the missing sign-in has to be noticed before
  // anything else about the request is answered.
  for (const Json& request : signedInOnly) {
    SCOPED_TRACE(request.dump());
    EXPECT_EQ(client->Ask(request)["error"], "Sign in first.");
  }
  ASSERT_TRUE(Succeeded(client->Ask(
      {{"op", "createAccount"}, {"email", "mira@example.com"}, {"password", "secret-1"}})));
  // Shows that the same connection is allowed to write in between, so the refusal after endSession
  // comes from the session's end.
  ASSERT_TRUE(Succeeded(client->Ask({{"op", "write"}, {"path", "a"}, {"value", 1}})));
  ASSERT_TRUE(Succeeded(client->Ask({{"op", "endSession"}})));
  EXPECT_EQ(client->Ask({{"op", "read"}, {"path", "a"}})["error"], "Sign in first.");
}

TEST_F(SessionsTest, AResumeHandsOutAFreshTokenAndTakesTheSessionFromItsConnection) {
  Device first = SignUp("mira@example.com");
  const Json token = first.account["token"];

  std::unique_ptr<TestClient> second = Welcomed();
  // A write sent with an id already used in the session gets the earlier answer instead of being
  // carried out, so a client that started counting afresh could have new requests taken for old
  // ones.
  second->nextId = first->nextId;  // ids go on for the whole session
  const Json resumed = Resume(*second, token);
  ASSERT_TRUE(Succeeded(resumed));
  EXPECT_EQ(resumed["uid"], first.account["uid"]);
  EXPECT_EQ(resumed["email"], "mira@example.com");
  EXPECT_NE(resumed["token"], token);
  EXPECT_TRUE(Succeeded(second->Ask({{"op", "write"}, {"path", "a"}, {"value", 1}})));
  EXPECT_EQ(first->Ask({{"op", "read"}, {"path", "a"}})["error"], "Sign in first.")
      << "the connection that held the session has lost it";

  std::unique_ptr<TestClient> third = Welcomed();
  EXPECT_EQ(Resume(*third, token)["error"], "The session has ended; sign in again.")
      << "the old token is void";
  // The failed resume just before leaves the connection usable: the same client succeeds here with
  // the newer token.
  EXPECT_TRUE(Succeeded(Resume(*third, resumed["token"])));

  // No log line holds a token, an e-mail or a password.
  third->Goodbye();
  for (const std::string& line : LogLines()) {
    // The e-mail is searched for by its first part only, so a line that shortened or altered the
    // domain would still be caught.
    for (const std::string& secret : {token.get<std::string>(), resumed["token"].get<std::string>(),
                                      std::string("mira@"), std::string("secret-1")}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

TEST_F(SessionsTest, TokensOfEndedReplacedExpiredOrUnknownSessionsResumeNothing) {
  Device ended = SignUp("ended@example.com");
  const Json endedToken = ended.account["token"];
  ASSERT_TRUE(Succeeded(ended->Ask({{"op", "endSession"}})));

  Device replaced = SignUp("replaced@example.com");
  const Json replacedToken = replaced.account["token"];
  // Signing in again on the same connection, without ending the session first, must void the token
  // that the account creation handed out.
  ASSERT_TRUE(Succeeded(replaced->Ask(
      {{"op", "signIn"}, {"email", "replaced@example.com"}, {"password", "secret-1"}})));

  Device expired = SignUp("expired@example.com");
  const Json expiredToken = expired.account["token"];
  // With sign-up at hour 0, the clock goes to 23, where the fresh token is handed out, and then to
  // 25. That makes the first token 25 hours old and the second 2, one on each side of the 24-hour
  // limit.
  now_ = now_.load() + std::chrono::hours(23);
  Device fresh = SignUp("fresh@example.com");
  const Json freshToken = fresh.account["token"];
  now_ = now_.load() + std::chrono::hours(2);

  std::unique_ptr<TestClient> client = Welcomed();
  const std::pair<const char*, Json> dead[] = {
      {"ended", endedToken},
      {"replaced by a later sign-in", replacedToken},
      {"handed out 25 hours ago", expiredToken},
      {"unknown", "AAAAAAAAAAAAAAAAAAAAAA"},
      {"not text", 7},
  };
  for (const auto& [why, token] : dead) {
    SCOPED_TRACE(why);
    const Json answer = Resume(*client, token);
    EXPECT_EQ(answer["ok"], false);
    // For a token that is not text only the refusal is checked, not its wording.
    if (token.is_string()) {
      EXPECT_EQ(answer["error"], "The session has ended; sign in again.");
    }
  }
  EXPECT_TRUE(Succeeded(Resume(*client, freshToken))) << "handed out 2 hours ago";
}

TEST_F(SessionsTest, ARequestSentAgainAfterAReconnectionIsAnsweredAgainNotCarriedOutTwice) {
  Device mira = SignUp("mira@example.com");
  Device tom = SignUp("tom@example.com");
  // The ids are written out so that the very same requests can be sent again; the client numbers
  // only requests that have none.
  const Json write{{"id", 40}, {"op", "write"}, {"path", "count"}, {"value", 1}};
  const Json refused{{"id", 41}, {"op", "write"}, {"path", "shareText"}, {"value", "x"}};
  const Json read{{"id", 42}, {"op", "read"}, {"path", "count"}};
  const Json wrote = mira->Ask(write);
  ASSERT_TRUE(Succeeded(wrote));
  const Json refusal = mira->Ask(refused);
  ASSERT_EQ(refusal["ok"], false);
  ASSERT_TRUE(Succeeded(mira->Ask(read)));
  mira->Cut();
  // Another user changes the value while the first is cut off. If the repeated write were carried
  // out, count would go back to 1 and the read below would show it.
  ASSERT_TRUE(Succeeded(tom->Ask({{"op", "write"}, {"path", "count"}, {"value", 2}})));

  std::unique_ptr<TestClient> again = Welcomed();
  ASSERT_TRUE(Succeeded(Resume(*again, mira.account["token"])));
  EXPECT_EQ(again->Ask(write), wrote);
  // A refusal is remembered like a success, and the repeat gets the same answer word for word.
  EXPECT_EQ(again->Ask(refused), refusal);
  EXPECT_EQ(again->Ask(read)["value"], 2) << "a read is carried out again; the write was not";
  EXPECT_EQ(again->Ask({{"id", 43}, {"op", "write"}, {"path", "count"}, {"value", 3}})["ok"], true);
  // The answer to id 40 is still kept after the newer write 43, and count stays at 3, as the next
  // read shows.
  EXPECT_EQ(again->Ask(write), wrote) << "on the same connection too";
  EXPECT_EQ(again->Ask({{"op", "read"}, {"path", "count"}})["value"], 3);
}

TEST_F(SessionsTest, FailedSignInsAreHeldBackWithoutHashingPasswords) {
  SignUp("mira@example.com");
  std::unique_ptr<TestClient> guesser = Welcomed();
  auto signIn = [&](const std::string& email, const std::string& password) {
    return guesser->Ask({{"op", "signIn"}, {"email", email}, {"password", password}});
  };
  // Five wrong passwords get the ordinary answer; the attempt after them is the first to be held
  // back.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(signIn("MIRA@example.com", "guess-" + std::to_string(i))["error"],
              "The password is invalid or the user does not have a password.");
  }
  // If the right password got through here, a guesser could go on trying in spite of the limit.
  EXPECT_EQ(signIn("mira@example.com", "secret-1")["error"], server::kTooManyAttempts)
      << "held back even with the right password";
  // This e-mail has not been tried before, so the refusal cannot come from failures counted
  // against it.
  EXPECT_EQ(signIn("other@example.com", "whatever")["error"], server::kTooManyAttempts)
      << "the address is held back too";
  std::unique_ptr<TestClient> reset = Welcomed();
  // The answers to the first five resets are not checked; only the sixth has to be refused.
  for (int i = 0; i < 5; ++i) {
    reset->Ask({{"op", "sendPasswordReset"}, {"email", "mira@example.com"}});
  }
  EXPECT_EQ(reset->Ask({{"op", "sendPasswordReset"}, {"email", "mira@example.com"}})["error"],
            server::kTooManyAttempts)
      << "reset mails are held back alike";
}

}  // namespace
}  // namespace vesk::testing

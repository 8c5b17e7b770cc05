/*
 * Checks sign-up, sign-in, sign-out and password reset through the client, with several clients
 * standing for devices on one embedded service. Each client has a current user of its own, while
 * the accounts live in the service they share. The calls return tasks, so the tests wait for a
 * task before they read its value or error.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "tests/platform/backend/client_fixture.h"

namespace vesk::testing {
namespace {

using backend_client::User;
using ClientAccountsTest = ClientFixture;

TEST_F(ClientAccountsTest, SigningInMakesTheAccountCurrentBeforeTheTaskEnds) {
  BackendClient& first = NewClient();
  std::optional<User> seenInHandler;
  std::thread::id handlerThread;
  // Held until the handler is in place: a task that ended before would run
  // it on this thread.
  first.HoldOperations(true);
  const Task<User> created = first.CreateUserWithEmailAndPassword("Mira@example.com", "secret-1");
  created.OnDone([&](const Task<User>&) {
    seenInHandler = first.CurrentUser();
    handlerThread = std::this_thread::get_id();
  });
  first.HoldOperations(false);
  Wait(created);
  ASSERT_TRUE(created.Succeeded()) << created.Error().message;
  // An empty optional equals no User, so this also fails if the handler found nobody signed in.
  EXPECT_EQ(seenInHandler, created.Value());
  EXPECT_NE(handlerThread, std::this_thread::get_id()) << "tasks end on the client's worker";
  EXPECT_EQ(created.Value().email, "Mira@example.com");
  EXPECT_EQ(created.Value().displayName, "");

  BackendClient& second = NewClient();
  EXPECT_FALSE(second.CurrentUser());
  // The address differs from the sign-up only in case and must lead to the same uid.
  const Task<User>& signedIn =
      Wait(second.SignInWithEmailAndPassword("mira@EXAMPLE.com", "secret-1"));
  ASSERT_TRUE(signedIn.Succeeded()) << signedIn.Error().message;
  EXPECT_EQ(signedIn.Value().uid, created.Value().uid);

  second.SignOut();
  EXPECT_FALSE(second.CurrentUser());
  // The record belongs to the account just signed out, so the refusal comes from the missing
  // sign-in.
  const Task<> afterSignOut =
      Wait(second.Root().Child("usersdata/" + created.Value().uid).SetRawJsonValue("{}"));
  ASSERT_TRUE(afterSignOut.Failed());
  EXPECT_NE(afterSignOut.Error().message.find("Permission denied"), std::string::npos);
  EXPECT_TRUE(first.CurrentUser()) << "the other device stays signed in";
}

TEST_F(ClientAccountsTest, TheServicesFailureTextsReachTheApp) {
  // Makes the account that the first two cases run into. Its password is "secret-1", which makes
  // "secret-2" the wrong one.
  SignedInClient("tom@example.com");
  BackendClient& client = NewClient();
  struct Case {
    const char* name;
    Task<User> outcome;
    const char* fragment;
  };
  // Filling the array issues the three requests; the loop only waits for them and reads their
  // errors.
  const Case cases[] = {
      {"taken", client.CreateUserWithEmailAndPassword("Tom@example.com", "secret-2"),
       "The email address is already in use"},
      {"wrong password", client.SignInWithEmailAndPassword("tom@example.com", "secret-2"),
       "The password is invalid"},
      {"unknown", client.SignInWithEmailAndPassword("ann@example.com", "secret-1"),
       "There is no user record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Wait(c.outcome).Failed());
    EXPECT_NE(c.outcome.Error().message.find(c.fragment), std::string::npos)
        << c.outcome.Error().message;
  }
  // The client starts without a user, and a failed attempt must not give it one.
  EXPECT_FALSE(client.CurrentUser());

  const Task<> reset = Wait(client.SendPasswordResetEmail("ann@example.com"));
  ASSERT_TRUE(reset.Failed());
  EXPECT_NE(reset.Error().message.find("There is no user record"), std::string::npos);
  // A reset needs no signed-in user, and it finds the account whatever the case of the address.
  EXPECT_TRUE(Wait(client.SendPasswordResetEmail("TOM@example.com")).Succeeded());
}

}  // namespace
}  // namespace vesk::testing

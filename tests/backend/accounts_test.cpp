/*
 * Runs account and profile operations of the app's network controller against an embedded service,
 * from registration and sign-in to password reset and profile push and pull. Each test adds one or
 * more devices, awaits an operation by running frames, and then compares the device's local
 * profile with what the service stored or with the error it returned. Local profile and stored
 * record are separate: push copies the first to the service, pull copies the record back, and both
 * need a signed-in account.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/profile_manager.h"
#include "platform/engine/log.h"
#include "tests/backend/backend_fixture.h"

namespace vesk::testing {
namespace {

class AccountsTest : public BackendTest {};

bool Contains(const std::string& text, const std::string& fragment) {
  return text.find(fragment) != std::string::npos;
}

TEST_F(AccountsTest, RegistrationThenSignInEndsWithThePushedProfile) {
  Device& phone = AddDevice();
  const std::string accountId = phone.Register("Mira");
  ASSERT_FALSE(accountId.empty());
  EXPECT_EQ(phone.Read("usersdata/" + accountId),
            nlohmann::ordered_json({{"Username", "Mira"}, {"GamesWon", 0}, {"GamesLost", 0}}));

  // The sign-in step alone gives the account's display name, which the app
  // never sets; the pull brings the nickname back.
  ASSERT_TRUE(phone.Await(phone.Controller().SignInUser("mira@vesk.test", kPassword)).Succeeded());
  EXPECT_EQ(phone.Profile().MainProfile().Username, "");
  ASSERT_TRUE(phone.Await(phone.Controller().PullEntireUserProfile()).Succeeded());
  EXPECT_EQ(phone.Profile().MainProfile(), userProfile("Mira", 0, 0));
  EXPECT_EQ(phone.AccountId(), accountId);
  EXPECT_EQ(phone.Profile().signedInUser()->email, "Mira@vesk.test");
}

// Every byte the service has put in its folder.
std::string FolderBytes(const std::filesystem::path& folder) {
  std::string bytes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Directories turn up in the walk as well and have no bytes to read.
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return bytes;
}

TEST_F(AccountsTest, ThePasswordIsStoredOnlyAsAnArgon2idHash) {
  SignedIn("Mira");
  service_->Flush();
  const std::string stored = FolderBytes(folder_ / "service");
  // Finding the hash proves that the scan reached the stored account; without this check the next
  // one would also pass on an empty folder.
  EXPECT_TRUE(Contains(stored, "$argon2id$"));
  EXPECT_FALSE(Contains(stored, kPassword));
}

TEST_F(AccountsTest, PushedProfileReadsBackEqual) {
  Device& phone = SignedIn("Tom");
  phone.Profile().MainProfile() = userProfile("Tommy", 3, 4);
  ASSERT_TRUE(phone.Await(phone.Controller().PushEntireUserProfile()).Succeeded());
  // Overwrites the local copy, so the final comparison can hold only if the pull really brought
  // the pushed values back.
  phone.Profile().MainProfile() = userProfile("other", 0, 0);
  ASSERT_TRUE(phone.Await(phone.Controller().PullEntireUserProfile()).Succeeded());
  EXPECT_EQ(phone.Profile().MainProfile(), userProfile("Tommy", 3, 4));
}

TEST_F(AccountsTest, ServiceFailuresArePassedOnAndChangeNothing) {
  Device& registered = SignedIn("Mira");
  const std::string accountId = registered.AccountId();
  // This device never signs in, so a user or a changed profile on it after a case could only come
  // from the failed operation.
  Device& phone = AddDevice();
  NetworkController& controller = phone.Controller();
  struct Case {
    const char* what;
    // Kept as a function so that each operation starts inside the loop, after the previous one has
    // been awaited and checked.
    std::function<Task<void>()> operation;
    const char* fragment;
  };
  const std::vector<Case> cases = {
      {"sign-up with a taken e-mail",
       [&] { return controller.SignUpUser("MIRA@vesk.test", "another password"); },
       "The email address is already in use"},
      {"sign-in with a wrong password",
       [&] { return controller.SignInUser("mira@vesk.test", "wrong password"); },
       "The password is invalid"},
      {"sign-in with an unknown e-mail",
       [&] { return controller.SignInUser("nobody@vesk.test", kPassword); },
       "There is no user record"},
      {"reset for an unknown e-mail", [&] { return controller.ForgotPassword("nobody@vesk.test"); },
       "There is no user record"},
  };
  for (const auto& test : cases) {
    Task<void> done = phone.Await(test.operation());
    ASSERT_TRUE(done.Failed()) << test.what;
    EXPECT_TRUE(Contains(done.Error().message, test.fragment))
        << test.what << ": " << done.Error().message;
    EXPECT_FALSE(phone.Profile().signedInUser()) << test.what;
    // "Username" with zero counts is what a new device's profile holds before anything is loaded.
    EXPECT_EQ(phone.Profile().MainProfile(), userProfile("Username", 0, 0)) << test.what;
  }
  // A failed sign-in keeps whoever was signed in.
  ASSERT_TRUE(
      registered.Await(registered.Controller().SignInUser("mira@vesk.test", "nope")).Failed());
  EXPECT_EQ(registered.AccountId(), accountId);
}

TEST_F(AccountsTest, ForgotPasswordMailsTheAccount) {
  SignedIn("Mira");
  Device& phone = AddDevice();
  Task<void> reset = phone.Await(phone.Controller().ForgotPassword("mira@vesk.test"));
  ASSERT_TRUE(reset.Succeeded()) << reset.Error().message;
  const auto outbox = folder_ / "service" / "outbox";
  ASSERT_TRUE(std::filesystem::exists(outbox));
  EXPECT_FALSE(std::filesystem::is_empty(outbox));
}

TEST_F(AccountsTest, ProfileOperationsNeedAnAccount) {
  Device& phone = AddDevice();
  phone.Profile().MainProfile() = userProfile("Local", 1, 2);
  // Both operations are awaited, pull before push, while the list is being built, so the loop body
  // only looks at finished tasks.
  for (Task<void> done : {phone.Await(phone.Controller().PullEntireUserProfile()),
                          phone.Await(phone.Controller().PushEntireUserProfile())}) {
    ASSERT_TRUE(done.Failed());
    EXPECT_EQ(done.Error().message, "No account is signed in.");
  }
  EXPECT_EQ(phone.Profile().MainProfile(), userProfile("Local", 1, 2));
}

TEST_F(AccountsTest, PullKeepsTheLocalProfileWithoutARecordAndReadsBadFieldsAsDefaults) {
  Device& phone = AddDevice();
  std::vector<std::string> warnings;
  phone.Instance().Platform().Log().SetSink([&warnings](const engine::LogLine& line) {
    if (line.level == engine::LogLevel::Warning) warnings.push_back(line.text);
  });
  // Signing up alone writes no profile record, because Register's push is skipped here. The pull
  // that follows therefore succeeds with nothing to load and leaves the local profile as it is.
  ASSERT_TRUE(phone.Await(phone.Controller().SignUpUser("new@vesk.test", kPassword)).Succeeded());
  phone.Profile().MainProfile() = userProfile("Local", 1, 2);
  EXPECT_TRUE(phone.Await(phone.Controller().PullEntireUserProfile()).Succeeded());
  EXPECT_EQ(phone.Profile().MainProfile(), userProfile("Local", 1, 2));

  auto profile = phone.Instance().Backend().Root().Child("usersdata").Child(phone.AccountId());
  // The record has one good field, one of the wrong type, and no "GamesLost" at all, to cover the
  // three ways a field can be read.
  ASSERT_TRUE(
      phone.Await(profile.SetRawJsonValue(R"({"Username":"X","GamesWon":"many"})")).Succeeded());
  // Drops warnings logged by the earlier steps, so the count below belongs to this pull alone.
  warnings.clear();
  EXPECT_TRUE(phone.Await(phone.Controller().PullEntireUserProfile()).Succeeded());
  EXPECT_EQ(phone.Profile().MainProfile(), userProfile("X", 0, 0));
  // A single warning is expected although two fields fall back to 0: the text in "GamesWon" is
  // reported, the missing "GamesLost" is not.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(Contains(warnings[0], "\"GamesWon\" is not a 32-bit integer")) << warnings[0];
}

}  // namespace
}  // namespace vesk::testing

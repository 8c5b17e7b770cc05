/*
 * Exercises sign-up, sign-in, resume tokens and password resets through the backend service, along
 * with what they leave on disk and in the log. A sign-up or sign-in yields a session, and its
 * token is what later calls present. Tests that need persistence call Restart and then go on with
 * tokens issued before it. Expiry is tested by moving now_ forward instead of waiting. The reset
 * tests get their tokens from the mails the service writes to its outbox folder, since the call
 * that sends a mail does not return the token.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "tests/services/backend/service_fixture.h"

namespace vesk::testing {
namespace {

using AccountsTest = ServiceFixture;

// Binary mode and a std::string keep zero bytes, so database files can be searched as well as
// text. A file that cannot be opened reads as empty.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(AccountsTest, CreatingAnAccountSignsItIn) {
  const Session session = SignUp("Mira@Example.com");
  // regex_match has to cover the whole string, so the uid is exactly 28 characters, each a letter,
  // a digit, '-' or '_'.
  EXPECT_TRUE(std::regex_match(session.account.uid, std::regex("[A-Za-z0-9_-]{28}")))
      << session.account.uid;
  EXPECT_EQ(session.account.email, "Mira@Example.com");
  EXPECT_EQ(session.account.displayName, "");
  EXPECT_FALSE(session.token.empty());

  // The password is the one SignUp uses when the test gives none. The address differs from the
  // sign-up only in case.
  const Task<Session> again = service().SignIn("mira@example.COM", "secret-1");
  ASSERT_TRUE(again.Succeeded()) << again.Error().message;
  EXPECT_EQ(again.Value().account.uid, session.account.uid) << "the e-mail ignores case";
  // Signing in again opens a session of its own, with another token for the same uid.
  EXPECT_NE(again.Value().token, session.token);
}

TEST_F(AccountsTest, FailuresCarryTheTextsTheScreensLookFor) {
  SignUp("tom@example.com", "right-password");
  struct Case {
    const char* name;
    Task<Session> outcome;
    const char* fragment;
  };
  // All the calls run while this array is built, in the order written, and the loop only looks at
  // their outcomes. "TOM@" shows that a taken address is found whatever its case, and "12345" is
  // one character short of the minimum of 6.
  const Case cases[] = {
      {"sign-up, e-mail taken", service().CreateAccount("TOM@example.com", "another-1"),
       "The email address is already in use"},
      {"sign-in, wrong password", service().SignIn("tom@example.com", "wrong-password"),
       "The password is invalid"},
      {"sign-in, unknown e-mail", service().SignIn("nobody@example.com", "whatever-1"),
       "There is no user record"},
      {"sign-up, no address", service().CreateAccount("tom", "secret-1"), "badly formatted"},
      {"sign-up, short password", service().CreateAccount("ann@example.com", "12345"),
       "at least 6 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.outcome.Failed());
    // Only a fragment is compared, so the wording around it may change, but the fragment itself
    // must stay.
    EXPECT_NE(c.outcome.Error().message.find(c.fragment), std::string::npos)
        << c.outcome.Error().message;
  }
  // Kept out of the table because a reset gives a Task without a Session.
  const Task<> reset = service().SendPasswordReset("nobody@example.com");
  ASSERT_TRUE(reset.Failed());
  EXPECT_NE(reset.Error().message.find("There is no user record"), std::string::npos);
}

TEST_F(AccountsTest, PasswordsAreStoredOnlyAsArgon2idHashes) {
  SignUp("ann@example.com", "plain-text-password");
  // The account row has to be in the database before the second connection opened below can read
  // it.
  service().Flush();

  sqlite3* db = nullptr;
  const std::filesystem::path file = folder_.Path() / "data" / "backend.sqlite3";
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* select = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT password_hash FROM accounts", -1, &select, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
  // The column text belongs to the statement and goes away with sqlite3_finalize, so it is copied
  // into a string first.
  const std::string hash = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
  sqlite3_finalize(select);
  sqlite3_close(db);
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;

  // The search covers every regular file below the test's folder, not just the database, so a
  // password left in any other file fails the test too.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.Path())) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(FileText(entry.path()).find("plain-text-password"), std::string::npos)
        << entry.path();
  }
  for (const std::string& line : LogLines()) {
    EXPECT_EQ(line.find("plain-text-password"), std::string::npos) << line;
  }
}

// What a server hands a device so that it can come back without its
// password, also after the server restarted.
TEST_F(AccountsTest, AResumeTokenOpensOneNewSessionAcrossARestartUntilItExpires) {
  const Session ann = SignUp("ann@example.com");
  // Two tokens come from one session: this one is spent after the restart, while late stays unused
  // until the clock has passed its hour.
  const std::string token = service().IssueResumeToken(ann.token, std::chrono::hours(1));
  const std::string late = service().IssueResumeToken(ann.token, std::chrono::hours(1));
  ASSERT_FALSE(token.empty());
  EXPECT_NE(token, late);
  EXPECT_EQ(service().IssueResumeToken("no such session", std::chrono::hours(1)), "");
  Restart();

  const Task<Session> resumed = service().ResumeSession(token);
  ASSERT_TRUE(resumed.Succeeded()) << resumed.Error().message;
  EXPECT_EQ(resumed.Value().account.uid, ann.account.uid);
  EXPECT_EQ(resumed.Value().account.email, "ann@example.com");
  // The path contains ann's uid, so the write shows that the resumed session acts as her account
  // and is not merely accepted.
  EXPECT_TRUE(service().Write(resumed.Value().token, "notes/" + ann.account.uid, "back").Succeeded());

  // The first resume used the token up, so a second try fails although its hour has not passed.
  const Task<Session> again = service().ResumeSession(token);
  ASSERT_TRUE(again.Failed());
  EXPECT_EQ(again.Error().message, "The session has ended; sign in again.");
  // This token is dropped before any use and well within its hour, so only the drop can account
  // for the refusal.
  const std::string dropped = service().IssueResumeToken(resumed.Value().token, std::chrono::hours(1));
  service().DropResumeToken(dropped);
  EXPECT_TRUE(service().ResumeSession(dropped).Failed());
  // 61 minutes is one past the token's hour. It was never used or dropped, which leaves its age as
  // the reason for the refusal.
  now_ += std::chrono::minutes(61);
  EXPECT_TRUE(service().ResumeSession(late).Failed());
}

class PasswordResetTest : public ServiceFixture {
 protected:
  // Asks for a reset mail and takes the token out of it.
  std::string MailedToken(const std::string& email) {
    const Task<> sent = service().SendPasswordReset(email);
    EXPECT_TRUE(sent.Succeeded()) << sent.Error().message;
    const std::filesystem::path outbox = folder_.Path() / "data" / "outbox";
    std::string token;
    for (const auto& mail : std::filesystem::directory_iterator(outbox)) {
      // The insert reports true only for a path not seen before, so a second call passes over the
      // earlier mails and returns the token of the new one.
      if (mailsRead_.insert(mail.path()).second) {
        const std::string text = FileText(mail.path());
        EXPECT_NE(text.find("To: " + email), std::string::npos);
        std::smatch match;
        // The token is the first capture group, and it ends at the first character outside
        // letters, digits, '-' and '_'.
        if (std::regex_search(text, match, std::regex("--reset-password ([A-Za-z0-9_-]+)"))) {
          token = match[1];
        }
      }
    }
    EXPECT_FALSE(token.empty()) << "no new mail with a token";
    return token;
  }

  // Kept across calls within one test, which lets MailedToken tell a new mail from those already
  // read.
  std::set<std::filesystem::path> mailsRead_;
};

TEST_F(PasswordResetTest, ATokenSetsANewPasswordOnce) {
  SignUp("ann@example.com", "old-password");
  const std::string token = MailedToken("ann@example.com");

  ASSERT_TRUE(service().ResetPassword(token, "new-password").Succeeded());
  EXPECT_TRUE(service().SignIn("ann@example.com", "new-password").Succeeded());
  EXPECT_TRUE(service().SignIn("ann@example.com", "old-password").Failed());

  const Task<> reused = service().ResetPassword(token, "third-password");
  ASSERT_TRUE(reused.Failed());
  EXPECT_NE(reused.Error().message.find("already been used"), std::string::npos);
  // The refused second reset must leave the password as the first one set it.
  EXPECT_TRUE(service().SignIn("ann@example.com", "new-password").Succeeded());
}

TEST_F(PasswordResetTest, ATokenExpiresAndSurvivesARestartUntilThen) {
  SignUp("ann@example.com", "old-password");
  // Both tokens are requested at the same test time and before the restart, so they share one age
  // and both have to come through it.
  const std::string late = MailedToken("ann@example.com");
  const std::string inTime = MailedToken("ann@example.com");
  Restart();

  // The first token is used at 59 minutes and the second at 59 + 2 = 61, which puts the end of the
  // lifetime between the two.
  now_ += std::chrono::minutes(59);
  EXPECT_TRUE(service().ResetPassword(inTime, "in-time-password").Succeeded());
  now_ += std::chrono::minutes(2);
  const Task<> expired = service().ResetPassword(late, "late-password");
  ASSERT_TRUE(expired.Failed());
  // The message says expired, not used: spending one token does not mark the account's other token
  // as spent.
  EXPECT_NE(expired.Error().message.find("expired"), std::string::npos);
  EXPECT_TRUE(service().SignIn("ann@example.com", "in-time-password").Succeeded());
}

}  // namespace
}  // namespace vesk::testing

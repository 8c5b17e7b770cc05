/*
 * Runs the password reset command against a real backend service in a temporary folder, with
 * string streams standing for the keyboard and the screen. The fixture creates an account and
 * requests a reset, which puts a mail in the service's outbox; the tests take the token from that
 * mail and pass it to the command. Success is judged by the exit code and by which password signs
 * in afterwards.
 */
#include "tools/reset_password.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "services/backend/service.h"
#include "tests/support/temp_folder.h"
#include "records/rules/room_rules.h"

namespace vesk::tools {
namespace {

class ResetPasswordTest : public ::testing::Test {
 protected:
  ResetPasswordTest() {
    services::backend::ServiceSettings settings;
    settings.rules = std::make_shared<RoomRules>();
    settings.dataFolder = folder_ / "service";
    settings.minimumPasswordHashCost = true;
    settings.log = [](std::string_view) {};
    service_ = std::make_unique<services::backend::Service>(settings);
    // The account has to exist before its reset is requested. These are EXPECT checks because the
    // fatal ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(service_->CreateAccount("mira@example.com", "oldsecret").Succeeded());
    EXPECT_TRUE(service_->SendPasswordReset("mira@example.com").Succeeded());
  }

  // The token as the mail in the outbox gives it.
  std::string TokenFromMail() const {
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "service" / "outbox")) {
      std::ifstream mail(entry.path());
      const std::string text((std::istreambuf_iterator<char>(mail)), {});
      const std::string marker = "--reset-password ";
      const auto at = text.find(marker);
      // Files without the marker are skipped; if none has it, the result is empty, which the first
      // test asserts against.
      if (at == std::string::npos) continue;
      const auto start = at + marker.size();
      // The token runs to the end of its line: "--reset-password abc\n" gives "abc". Without a
      // newline, substr stops at the end of the text.
      return text.substr(start, text.find('\n', start) - start);
    }
    return {};
  }

  // Each line of `typed` is one answer, the password and then its repetition; running out of lines
  // acts as the end of input.
  int Run(const std::string& token, const std::string& typed, std::string* said = nullptr) {
    std::istringstream in(typed);
    std::ostringstream out;
    const int code = RunResetPassword(*service_, token, in, out);
    if (said) *said = out.str();
    return code;
  }

  bool SignsIn(const char* password) {
    return service_->SignIn("mira@example.com", password).Succeeded();
  }

  // Declared before the service, so it is created first and destroyed last: the service is gone
  // before its folder is.
  testing::TempFolder folder_;
  std::unique_ptr<services::backend::Service> service_;
};

TEST_F(ResetPasswordTest, TheMailsTokenSetsANewPasswordOnce) {
  const std::string token = TokenFromMail();
  ASSERT_FALSE(token.empty());
  std::string said;
  EXPECT_EQ(Run(token, "newsecret1\nnewsecret1\n", &said), 0) << said;
  EXPECT_TRUE(SignsIn("newsecret1"));
  EXPECT_FALSE(SignsIn("oldsecret"));
  // The token is spent.
  EXPECT_EQ(Run(token, "another22\nanother22\n"), 1);
  EXPECT_TRUE(SignsIn("newsecret1"));
}

TEST_F(ResetPasswordTest, BadAnswersChangeNothing) {
  const std::string token = TokenFromMail();
  struct Case {
    std::string token;
    std::string typed;
    const char* said;
  };
  // One case for each way to fail: a repetition that differs, five characters where seven are
  // needed, a missing second line, and good passwords with a wrong token.
  const Case cases[] = {
      {token, "newsecret1\nnewsecret2\n", "The two passwords differ"},
      {token, "short\nshort\n", "at least 7 characters"},
      {token, "newsecret1\n", "No password given"},
      {"not-a-token", "newsecret1\nnewsecret1\n", "The password was not changed"},
  };
  for (const Case& c : cases) {
    std::string said;
    EXPECT_EQ(Run(c.token, c.typed, &said), 1) << c.typed;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // Checked after every case, so a failure that did change the password is pinned to the answers
    // that caused it.
    EXPECT_TRUE(SignsIn("oldsecret"));
  }
  // Nothing above spent the token.
  EXPECT_EQ(Run(token, "newsecret1\nnewsecret1\n"), 0);
}

}  // namespace
}  // namespace vesk::tools

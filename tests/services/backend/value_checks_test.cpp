/*
 * Sends the service writes with bad text, too much depth or too many bytes, and checks that each
 * is refused with a fitting message and leaves the record as it was. The fixture restarts the
 * service under open rules and signs up the account whose token and profile path the writes use.
 * The test first fills that profile close to its limit, so that one more note is too much. At the
 * end it swaps one note for another and reads the record back after a flush and a restart.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "services/backend/utf8_text.h"
#include "tests/support/open_rules.h"
#include "tests/services/backend/service_fixture.h"

namespace vesk::testing {
namespace {

// Under rules that allow every write, so that what is refused here is
// refused by the service's own checks, before any app's rules could.
class ValueChecksTest : public ServiceFixture {
 protected:
  ValueChecksTest() {
    Restart(OpenSettings());
    mira = SignUp("mira@example.com");
    profile = "usersdata/" + mira.account.uid;
  }

  // Used for both restarts, so the rules are still open when the record is read back at the end.
  services::backend::ServiceSettings OpenSettings() {
    services::backend::ServiceSettings settings = Settings();
    settings.rules = std::make_shared<OpenRules>();
    return settings;
  }

  Session mira;
  std::string profile;
};

TEST_F(ValueChecksTest, BadTextDepthAndSizeAreRefusedWithAMessageAndChangeNothing) {
  Write(mira, profile, Json{{"Username", "Mira"}, {"GamesWon", 0}, {"GamesLost", 0}});
  // The profile record close to its 1 MiB: sixteen notes of 62,000 bytes.
  const std::string note(62'000, 'n');
  // One write may hold 65,536 bytes, so the record has to be filled in steps. The notes come to
  // 992,000 of the 1,048,576 bytes, which leaves 56,576: too little for another 62,000.
  for (int i = 0; i < 16; ++i) Write(mira, profile + "/Notes/n" + std::to_string(i), note);
  const Json before = Read(mira, profile);

  Json deep = 1;
  for (int i = 0; i < 40; ++i) deep = Json::array({deep});
  std::string deepPath = profile;
  for (int i = 0; i < 40; ++i) deepPath += "/d";
  const std::string huge(70'000, 'h');
  // Builds the record as the refused note would leave it, because the message must give that exact
  // size in bytes.
  Json grown = before;
  grown["Notes"]["n16"] = note;
  Service& s = service();
  const std::string& token = mira.token;

  struct Case {
    const char* name;
    // A function and not a finished task, so that each write runs in its own turn of the loop
    // below and not while the table is being built.
    std::function<Task<>()> write;
    std::string message;
  };
  // Byte positions count from 0: in "bad \xff" the four characters before the bad byte take 0 to
  // 3, hence byte 4. The oversized JSON text is 70,002 bytes because its two quotes count along
  // with the 70,000 letters.
  const Case cases[] = {
      {"text that is not UTF-8", [&] { return s.Write(token, profile + "/Username", "bad \xff"); },
       "Invalid text at \"" + profile + "/Username\": not valid UTF-8 (byte 4 of \"bad \\xff\")"},
      {"bad text deep in a value",
       [&] {
         // \xc3 opens a two-byte character that the string ends without finishing. List items are
         // named by index, so the second one is Bio/1.
         return s.Write(token, profile,
                        Json{{"Username", "Mira"}, {"Bio", Json::array({"ok", "caf\xc3"})}});
       },
       "Invalid text at \"" + profile + "/Bio/1\""},
      {"half a surrogate pair", [&] { return s.Write(token, profile + "/Bio", "\xed\xa0\x80"); },
       "not valid UTF-8"},
      {"an overlong form", [&] { return s.Write(token, profile + "/Bio", "\xc0\xaf"); },
       "not valid UTF-8"},
      {"a key that is not UTF-8",
       [&] {
         return s.Write(token, profile, Json{{"Na\xffme", "Mira"}});
       },
       "Invalid key \"Na\\xffme\" at \"" + profile + "\""},
      {"a path that is not UTF-8", [&] { return s.Write(token, profile + "/\xfe", 1); },
       "Invalid key \"\\xfe\""},
      {"JSON text that is not UTF-8",
       [&] { return s.WriteJson(token, profile + "/Bio", "\"bad \xff\""); }, "Invalid JSON text"},
      {"JSON text with half a surrogate pair",
       [&] { return s.WriteJson(token, profile + "/Bio", R"("\ud800")"); }, "Invalid JSON text"},
      {"a value nested too deep", [&] { return s.Write(token, profile + "/Deep", deep); },
       "nested deeper than 32 levels"},
      {"JSON text nested too deep",
       [&] { return s.WriteJson(token, profile + "/Deep", deep.dump()); },
       "nested deeper than 32 levels"},
      {"a path too deep", [&] { return s.Write(token, deepPath, 1); }, "deeper than 32 levels"},
      {"a value larger than a write may be", [&] { return s.Write(token, profile + "/Bio", huge); },
       "larger than the 65536 bytes one write may hold"},
      {"JSON text larger than a write may be",
       [&] { return s.WriteJson(token, profile + "/Bio", '"' + huge + '"'); },
       "70002 bytes of JSON text, more than the 65536 bytes one write may hold"},
      {"a record grown past its limit",
       [&] { return s.Write(token, profile + "/Notes/n16", note); },
       profile + " would hold " + std::to_string(grown.dump().size()) +
           " bytes, more than the 1048576 bytes one record may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Task<> written = c.write();
    // Checked without waiting: a refusal must already be settled when the write call returns.
    ASSERT_TRUE(written.Failed());
    const std::string& message = written.Error().message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // The message quotes the bad bytes in escaped form; copied raw, they would make the message
    // itself invalid UTF-8.
    EXPECT_FALSE(services::backend::FirstInvalidUtf8(message)) << "the message is valid text";
    EXPECT_EQ(Read(mira, profile), before) << "nothing changed";
  }

  // What is stored counts, not what was written: a note removed makes room
  // for another.
  Write(mira, profile + "/Notes/n0", Json());
  // The same write was refused above; with n0 gone its 62,000 bytes fit.
  Write(mira, profile + "/Notes/n16", note);
  Write(mira, profile + "/Username", "Zoë 日本 🎲");
  ASSERT_TRUE(service().Flush());
  Restart(OpenSettings());
  const Task<Session> again = service().SignIn("mira@example.com", "secret-1");
  ASSERT_TRUE(again.Succeeded());
  const Json after = Read(again.Value(), profile);
  EXPECT_EQ(after["Username"], "Zoë 日本 🎲");
  // n1 to n16 are left: n0 was removed and n16 took its room.
  EXPECT_EQ(after["Notes"].size(), 16u);
}

}  // namespace
}  // namespace vesk::testing
